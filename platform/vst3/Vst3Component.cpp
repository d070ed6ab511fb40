#include "platform/vst3/Vst3Component.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/IPlugByteChunk.h"
#include "platform/EditorHelperBackend.h"
#include "platform/vst3/Vst3Guard.h"
#include "platform/vst3/Vst3IdleTimer.h"
#include "platform/vst3/Vst3PlugView.h"
#include "platform/vst3/Vst3Text.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace iplug
{

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
std::atomic<int> gLiveInstances{0};

// Frames rendered per piece through the scratch buffers, whatever the host
// announced, so a misbehaving host cannot make us allocate a huge block.
constexpr int kMaxScratchFrames = 8192;
constexpr int kDefaultScratchFrames = 1024;
// The highest sample rate accepted: 8 x 192 kHz, twice the highest rate audio
// interfaces offer (768 kHz), and above the 1,234,567.8 Hz that Steinberg's
// validator tries. The engine's memory grows with the rate (2.5 s delay lines,
// reverbs, oversampled voices), so a far higher rate would ask for gigabytes
// or overflow the sizes of its buffers.
constexpr double kMaxSampleRate = 1536000.0;
// A stored state larger than this is refused rather than read.
constexpr int64 kMaxStateBytes = 256 * 1024 * 1024;

enum BusSlot
{
  kAudioOut = 0,
  kEventIn = 1,
  kEventOut = 2,
  kAudioIn = 3,
  kNoBus = -1
};

// The slot of a bus the plug-in has: an audio input only with input
// channels, event buses only with host MIDI.
int BusSlotOf(const IPlugProcessor& plug, MediaType type, BusDirection dir, int32 index)
{
  if (index != 0)
    return kNoBus;
  if (type == kAudio)
  {
    if (dir == kOutput)
      return kAudioOut;
    return plug.NInChannels() > 0 ? kAudioIn : kNoBus;
  }
  if (type == kEvent)
  {
    if (dir == kInput)
      return plug.DoesMIDIIn() ? kEventIn : kNoBus;
    return plug.DoesMIDIOut() ? kEventOut : kNoBus;
  }
  return kNoBus;
}

// The silence flags of an output: channel c's bit is set when every sample of
// its block is zero, so that a host may skip what follows on it. A tail that
// is merely very quiet is not silent: only a zero is.
uint64 SilentChannels(const AudioBusBuffers& out, bool is64, int nFrames)
{
  uint64 flags = 0;
  for (int c = 0; c < out.numChannels && c < 64; ++c)
  {
    bool silent = false;
    if (is64 && out.channelBuffers64 && out.channelBuffers64[c])
    {
      const double* x = out.channelBuffers64[c];
      silent = std::all_of(x, x + nFrames, [](double v) { return v == 0.0; });
    }
    else if (!is64 && out.channelBuffers32 && out.channelBuffers32[c])
    {
      const float* x = out.channelBuffers32[c];
      silent = std::all_of(x, x + nFrames, [](float v) { return v == 0.f; });
    }
    if (silent)
      flags |= uint64(1) << c;
  }
  return flags;
}

// How reading a stream to its end went.
enum class StreamRead
{
  Whole,      // to the size it told, or to an empty successful read
  EndOrError, // a stream that cannot tell its size failed a read: as the
              // SDK's file stream answers at its end, or as a read error does
  Refused     // a read error before the size it told, or a state too large
};

// The bytes from the stream's position to its end. A stream that tells its
// size is read up to it, never asked beyond it, and a read that fails or
// comes back empty before it is a read error: nothing of a state cut short by
// an error is applied (a stream that is merely short ends earlier and is read
// whole). A stream that cannot tell its size is read until a read comes back
// empty (its end, as the SDK's memory stream and hosts' own streams answer)
// or fails; the bytes a failing read delivers are kept, as a file stream
// delivers its last bytes with its failure, and whether it failed at the end
// is for the state's own layout to say. Refused too for a state larger than
// kMaxStateBytes.
StreamRead ReadWholeStream(IBStream& stream, IByteChunk& chunk)
{
  int64 start = 0;
  int64 end = -1;
  if (stream.tell(&start) == kResultOk && start >= 0 && stream.seek(0, IBStream::kIBSeekEnd, &end) == kResultOk)
  {
    // Back to where it was; a stream that cannot go back cannot be read.
    int64 back = -1;
    if (stream.seek(start, IBStream::kIBSeekSet, &back) != kResultOk || back != start)
      return StreamRead::Refused;
  }
  else
    end = -1;
  const bool sized = end >= start;
  if (sized && end - start > kMaxStateBytes)
    return StreamRead::Refused;
  uint8_t buffer[16384];
  for (;;)
  {
    int64 want = static_cast<int64>(sizeof(buffer));
    if (sized)
    {
      want = std::min(want, end - start - static_cast<int64>(chunk.Size()));
      if (want <= 0)
        return StreamRead::Whole;
    }
    int32 got = 0;
    const tresult result = stream.read(buffer, static_cast<int32>(want), &got);
    if (sized && (result != kResultOk || got <= 0))
      return StreamRead::Refused;
    got = std::clamp(got, 0, static_cast<int32>(want));
    if (static_cast<int64>(chunk.Size()) + got > kMaxStateBytes)
      return StreamRead::Refused;
    chunk.PutBytes(buffer, got);
    if (result != kResultOk)
      return StreamRead::EndOrError;
    if (got == 0)
      return StreamRead::Whole;
  }
}

// Whether a stream whose reading ended in a failure still holds a whole
// state: the plug-in's state ends between two of its sections (a state of
// an older, shorter layout ends early), followed by the whole bypass word or
// by nothing (states without the word load too). A state that ends inside a
// section it began was cut short by a read error.
bool EndsBetweenSections(const IPluginBase& plug, const IByteChunk& chunk)
{
  const int end = plug.EndOfWholeState(chunk, 0);
  if (end < 0)
    return false;
  const int after = chunk.Size() - end;
  return after == 0 || after >= static_cast<int>(sizeof(int32));
}

std::string AsciiLower(std::string s)
{
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

EHost HostFromName(const std::string& name)
{
  const std::string n = AsciiLower(name);
  const auto has = [&n](const char* part) { return n.find(part) != std::string::npos; };
  if (has("reaper"))
    return kHostReaper;
  if (has("cubase"))
    return kHostCubase;
  if (has("nuendo"))
    return kHostNuendo;
  if (has("live"))
    return kHostAbletonLive;
  if (has("bitwig"))
    return kHostBitwig;
  if (has("ardour") || has("mixbus"))
    return kHostArdour;
  if (has("carla"))
    return kHostCarla;
  if (has("test"))
    return kHostTestHost;
  return kHostUnknown;
}
} // namespace

Vst3Component::Vst3Component(std::unique_ptr<IPlugVST3> plug, FUnknown* factoryContext)
    : mPlug(std::move(plug))
    , mLayout(*mPlug)
{
  gLiveInstances.fetch_add(1);
  mPlug->SetVST3Host(this);
  // The editor's browser runs in the helper program beside this module.
  mPlug->SetWebViewBackendFactory(
      [](IWebView& view)
      { return std::make_unique<EditorHelperBackend>(view, EditorHelperBackend::DefaultHelperPath()); });
  AttachRunLoopFrom(factoryContext);
  // The plug-in is complete now: its idle tick may begin.
  if (Vst3IdleTimer* timer = IdleTimer())
    timer->Start();
}

Vst3Component::~Vst3Component()
{
  {
    std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
    mPlug->SetVST3Host(nullptr);
  }
  // The plug-in stops its idle timer first thing in its destructor.
  mPlug.reset();
  gLiveInstances.fetch_sub(1);
}

int Vst3Component::LiveInstances()
{
  return gLiveInstances.load();
}

Vst3IdleTimer* Vst3Component::IdleTimer() const
{
  return dynamic_cast<Vst3IdleTimer*>(mPlug->GetTimer());
}

void Vst3Component::AttachRunLoopFrom(FUnknown* context)
{
  if (!context)
    return;
  Linux::IRunLoop* runLoop = nullptr;
  if (context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&runLoop)) != kResultOk || !runLoop)
    return;
  if (Vst3IdleTimer* timer = IdleTimer())
    mRunLoopFromContext = timer->AttachRunLoop(runLoop) || mRunLoopFromContext;
  runLoop->release();
}

