#pragma once
// A small VST3 host for the tests: it loads the built bundle the way a Linux
// host does (dlopen, ModuleEntry, GetPluginFactory) and offers the host-side
// objects a plug-in talks to: parameter changes, event lists, a run loop, a
// host context and a component handler. Nothing here links the plug-in's own
// code; the module is reached only through its three exported symbols.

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
#include "pluginterfaces/vst/ivstunits.h"
#include "platform/vst3/Vst3ModuleDiagnostics.h"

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

// The two bundles built from the same sources.
enum class Bundle
{
  Instrument, // Ondrel.vst3
  Effect      // OndrelFX.vst3
};

// A module, loaded once per test program and unloaded at its end.
class LoadedModule
{
public:
  static LoadedModule& Get(Bundle bundle = Bundle::Instrument);
  static std::string Path(Bundle bundle = Bundle::Instrument);
  // Unloads every module that was loaded.
  static void UnloadAll();
  // dlopen flags as a host uses them.
  static int OpenFlags();

  bool IsLoaded() const { return mFactory != nullptr; }
  const std::string& Error() const { return mError; }
  void* Handle() const { return mHandle; }
  IPluginFactory* Factory() const { return mFactory; }
  iplug::IModuleDiagnostics* Diagnostics() const { return mDiagnostics; }
  void Unload();

private:
  explicit LoadedModule(Bundle bundle);
  void* mHandle = nullptr;
  IPluginFactory* mFactory = nullptr;
  iplug::IModuleDiagnostics* mDiagnostics = nullptr;
  std::string mError;
};

// The expected class id, built from the four words the way the SDK's macro
// lays them out on Linux.
TUID& OndrelClassId();
// The effect edition's: the same with the last word 'ODfx'.
TUID& OndrelFxClassId();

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

class EventList : public IEventList
{
public:
  int32 PLUGIN_API getEventCount() override { return static_cast<int32>(mEvents.size()); }
  tresult PLUGIN_API getEvent(int32 index, Event& e) override;
  tresult PLUGIN_API addEvent(Event& e) override;
  ODLTEST_FUNKNOWN(IEventList)

  void AddNoteOn(int offset, int pitch, float velocity, int channel = 0);
  void AddNoteOff(int offset, int pitch, int channel = 0);
  void AddSysEx(int offset, const std::vector<uint8>& bytes);
  std::vector<Event> mEvents;
  std::vector<std::vector<uint8>> mSysExStore;
};

// A host run loop driven by hand: Pump calls every registered timer once.
class RunLoop : public Linux::IRunLoop
{
public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
  ODLTEST_FUNKNOWN(Linux::IRunLoop)

  int NTimers() const { return static_cast<int>(mTimers.size()); }
  Linux::TimerInterval IntervalOf(int i) const { return mTimers[static_cast<size_t>(i)].second; }
  void Pump();
  int mRegistrations = 0;
  int mUnregistrations = 0;

private:
  std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> mTimers;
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

// One plug-in instance with the interfaces a host asks for. Released (all
// references) by the destructor.
class Instance
{
public:
  explicit Instance(Bundle bundle = Bundle::Instrument);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool Ok() const { return mComponent && mProcessor && mController; }
  IComponent* mComponent = nullptr;
  IAudioProcessor* mProcessor = nullptr;
  IEditController* mController = nullptr;
  tresult mCreateResult = kResultFalse;

  // initialize + setupProcessing + setActive(true) + setProcessing(true).
  bool Start(double sampleRate, int maxBlock, int32 sampleSize, FUnknown* context = nullptr);
  // setProcessing(false) + setActive(false) + terminate.
  void Stop();

  // The host's audio input of one call: one vector per channel (none, one
  // or two), given to the plug-in in the instance's sample size.
  struct AudioIn
  {
    std::vector<std::vector<double>> mChannels;
  };

  // One process call; outputs are returned per channel as doubles.
  struct Block
  {
    tresult mResult = kResultFalse;
    std::vector<double> mLeft;
    std::vector<double> mRight;
    EventList mOut;
    // The output's silence flags after the call. Before it the host sets
    // them as Steinberg's validator does: the input's flags where there is
    // an input, else every channel's.
    uint64 mSilenceFlags = 0;
  };
  Block Process(int nFrames, ParameterChanges* changes = nullptr, EventList* events = nullptr,
                ProcessContext* context = nullptr, const AudioIn* input = nullptr);
  int32 mSampleSize = kSample64;
  double mSampleRate = 48000.0;
  bool mStarted = false;
  Bundle mBundle;
};

// UTF-16 text of the SDK as UTF-8 (ASCII is enough for the tests).
std::string Ascii(const char16* text);
void ToString128(const std::string& text, String128 out);
// The parameter's ParameterInfo by id; false when the controller lists none.
bool FindParamInfo(IEditController& controller, ParamID id, ParameterInfo& info);

} // namespace odltest
