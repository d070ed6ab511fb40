#pragma once
// A small VST3 host for the tests: it loads the built bundle the way a Linux
// host does (dlopen, ModuleEntry, GetPluginFactory) and drives an instance
// with the host-side objects of tests/support/Vst3HostObjects.h. Nothing here
// links the plug-in's own code; the module is reached only through its three
// exported symbols.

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
#include "support/Vst3HostObjects.h"
#include "vst3/module/Vst3ModuleDiagnostics.h"

namespace odltest
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using odl::test::Ascii;
using odl::test::ComponentHandler;
using odl::test::EventList;
using odl::test::HostContext;
using odl::test::ParameterChanges;
using odl::test::ParamValueQueue;
using odl::test::PlugFrame;
using odl::test::RunLoop;
using odl::test::ToString128;

// The two bundles built from the same sources, and the test host's own
// builds of them that answer IModuleDiagnostics (never shipped).
enum class Bundle
{
  Instrument,            // Ondrel.vst3
  Effect,                // OndrelFX.vst3
  InstrumentDiagnostics, // OndrelDiagnostics.vst3
  EffectDiagnostics      // OndrelFXDiagnostics.vst3
};

inline bool IsEffect(Bundle bundle)
{
  return bundle == Bundle::Effect || bundle == Bundle::EffectDiagnostics;
}

// A module, loaded once per test program and unloaded at its end.
class LoadedModule
{
public:
  // A load of its own of the module file at `path` (a copy of a bundle's
  // module is a second, independent load), unloaded when it goes.
  explicit LoadedModule(const std::string& path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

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
  // Null for the shipped bundles.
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

// The parameter's ParameterInfo by id; false when the controller lists none.
bool FindParamInfo(IEditController& controller, ParamID id, ParameterInfo& info);

} // namespace odltest
