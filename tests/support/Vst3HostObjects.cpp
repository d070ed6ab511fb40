/*
 * Implements the host side of the VST3 calls a test needs. Queues and parameter changes record
 * points in call order. An event list owns copies of SysEx bytes. A run loop fires its callbacks
 * only when the test pumps it. Frame, host context and component handler objects answer interface
 * queries and record what the plug-in asks for.
 */
#include "support/Vst3HostObjects.h"

#include <poll.h>

#include <algorithm>

namespace odltest
{

// --- parameter changes -------------------------------------------------------

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
  // Indexes outside 0 to count - 1 get kInvalidArgument and leave the outputs untouched.
  if (index < 0 || index >= getPointCount())
    return kInvalidArgument;
  sampleOffset = mPoints[static_cast<size_t>(index)].first;
  value = mPoints[static_cast<size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
  // Points are appended in call order, not sorted by offset, and duplicate offsets are kept.
  mPoints.emplace_back(sampleOffset, value);
  index = getPointCount() - 1;
  return kResultOk;
}

void ParameterChanges::Add(ParamID id, int32 offset, ParamValue value)
{
  int32 index = 0;
  // A second change for the same id lands in the same queue as another point.
  IParamValueQueue* queue = addParameterData(id, index);
  queue->addPoint(offset, value, index);
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  if (index < 0 || index >= getParameterCount())
    return nullptr;
  return &mQueues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
  // Linear search by id; an unknown id gets a new queue at the end, so queue order follows first
  // use.
  for (size_t i = 0; i < mQueues.size(); ++i)
  {
    if (mQueues[i].getParameterId() == id)
    {
      index = static_cast<int32>(i);
      return &mQueues[i];
    }
  }
  mQueues.emplace_back(id);
  index = getParameterCount() - 1;
  return &mQueues.back();
}

// --- events ------------------------------------------------------------------

EventList::EventList(size_t capacity)
    : mCapacity(capacity)
{
  mEvents.reserve(capacity);
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e)
{
  if (index < 0 || index >= getEventCount())
    return kInvalidArgument;
  e = mEvents[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API EventList::addEvent(Event& e)
{
  // A capacity of 0 means no limit; once full, kResultFalse tells the plug-in its event was
  // dropped. The Add helpers below skip this check.
  if (mCapacity > 0 && mEvents.size() >= mCapacity)
    return kResultFalse;
  Event copy = e;
  if (copy.type == Event::kDataEvent && copy.data.bytes)
  {
    // The plug-in's bytes are only valid during the call: keep a copy.
    mSysExStore.emplace_back(copy.data.bytes, copy.data.bytes + copy.data.size);
    copy.data.bytes = mSysExStore.back().data();
  }
  mEvents.push_back(copy);
  return kResultOk;
}

void EventList::AddNoteOn(int offset, int pitch, float velocity, int channel)
{
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.channel = static_cast<int16>(channel);
  e.noteOn.pitch = static_cast<int16>(pitch);
  e.noteOn.velocity = velocity;
  e.noteOn.noteId = -1;
  mEvents.push_back(e);
}

void EventList::AddNoteOff(int offset, int pitch, int channel)
{
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kNoteOffEvent;
  e.noteOff.channel = static_cast<int16>(channel);
  e.noteOff.pitch = static_cast<int16>(pitch);
  e.noteOff.noteId = -1;
  mEvents.push_back(e);
}

void EventList::AddSysEx(int offset, const std::vector<uint8>& bytes)
{
  mSysExStore.push_back(bytes);
  Event e{};
  e.sampleOffset = offset;
  e.type = Event::kDataEvent;
  e.data.type = DataEvent::kMidiSysEx;
  e.data.size = static_cast<uint32>(bytes.size());
  e.data.bytes = mSysExStore.back().data();
  mEvents.push_back(e);
}

void EventList::Clear()
{
  mEvents.clear();
  // Events and stored bytes are cleared together, so no event is left pointing at freed SysEx
  // bytes.
  mSysExStore.clear();
}

// --- run loop, frame, host context, component handler ------------------------

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  // In the refusing mode descriptor handlers are turned away, while timers are still accepted.
  if (mDescriptors == Descriptors::Refused)
    return kNotImplemented;
  if (!handler)
    return kInvalidArgument;
  // The loop holds a reference to each handler until it is unregistered.
  handler->addRef();
  mHandlers.emplace_back(handler, fd);
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  if (mDescriptors == Descriptors::Refused)
    return kNotImplemented;
  auto it = std::find_if(mHandlers.begin(), mHandlers.end(), [handler](const auto& h) { return h.first == handler; });
  if (it == mHandlers.end())
    return kInvalidArgument;
  mHandlers.erase(it);
  handler->release();
  return kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  if (!handler)
    return kInvalidArgument;
  handler->addRef();
  mTimers.emplace_back(handler, milliseconds);
  // The two counters let a test compare registrations with unregistrations.
  ++mRegistrations;
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  auto it = std::find_if(mTimers.begin(), mTimers.end(), [handler](const auto& t) { return t.first == handler; });
  if (it == mTimers.end())
    return kInvalidArgument;
  mTimers.erase(it);
  ++mUnregistrations;
  handler->release();
  return kResultOk;
}

void RunLoop::Pump(const Around& around)
{
  auto call = [&around](const std::function<void()>& f)
  {
    // When given, around wraps each callback, so a test can run its own code around it.
    if (around)
      around(f);
    else
      f();
  };
  // Iterating a copy lets a callback register or unregister handlers without disturbing this loop.
  auto handlers = mHandlers;
  for (auto& [handler, fd] : handlers)
  {
    // A zero timeout only checks for waiting input; handlers whose descriptor has none are not
    // called.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0)
    {
      // The extra reference keeps the handler alive if its own callback unregisters it.
      handler->addRef();
      call([&, fd = fd] { handler->onFDIsSet(fd); });
      handler->release();
    }
  }
  auto timers = mTimers;
  // Every timer fires once per Pump, whatever its interval.
  for (auto& t : timers)
  {
    t.first->addRef();
    call([&] { t.first->onTimer(); });
    t.first->release();
  }
}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
  (void)view;
  if (!newSize)
    return kInvalidArgument;
  // Every request is recorded and granted.
  mResizes.push_back(*newSize);
  return kResultTrue;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj)
{
  if (FUnknownPrivate::iidEqual(iid, IPlugFrame_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
  {
    *obj = static_cast<IPlugFrame*>(this);
    return kResultOk;
  }
  // The run loop is offered only when one was given, so a test can play a host without one.
  if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid))
  {
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API HostContext::getName(String128 name)
{
  ToString128("Ondrel Test Host", name);
  return kResultOk;
}

tresult PLUGIN_API HostContext::createInstance(TUID cid, TUID iid, void** obj)
{
  (void)cid;
  (void)iid;
  *obj = nullptr;
  // The host creates no objects; every request fails with a null result.
  return kResultFalse;
}

tresult PLUGIN_API HostContext::queryInterface(const TUID iid, void** obj)
{
  if (FUnknownPrivate::iidEqual(iid, IHostApplication_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
  {
    *obj = static_cast<IHostApplication*>(this);
    return kResultOk;
  }
  if (mRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid))
  {
    *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
  (void)id;
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
  // Only performEdit is recorded; begin and end edits are accepted and forgotten.
  mEdits.emplace_back(id, valueNormalized);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
  (void)id;
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  (void)flags;
  return kResultOk;
}

// --- text --------------------------------------------------------------------

std::string Ascii(const char16* text)
{
  std::string out;
  // Stops at the terminator or after 4096 units and turns anything outside ASCII into '?'.
  for (int i = 0; text && text[i] != 0 && i < 4096; ++i)
    out.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
  return out;
}

void ToString128(const std::string& text, String128 out)
{
  // At most 127 units are copied, so the terminator fits in the 128 slots.
  size_t n = std::min<size_t>(text.size(), 127);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
  out[n] = 0;
}

} // namespace odltest
