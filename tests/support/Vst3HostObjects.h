#pragma once
// The host-side objects a VST3 plug-in talks to, written once for every test
// program that plays a host: parameter changes, event lists, a run loop, a
// frame, a host context and a component handler. They use only the SDK's
// interface definitions, so a program that loads the built bundle (and links
// none of the plug-in's code) and one that builds the wrapper around the
// plug-in object share them. Everything is used from the test's thread.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace odltest
{

using namespace Steinberg;
using namespace Steinberg::Vst;

// Host objects here live on the stack or in fixtures: reference counting is
// answered but never deletes.
#define ODLTEST_FUNKNOWN(Interface)                                                                                    \
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override                                               \
  {                                                                                                                    \
    if (FUnknownPrivate::iidEqual(iid, Interface##_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))               \
    {                                                                                                                  \
      *obj = static_cast<Interface*>(this);                                                                            \
      return kResultOk;                                                                                                \
    }                                                                                                                  \
    *obj = nullptr;                                                                                                    \
    return kNoInterface;                                                                                               \
  }                                                                                                                    \
  uint32 PLUGIN_API addRef() override                                                                                  \
  {                                                                                                                    \
    return 1;                                                                                                          \
  }                                                                                                                    \
  uint32 PLUGIN_API release() override                                                                                 \
  {                                                                                                                    \
    return 1;                                                                                                          \
  }

// One parameter's points of a block, as a host fills them.
class ParamValueQueue : public IParamValueQueue
{
public:
  explicit ParamValueQueue(ParamID id)
      : mId(id)
  {
  }
  ParamID PLUGIN_API getParameterId() override { return mId; }
  int32 PLUGIN_API getPointCount() override { return static_cast<int32>(mPoints.size()); }
  tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
  tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;
  ODLTEST_FUNKNOWN(IParamValueQueue)

private:
  ParamID mId;
  std::vector<std::pair<int32, ParamValue>> mPoints;
};

// The parameter changes of one block: one queue per parameter, in the order
// the parameters were first added.
class ParameterChanges : public IParameterChanges
{
public:
  ParameterChanges() { mQueues.reserve(64); }
  void Add(ParamID id, int32 offset, ParamValue value);
  int32 PLUGIN_API getParameterCount() override { return static_cast<int32>(mQueues.size()); }
  IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
  IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
  ODLTEST_FUNKNOWN(IParameterChanges)

private:
  std::vector<ParamValueQueue> mQueues;
};

// A host's event list, for the plug-in's input or output. A data event the
// plug-in adds keeps a copy of its bytes (the plug-in's are only valid during
// the call).
class EventList : public IEventList
{
public:
  EventList() = default;
  // A list of fixed size, as hosts keep one for the audio thread: adding to
  // a full list is refused, and adding an event never grows it.
  explicit EventList(size_t capacity);

  int32 PLUGIN_API getEventCount() override { return static_cast<int32>(mEvents.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  tresult PLUGIN_API addEvent(Event& e) override;
  ODLTEST_FUNKNOWN(IEventList)

  void AddNoteOn(int offset, int pitch, float velocity, int channel = 0);
  void AddNoteOff(int offset, int pitch, int channel = 0);
  void AddSysEx(int offset, const std::vector<uint8>& bytes);
  // Empties the list for the next block (a fixed list keeps its size).
  void Clear();
  std::vector<Event> mEvents;
  std::vector<std::vector<uint8>> mSysExStore;

private:
  size_t mCapacity = 0; // 0: the list grows
};

// A host run loop driven by hand: Pump calls every registered timer once,
// after the handlers of ready descriptors when the loop watches descriptors.
class RunLoop : public Linux::IRunLoop
{
public:
  enum class Descriptors
  {
    Refused, // a loop that only takes timers
    Watched  // a loop that polls descriptors and calls their handlers
  };
  explicit RunLoop(Descriptors descriptors = Descriptors::Refused)
      : mDescriptors(descriptors)
  {
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
  ODLTEST_FUNKNOWN(Linux::IRunLoop)

  int NTimers() const { return static_cast<int>(mTimers.size()); }
  int NHandlers() const { return static_cast<int>(mHandlers.size()); }
  Linux::TimerInterval IntervalOf(int i) const { return mTimers[static_cast<size_t>(i)].second; }
  // One pass of the loop. Every call into the plug-in goes through `around`
  // when one is given (a test that times the calls).
  using Around = std::function<void(const std::function<void()>& call)>;
  void Pump(const Around& around = nullptr);
  int mRegistrations = 0;
  int mUnregistrations = 0;

private:
  Descriptors mDescriptors;
  std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> mHandlers;
  std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> mTimers;
};

// The host's frame around an editor view: it records the sizes the view asks
// for, and offers a run loop when given one.
class PlugFrame : public IPlugFrame
{
public:
  explicit PlugFrame(RunLoop* runLoop = nullptr)
      : mRunLoop(runLoop)
  {
  }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }
  std::vector<ViewRect> mResizes;

private:
  RunLoop* mRunLoop;
};

// The host context: IHostApplication, and the run loop when one is given.
class HostContext : public IHostApplication
{
public:
  explicit HostContext(RunLoop* runLoop = nullptr)
      : mRunLoop(runLoop)
  {
  }
  tresult PLUGIN_API getName(String128 name) override;
  tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override;
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  RunLoop* mRunLoop;
};

// Records the edits the controller performs.
class ComponentHandler : public IComponentHandler
{
public:
  tresult PLUGIN_API beginEdit(ParamID id) override;
  tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
  tresult PLUGIN_API endEdit(ParamID id) override;
  tresult PLUGIN_API restartComponent(int32 flags) override;
  ODLTEST_FUNKNOWN(IComponentHandler)
  std::vector<std::pair<ParamID, ParamValue>> mEdits;
};

// UTF-16 text of the SDK as UTF-8 (ASCII is enough for the tests).
std::string Ascii(const char16* text);
void ToString128(const std::string& text, String128 out);

} // namespace odltest