void Vst3Component::IdentifyHost(FUnknown* context)
{
  if (!context)
    return;
  IHostApplication* app = nullptr;
  if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) != kResultOk || !app)
    return;
  String128 name{};
  if (app->getName(name) == kResultOk)
  {
    mPlug->SetHost(HostFromName(Char16ToUtf8(name, 128)));
    mPlug->OnHostIdentified();
  }
  app->release();
}

// --- IPluginBase -------------------------------------------------------------

tresult PLUGIN_API Vst3Component::initialize(FUnknown* context)
{
  const auto body = [&]() -> tresult
  {
    const tresult result = EditControllerEx1::initialize(context);
    if (result != kResultOk)
      return result;
    IdentifyHost(context);
    AttachRunLoopFrom(context);
    mPlug->OnParamReset(kReset);
    return kResultOk;
  };
  return Vst3Guard::Call("initialize", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::terminate()
{
  const auto body = [&]() -> tresult
  {
    // The host's run loop may go with its context: back onto our own thread.
    if (mRunLoopFromContext)
    {
      if (Vst3IdleTimer* timer = IdleTimer())
        timer->DetachRunLoop();
      mRunLoopFromContext = false;
    }
    std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
    return EditControllerEx1::terminate();
  };
  return Vst3Guard::Call("terminate", kInternalError, body);
}

// --- IComponent --------------------------------------------------------------

tresult PLUGIN_API Vst3Component::getControllerClassId(TUID classId)
{
  // One object is both component and controller: there is no separate class.
  (void)classId;
  return kNotImplemented;
}

tresult PLUGIN_API Vst3Component::setIoMode(IoMode mode)
{
  (void)mode;
  return kResultOk;
}

int32 PLUGIN_API Vst3Component::getBusCount(MediaType type, BusDirection dir)
{
  return BusSlotOf(*mPlug, type, dir, 0) == kNoBus ? 0 : 1;
}

tresult PLUGIN_API Vst3Component::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
  const auto body = [&]() -> tresult
  {
    const int slot = BusSlotOf(*mPlug, type, dir, index);
    if (slot == kNoBus)
      return kInvalidArgument;
    bus = BusInfo{};
    bus.mediaType = type;
    bus.direction = dir;
    bus.busType = kMain;
    bus.flags = BusInfo::kDefaultActive;
    if (slot == kAudioOut)
    {
      bus.channelCount = 2;
      Utf8ToString128("Output", bus.name);
    }
    else if (slot == kAudioIn)
    {
      bus.channelCount = mInputChannels;
      Utf8ToString128("Input", bus.name);
    }
    else
    {
      bus.channelCount = 16;
      Utf8ToString128(slot == kEventIn ? "MIDI In" : "MIDI Out", bus.name);
    }
    return kResultOk;
  };
  return Vst3Guard::Call("getBusInfo", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo)
{
  (void)inInfo;
  (void)outInfo;
  return kNotImplemented;
}

tresult PLUGIN_API Vst3Component::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
  const int slot = BusSlotOf(*mPlug, type, dir, index);
  if (slot == kNoBus)
    return kInvalidArgument;
  mBusActive[slot] = state != 0;
  return kResultOk;
}

tresult PLUGIN_API Vst3Component::setActive(TBool state)
{
  const auto body = [&]() -> tresult
  {
    // Hosts may deactivate a component they never activated.
    const bool active = state != 0;
    if (active != mActive)
    {
      mActive = active;
      mPlug->OnActivate(active);
    }
    return kResultOk;
  };
  return Vst3Guard::Call("setActive", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::getState(IBStream* state)
{
  const auto body = [&]() -> tresult
  {
    if (!state)
      return kInvalidArgument;
    IByteChunk chunk;
    if (!mPlug->SerializeState(chunk))
      return kResultFalse;
    const int32 bypass = IsBypassed() ? 1 : 0;
    chunk.Put(&bypass);
    int pos = 0;
    while (pos < chunk.Size())
    {
      int32 written = 0;
      if (state->write(chunk.GetData() + pos, chunk.Size() - pos, &written) != kResultOk || written <= 0)
        return kResultFalse;
      pos += written;
    }
    return kResultOk;
  };
  return Vst3Guard::Call("getState", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::setState(IBStream* state)
{
  const auto body = [&]() -> tresult
  {
    if (!state)
      return kInvalidArgument;
    IByteChunk chunk;
    const StreamRead read = ReadWholeStream(*state, chunk);
    if (read == StreamRead::Refused)
      return kResultFalse;
    if (read == StreamRead::EndOrError && !EndsBetweenSections(*mPlug, chunk))
      return kResultFalse; // a read error inside the state
    const int pos = mPlug->UnserializeState(chunk, 0);
    if (pos < 0)
      return kResultFalse;
    // What the host was told of controller moves is no echo of the restored
    // values: the host hands those back as its own.
    mPlug->ForgetProcessorEdits();
    int32 bypass = 0;
    if (chunk.Get(&bypass, pos) >= 0)
      mBypass.store(bypass != 0);
    return kResultOk;
  };
  return Vst3Guard::Call("setState", kInternalError, body);
}

// --- IEditController ---------------------------------------------------------

tresult PLUGIN_API Vst3Component::setComponentState(IBStream* state)
{
  // The component's setState has already restored everything.
  (void)state;
  return kResultOk;
}

int32 PLUGIN_API Vst3Component::getParameterCount()
{
  return mLayout.NHostParams();
}

tresult PLUGIN_API Vst3Component::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
  const auto body = [&]() -> tresult
  {
    ParamID id = 0;
    if (!mLayout.IdAtIndex(paramIndex, id))
      return kInvalidArgument;
    return mLayout.FillInfo(id, info) ? kResultOk : kInvalidArgument;
  };
  return Vst3Guard::Call("getParameterInfo", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::getParamStringByValue(ParamID tag, ParamValue valueNormalized, String128 string)
{
  const auto body = [&]() -> tresult
  {
    if (!string)
      return kInvalidArgument;
    std::string text;
    if (mLayout.IsPlugParam(tag))
      mPlug->GetParam(static_cast<int>(tag))->GetDisplay(valueNormalized, true, text);
    else if (Vst3ParamLayout::IsBypass(tag))
      text = valueNormalized >= 0.5 ? "On" : "Off";
    else
    {
      int channel = 0;
      int controller = 0;
      if (!Vst3ParamLayout::DecodeMidiParam(tag, channel, controller))
        return kInvalidArgument;
      text = FormatDoubleC(valueNormalized, 3);
    }
    Utf8ToString128(text, string);
    return kResultOk;
  };
  return Vst3Guard::Call("getParamStringByValue", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::getParamValueByString(ParamID tag, TChar* string, ParamValue& valueNormalized)
{
  const auto body = [&]() -> tresult
  {
    if (!string)
      return kInvalidArgument;
    const std::string text = Char16ToUtf8(string, 128);
    if (mLayout.IsPlugParam(tag))
    {
      const IParam* p = mPlug->GetParam(static_cast<int>(tag));
      double plain = 0.0;
      if (!p->StringToValue(text.c_str(), plain))
        return kResultFalse;
      valueNormalized = p->ToNormalized(p->Constrain(plain));
      return kResultOk;
    }
    if (Vst3ParamLayout::IsBypass(tag))
    {
      if (text == "On" || text == "1")
        valueNormalized = 1.0;
      else if (text == "Off" || text == "0")
        valueNormalized = 0.0;
      else
        return kResultFalse;
      return kResultOk;
    }
    return kResultFalse;
  };
  return Vst3Guard::Call("getParamValueByString", kInternalError, body);
}

ParamValue PLUGIN_API Vst3Component::normalizedParamToPlain(ParamID tag, ParamValue valueNormalized)
{
  const auto body = [&]() -> ParamValue
  {
    if (mLayout.IsPlugParam(tag))
      return mPlug->GetParam(static_cast<int>(tag))->FromNormalized(valueNormalized);
    return valueNormalized;
  };
  return Vst3Guard::Call("normalizedParamToPlain", ParamValue{0.0}, body);
}

ParamValue PLUGIN_API Vst3Component::plainParamToNormalized(ParamID tag, ParamValue plainValue)
{
  const auto body = [&]() -> ParamValue
  {
    if (mLayout.IsPlugParam(tag))
      return mPlug->GetParam(static_cast<int>(tag))->ToNormalized(plainValue);
    return plainValue;
  };
  return Vst3Guard::Call("plainParamToNormalized", ParamValue{0.0}, body);
}

ParamValue PLUGIN_API Vst3Component::getParamNormalized(ParamID tag)
{
  const auto body = [&]() -> ParamValue
  {
    if (mLayout.IsPlugParam(tag))
      return mPlug->GetParam(static_cast<int>(tag))->GetNormalized();
    if (Vst3ParamLayout::IsBypass(tag))
      return IsBypassed() ? 1.0 : 0.0;
    int channel = 0;
    int controller = 0;
    if (Vst3ParamLayout::DecodeMidiParam(tag, channel, controller))
      return mMidi.MidiParamValue(channel, controller);
    return 0.0;
  };
  return Vst3Guard::Call("getParamNormalized", ParamValue{0.0}, body);
}

tresult PLUGIN_API Vst3Component::setParamNormalized(ParamID tag, ParamValue value)
{
  const auto body = [&]() -> tresult
  {
    if (!std::isfinite(value))
      return kInvalidArgument;
    if (mLayout.IsPlugParam(tag))
    {
      mPlug->SetParameterFromHostController(static_cast<int>(tag), value);
      return kResultOk;
    }
    if (Vst3ParamLayout::IsBypass(tag))
    {
      mBypass.store(value >= 0.5);
      return kResultOk;
    }
    int channel = 0;
    int controller = 0;
    return Vst3ParamLayout::DecodeMidiParam(tag, channel, controller) ? kResultOk : kInvalidArgument;
  };
  return Vst3Guard::Call("setParamNormalized", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::setComponentHandler(IComponentHandler* handler)
{
  const auto body = [&]() -> tresult
  {
    std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
    return EditControllerEx1::setComponentHandler(handler);
  };
  return Vst3Guard::Call("setComponentHandler", kInternalError, body);
}

IPlugView* PLUGIN_API Vst3Component::createView(FIDString name)
{
  auto body = [&]() -> IPlugView*
  {
    if (!name || std::strcmp(name, ViewType::kEditor) != 0 || !mPlug->HasEditor())
      return nullptr;
    return new Vst3PlugView(*this, *mPlug);
  };
  return Vst3Guard::Call("createView", static_cast<IPlugView*>(nullptr), body);
}

void Vst3Component::ViewOpened(Vst3PlugView* view, Linux::IRunLoop* runLoop)
{
  mOpenView = view;
  if (runLoop && !mRunLoopFromContext)
    if (Vst3IdleTimer* timer = IdleTimer())
      mRunLoopFromView = timer->AttachRunLoop(runLoop);
}

void Vst3Component::ViewClosed(Vst3PlugView* view)
{
  if (mOpenView != view)
    return;
  mOpenView = nullptr;
  if (mRunLoopFromView)
  {
    if (Vst3IdleTimer* timer = IdleTimer())
      timer->DetachRunLoop();
    mRunLoopFromView = false;
  }
}

// --- IUnitInfo ---------------------------------------------------------------

int32 PLUGIN_API Vst3Component::getUnitCount()
{
  return mLayout.NUnits();
}

tresult PLUGIN_API Vst3Component::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
  const auto body = [&]() -> tresult
  {
    if (unitIndex < 0 || unitIndex >= mLayout.NUnits())
      return kInvalidArgument;
    info = UnitInfo{};
    info.programListId = kNoProgramListId;
    if (unitIndex == 0)
    {
      info.id = kRootUnitId;
      info.parentUnitId = kNoParentUnitId;
      Utf8ToString128("Root", info.name);
    }
    else
    {
      info.id = unitIndex;
      info.parentUnitId = kRootUnitId;
      Utf8ToString128(mLayout.UnitName(unitIndex), info.name);
    }
    return kResultOk;
  };
  return Vst3Guard::Call("getUnitInfo", kInternalError, body);
}

// --- IAudioProcessor ---------------------------------------------------------

tresult PLUGIN_API Vst3Component::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
  if (numOuts != 1 || !outputs || outputs[0] != SpeakerArr::kStereo)
    return kResultFalse;
  if (mPlug->NInChannels() == 0)
    return numIns == 0 ? kResultTrue : kResultFalse;
  // An effect takes a stereo input, or a mono one that feeds both sides.
  if (numIns != 1 || !inputs || (inputs[0] != SpeakerArr::kStereo && inputs[0] != SpeakerArr::kMono))
    return kResultFalse;
  mInputChannels = inputs[0] == SpeakerArr::kMono ? 1 : 2;
  return kResultTrue;
}

tresult PLUGIN_API Vst3Component::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
  if (index != 0 || (dir == kInput && mPlug->NInChannels() == 0))
    return kInvalidArgument;
  arr = (dir == kInput && mInputChannels == 1) ? SpeakerArr::kMono : SpeakerArr::kStereo;
  return kResultOk;
}

tresult PLUGIN_API Vst3Component::canProcessSampleSize(int32 symbolicSampleSize)
{
  return (symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64) ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API Vst3Component::getLatencySamples()
{
  return static_cast<uint32>(std::max(0, mPlug->GetLatency()));
}

tresult PLUGIN_API Vst3Component::setupProcessing(ProcessSetup& setup)
{
  const auto body = [&]() -> tresult
  {
    if (!(setup.sampleRate > 0.0) || !std::isfinite(setup.sampleRate))
      return kInvalidArgument;
    if (setup.sampleRate > kMaxSampleRate || setup.sampleRate < kMinSampleRate)
      return kResultFalse;
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
      return kInvalidArgument;
    // Until the plug-in is reset at the new rate, process() gives silence;
    // a failure below leaves it so.
    mSetUp = false;
    const int frames =
        setup.maxSamplesPerBlock > 0 ? std::min(setup.maxSamplesPerBlock, kMaxScratchFrames) : kDefaultScratchFrames;
    for (auto& buffer : mScratch)
      buffer.assign(static_cast<size_t>(frames), 0.0);
    // Float inputs are widened here; an instrument needs none.
    for (auto& buffer : mScratchIn)
      buffer.assign(mPlug->NInChannels() > 0 ? static_cast<size_t>(frames) : 0, 0.0);
    mScratchFrames = frames;
    mSampleSize = setup.symbolicSampleSize;
    mPlug->SetSampleRate(setup.sampleRate);
    mPlug->SetBlockSize(setup.maxSamplesPerBlock > 0 ? setup.maxSamplesPerBlock : mScratchFrames);
    mPlug->OnReset();
    mSetUp = true;
    return kResultOk;
  };
  return Vst3Guard::Call("setupProcessing", kInternalError, body);
}

tresult PLUGIN_API Vst3Component::setProcessing(TBool state)
{
  (void)state;
  return kResultOk;
}

void Vst3Component::ApplyParameterChanges(IParameterChanges& changes)
{
  const int32 n = changes.getParameterCount();
  for (int32 i = 0; i < n; ++i)
  {
    IParamValueQueue* queue = changes.getParameterData(i);
    if (!queue)
      continue;
    const ParamID id = queue->getParameterId();
    int channel = 0;
    int controller = 0;
    if (Vst3ParamLayout::DecodeMidiParam(id, channel, controller))
    {
      mMidi.AddFromMidiParamQueue(*queue, channel, controller);
      continue;
    }
    const int32 points = queue->getPointCount();
    if (points <= 0)
      continue;
    int32 offset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(points - 1, offset, value) != kResultOk || !std::isfinite(value))
      continue;
    if (mLayout.IsPlugParam(id))
      mPlug->SetParameterFromHost(static_cast<int>(id), value, offset);
    else if (Vst3ParamLayout::IsBypass(id))
      mBypass.store(value >= 0.5);
  }
}

void Vst3Component::UpdateTimeInfo(const ProcessContext& context)
{
  ITimeInfo info = mPlug->GetTimeInfo();
  if ((context.state & ProcessContext::kTempoValid) && context.tempo > 0.0)
    info.mTempo = context.tempo;
  if (context.state & ProcessContext::kProjectTimeMusicValid)
    info.mPPQPos = context.projectTimeMusic;
  if (context.state & ProcessContext::kBarPositionValid)
    info.mLastBar = context.barPositionMusic;
  if (context.state & ProcessContext::kCycleValid)
  {
    info.mCycleStart = context.cycleStartMusic;
    info.mCycleEnd = context.cycleEndMusic;
  }
  if ((context.state & ProcessContext::kTimeSigValid) && context.timeSigNumerator > 0 && context.timeSigDenominator > 0)
  {
    info.mNumerator = context.timeSigNumerator;
    info.mDenominator = context.timeSigDenominator;
  }
  info.mSamplePos = static_cast<double>(context.projectTimeSamples);
  info.mTransportIsRunning = (context.state & ProcessContext::kPlaying) != 0;
  info.mTransportLoopEnabled = (context.state & ProcessContext::kCycleActive) != 0;
  mPlug->SetTimeInfo(info);
}

ITimeInfo Vst3Component::AdvanceTimeInfo(const ITimeInfo& blockStart, int frames, double sampleRate)
{
  ITimeInfo info = blockStart;
  if (!blockStart.mTransportIsRunning || frames <= 0 || !(sampleRate > 0.0))
    return info;
  const double tempo = blockStart.mTempo > 0.0 ? blockStart.mTempo : 120.0;
  info.mPPQPos = blockStart.mPPQPos + frames * tempo / (60.0 * sampleRate);
  info.mSamplePos = blockStart.mSamplePos + frames;
  if (blockStart.mLastBar >= 0.0 && blockStart.mNumerator > 0 && blockStart.mDenominator > 0)
  {
    const double barBeats = 4.0 * blockStart.mNumerator / blockStart.mDenominator;
    const double bars = std::floor((info.mPPQPos - blockStart.mLastBar) / barBeats);
    if (bars > 0.0)
      info.mLastBar = blockStart.mLastBar + bars * barBeats;
  }
  return info;
}

void Vst3Component::RenderPieces(const Inputs& in, int nFrames, double** direct, float** floatOuts, int nFloatOuts)
{
  const ITimeInfo blockTime = mPlug->GetTimeInfo();
  const double sampleRate = mPlug->GetSampleRate();
  int done = 0;
  do
  {
    const int n = std::min(nFrames - done, mScratchFrames);
    if (done > 0)
      mPlug->SetTimeInfo(AdvanceTimeInfo(blockTime, done, sampleRate));
    sample* ins[2] = {nullptr, nullptr};
    for (int c = 0; c < 2; ++c)
    {
      if (in.m64[c])
        ins[c] = in.m64[c] + done;
      else if (in.m32[c])
      {
        double* wide = mScratchIn[c].data();
        for (int i = 0; i < n; ++i)
          wide[i] = in.m32[c][done + i];
        ins[c] = wide;
      }
    }
    sample** inputs = mPlug->NInChannels() > 0 ? ins : nullptr;
    if (direct)
    {
      sample* outs[2] = {direct[0] + done, direct[1] + done};
      mPlug->ProcessBlock(inputs, outs, n);
    }
    else
    {
      sample* scratch[2] = {mScratch[0].data(), mScratch[1].data()};
      mPlug->ProcessBlock(inputs, scratch, n);
      for (int c = 0; c < nFloatOuts; ++c)
      {
        if (!floatOuts[c])
          continue;
        const double* src = scratch[std::min(c, 1)];
        for (int i = 0; i < n; ++i)
          floatOuts[c][done + i] = static_cast<float>(src[i]);
      }
    }
    done += n;
  } while (done < nFrames);
}

Vst3Component::Inputs Vst3Component::InputsOf(const ProcessData& data) const
{
  Inputs in;
  if (mPlug->NInChannels() == 0 || !mBusActive[kAudioIn] || data.numInputs <= 0 || !data.inputs)
    return in;
  const AudioBusBuffers& bus = data.inputs[0];
  const int n = std::min<int>(std::min(bus.numChannels, mInputChannels), 2);
  for (int c = 0; c < n; ++c)
  {
    if (data.symbolicSampleSize == kSample64 && bus.channelBuffers64)
      in.m64[c] = bus.channelBuffers64[c];
    else if (data.symbolicSampleSize == kSample32 && bus.channelBuffers32)
      in.m32[c] = bus.channelBuffers32[c];
  }
  // A lone second channel stands in for the first, so one channel is
  // always the left one.
  if (!in.m64[0] && !in.m32[0])
  {
    std::swap(in.m64[0], in.m64[1]);
    std::swap(in.m32[0], in.m32[1]);
  }
  return in;
}

void Vst3Component::PassThrough(const Inputs& in, AudioBusBuffers& out, bool is64, int nFrames)
{
  for (int c = 0; c < out.numChannels; ++c)
  {
    const int src = (c < 2 && (in.m64[c] || in.m32[c])) ? c : 0;
    const bool have = c < 2 && (in.m64[src] || in.m32[src]);
    if (is64 && out.channelBuffers64 && out.channelBuffers64[c])
    {
      double* dst = out.channelBuffers64[c];
      if (!have || !in.m64[src])
        std::fill(dst, dst + nFrames, 0.0);
      else if (dst != in.m64[src])
        std::copy(in.m64[src], in.m64[src] + nFrames, dst);
    }
    else if (!is64 && out.channelBuffers32 && out.channelBuffers32[c])
    {
      float* dst = out.channelBuffers32[c];
      if (!have || !in.m32[src])
        std::fill(dst, dst + nFrames, 0.f);
      else if (dst != in.m32[src])
        std::copy(in.m32[src], in.m32[src] + nFrames, dst);
    }
  }
}

void Vst3Component::RenderAudio(ProcessData& data, int nFrames)
{
  AudioBusBuffers* out = (data.numOutputs > 0 && data.outputs) ? &data.outputs[0] : nullptr;
  const int nChannels = out ? out->numChannels : 0;
  const bool is64 = data.symbolicSampleSize == kSample64;
  const bool bypassed = IsBypassed();
  const Inputs in = InputsOf(data);

  if (nFrames == 0 || !out || nChannels <= 0)
  {
    // No audio to touch; the plug-in still sees the block (its notes' offsets
    // move on and parameter changes reach the engine).
    RenderPieces(in, nFrames, nullptr, nullptr, 0);
    return;
  }

  if (bypassed)
  {
    // The plug-in still runs (into the scratch buffers, so an input shared
    // with the output stays intact); an effect passes its input through, an
    // instrument is silent.
    RenderPieces(in, nFrames, nullptr, nullptr, 0);
    if (mPlug->NInChannels() > 0)
    {
      PassThrough(in, *out, is64, nFrames);
      out->silenceFlags = SilentChannels(*out, is64, nFrames);
    }
    else
    {
      Silence(data, nFrames);
      out->silenceFlags = (nChannels >= 64) ? ~uint64(0) : ((uint64(1) << nChannels) - 1);
    }
    return;
  }

  if (is64)
  {
    double** bufs = out->channelBuffers64;
    const bool direct = bufs && nChannels >= 2 && bufs[0] && bufs[1];
    RenderPieces(in, nFrames, direct ? bufs : nullptr, nullptr, 0);
    if (bufs)
    {
      for (int c = 0; c < nChannels; ++c)
      {
        if (!bufs[c])
          continue;
        if (!direct || c >= 2)
          std::fill(bufs[c], bufs[c] + nFrames, 0.0);
      }
    }
  }
  else
  {
    float** bufs = out->channelBuffers32;
    RenderPieces(in, nFrames, nullptr, bufs, bufs ? std::min(nChannels, 2) : 0);
    if (bufs)
      for (int c = 2; c < nChannels; ++c)
        if (bufs[c])
          std::fill(bufs[c], bufs[c] + nFrames, 0.f);
  }
  out->silenceFlags = SilentChannels(*out, is64, nFrames);
}

void Vst3Component::Silence(ProcessData& data, int nFrames)
{
  if (nFrames <= 0 || data.numOutputs <= 0 || !data.outputs)
    return;
  AudioBusBuffers& out = data.outputs[0];
  for (int c = 0; c < out.numChannels; ++c)
  {
    if (data.symbolicSampleSize == kSample64 && out.channelBuffers64 && out.channelBuffers64[c])
      std::fill(out.channelBuffers64[c], out.channelBuffers64[c] + nFrames, 0.0);
    else if (data.symbolicSampleSize == kSample32 && out.channelBuffers32 && out.channelBuffers32[c])
      std::fill(out.channelBuffers32[c], out.channelBuffers32[c] + nFrames, 0.f);
  }
  out.silenceFlags = SilentChannels(out, data.symbolicSampleSize == kSample64, nFrames);
}

tresult PLUGIN_API Vst3Component::process(ProcessData& data)
{
  const auto body = [&]() -> tresult
  {
    if (data.inputParameterChanges)
      ApplyParameterChanges(*data.inputParameterChanges);
    if (data.inputEvents && mPlug->DoesMIDIIn())
      mMidi.AddFromEvents(*data.inputEvents);
    mMidi.Dispatch(*mPlug);
    IMidiMsg fromEditor;
    while (mPlug->PopMidiFromEditor(fromEditor))
      mPlug->ProcessMidiMsg(fromEditor);
    if (data.processContext)
      UpdateTimeInfo(*data.processContext);

    const int nFrames = data.numSamples > 0 ? data.numSamples : 0;
    if (mSetUp)
      RenderAudio(data, nFrames);
    else
      Silence(data, nFrames);

    if (data.outputEvents && mPlug->DoesMIDIOut())
      Vst3MidiTranslator::WriteOutgoing(*mPlug, *data.outputEvents, nFrames);
    mPlug->ClearOutgoingMidi();
    return kResultOk;
  };
  const tresult result = Vst3Guard::Call("process", kInternalError, body);
  if (result != kResultOk)
  {
    // The block failed part-way: the host hears silence, and nothing of it
    // is left over for the next one.
    Silence(data, data.numSamples > 0 ? data.numSamples : 0);
    mMidi.Clear();
    mPlug->ClearOutgoingMidi();
  }
  return result;
}

uint32 PLUGIN_API Vst3Component::getTailSamples()
{
  // Releases, delays and reverbs ring on after the last note.
  return kInfiniteTail;
}

// --- IMidiMapping --------------------------------------------------------------

tresult PLUGIN_API Vst3Component::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                              CtrlNumber midiControllerNumber, ParamID& id)
{
  if (!mPlug->DoesMIDIIn() || busIndex != 0 || channel < 0 || channel >= Vst3ParamLayout::kMidiChannels ||
      midiControllerNumber < 0 || midiControllerNumber >= Vst3ParamLayout::kMidiControllers)
    return kResultFalse;
  id = Vst3ParamLayout::MidiParamId(channel, midiControllerNumber);
  return kResultTrue;
}

// --- IProcessContextRequirements -----------------------------------------------

uint32 PLUGIN_API Vst3Component::getProcessContextRequirements()
{
  return kNeedTempo | kNeedProjectTimeMusic | kNeedBarPositionMusic | kNeedCycleMusic | kNeedTimeSignature |
         kNeedTransportState;
}

// --- IPlugVST3Host -------------------------------------------------------------

void Vst3Component::BeginEdit(int paramIdx)
{
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  beginEdit(static_cast<ParamID>(paramIdx));
}

void Vst3Component::PerformEdit(int paramIdx, double normalizedValue)
{
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

void Vst3Component::EndEdit(int paramIdx)
{
  std::lock_guard<std::recursive_mutex> lock(mHandlerMutex);
  endEdit(static_cast<ParamID>(paramIdx));
}

bool Vst3Component::ResizeView(int width, int height)
{
  return mOpenView ? mOpenView->RequestResize(width, height) : false;
}

tresult PLUGIN_API Vst3Component::queryInterface(const TUID iid, void** obj)
{
  QUERY_INTERFACE(iid, obj, IComponent::iid, IComponent)
  QUERY_INTERFACE(iid, obj, IAudioProcessor::iid, IAudioProcessor)
  QUERY_INTERFACE(iid, obj, IMidiMapping::iid, IMidiMapping)
  QUERY_INTERFACE(iid, obj, IProcessContextRequirements::iid, IProcessContextRequirements)
  return EditControllerEx1::queryInterface(iid, obj);
}

} // namespace iplug
