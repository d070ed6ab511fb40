/*
 * Loads plug-in bundles with dlopen and drives their instances through the VST3 interfaces the way
 * a host does, for the tests. LoadedModule::Get keeps one object per bundle kind, created on first
 * use, and records it in gModules so UnloadAll can reach every module loaded so far. Instance asks
 * that module's factory for a component by class id and queries the processor and controller from
 * the same object. Start must succeed before Process is called. Process builds the ProcessData for
 * one block and returns the output as doubles, whatever sample size was set up.
 */
#include "Vst3TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace odltest
{

namespace
{
using GetFactoryProc = IPluginFactory*(PLUGIN_API*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
} // namespace

// Each bundle maps to a path fixed at build time; Instrument breaks out of the switch and takes
// the final return.
std::string LoadedModule::Path(Bundle bundle)
{
  switch (bundle)
  {
  case Bundle::Effect:
    return ODL_VST3FX_MODULE_PATH;
  case Bundle::InstrumentDiagnostics:
    return ODL_VST3_DIAGNOSTICS_MODULE_PATH;
  case Bundle::EffectDiagnostics:
    return ODL_VST3FX_DIAGNOSTICS_MODULE_PATH;
  case Bundle::Instrument:
    break;
  }
  return ODL_VST3_MODULE_PATH;
}

int LoadedModule::OpenFlags()
{
  // Ardour's flags. The sanitizers refuse RTLD_DEEPBIND, so sanitised
  // builds leave it out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return RTLD_LOCAL | RTLD_LAZY;
#else
  return RTLD_LOCAL | RTLD_LAZY | RTLD_DEEPBIND;
#endif
}

namespace
{
// Slots follow Get: 0 instrument, 1 effect, 2 instrument diagnostics, 3 effect diagnostics. A slot
// stays null until Get is first called for its bundle, so UnloadAll skips bundles never loaded.
LoadedModule* gModules[4] = {nullptr, nullptr, nullptr, nullptr};
}

// Each function-local static is built, and its module loaded, on the first call for that bundle;
// later calls return the same object.
LoadedModule& LoadedModule::Get(Bundle bundle)
{
  switch (bundle)
  {
  case Bundle::Effect:
  {
    static LoadedModule effect(Bundle::Effect);
    gModules[1] = &effect;
    return effect;
  }
  case Bundle::InstrumentDiagnostics:
  {
    static LoadedModule instrument(Bundle::InstrumentDiagnostics);
    gModules[2] = &instrument;
    return instrument;
  }
  case Bundle::EffectDiagnostics:
  {
    static LoadedModule effect(Bundle::EffectDiagnostics);
    gModules[3] = &effect;
    return effect;
  }
  case Bundle::Instrument:
    break;
  }
  static LoadedModule instrument(Bundle::Instrument);
  gModules[0] = &instrument;
  return instrument;
}

// Unload clears mHandle, so when the statics' destructors later call Unload again it returns at
// once.
void LoadedModule::UnloadAll()
{
  for (LoadedModule* module : gModules)
    if (module)
      module->Unload();
}

LoadedModule::LoadedModule(Bundle bundle)
    : LoadedModule(Path(bundle))
{
}

LoadedModule::~LoadedModule()
{
  Unload();
}

// mError records the first step that fails, and every step after it is skipped; later steps use
// what the earlier ones set.
LoadedModule::LoadedModule(const std::string& path)
{
  mHandle = dlopen(path.c_str(), OpenFlags());
  if (!mHandle)
  {
    mError = dlerror();
    return;
  }
  auto entry = reinterpret_cast<ModuleEntryProc>(dlsym(mHandle, "ModuleEntry"));
  auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(mHandle, "GetPluginFactory"));
  if (!entry || !getFactory)
  {
    mError = "entry points missing";
    return;
  }
  if (!entry(mHandle))
  {
    mError = "ModuleEntry failed";
    return;
  }
  mFactory = getFactory();
  if (!mFactory)
  {
    mError = "no factory";
    return;
  }
  // The diagnostics interface is optional: a factory that does not offer it leaves mDiagnostics
  // null.
  void* diag = nullptr;
  if (mFactory->queryInterface(iplug::IModuleDiagnostics_iid, &diag) == kResultOk)
    mDiagnostics = static_cast<iplug::IModuleDiagnostics*>(diag);
}

// The module's interfaces are released and ModuleExit is called before dlclose, so no call reaches
// the module's code after it is unmapped.
void LoadedModule::Unload()
{
  if (!mHandle)
    return;
  if (mDiagnostics)
    mDiagnostics->release();
  mDiagnostics = nullptr;
  if (mFactory)
    mFactory->release();
  mFactory = nullptr;
  if (auto exitProc = reinterpret_cast<ModuleExitProc>(dlsym(mHandle, "ModuleExit")))
    exitProc();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  dlclose(mHandle);
#endif
  // Under AddressSanitizer the module stays mapped: leaks found at exit can
  // then be traced into it, and its process-wide singletons (the logger) are
  // not reported as leaks of the unload.
  mHandle = nullptr;
}

TUID& OndrelClassId()
{
  static TUID id = INLINE_UID(0xF2AEE70D, 0x00DE4F4E, 0x50777468 /* 'Pwth' */, 0x4F444C30 /* 'ODL0' */);
  return id;
}

TUID& OndrelFxClassId()
{
  static TUID id = INLINE_UID(0xF2AEE70D, 0x00DE4F4E, 0x50777468 /* 'Pwth' */, 0x4F446678 /* 'ODfx' */);
  return id;
}

// --- instance ----------------------------------------------------------------

Instance::Instance(Bundle bundle)
    : mBundle(bundle)
{
  // When the module did not load or creation fails, the interface pointers stay null and
  // mCreateResult keeps the factory's answer.
  LoadedModule& module = LoadedModule::Get(bundle);
  if (!module.IsLoaded())
    return;
  void* obj = nullptr;
  TUID& classId = IsEffect(bundle) ? OndrelFxClassId() : OndrelClassId();
  mCreateResult = module.Factory()->createInstance(reinterpret_cast<FIDString>(classId),
                                                   reinterpret_cast<FIDString>(IComponent_iid), &obj);
  if (mCreateResult != kResultOk || !obj)
    return;
  mComponent = static_cast<IComponent*>(obj);
  // obj is reused for each query; each pointer is set only when its query answers kResultOk.
  if (mComponent->queryInterface(IAudioProcessor_iid, &obj) == kResultOk)
    mProcessor = static_cast<IAudioProcessor*>(obj);
  if (mComponent->queryInterface(IEditController_iid, &obj) == kResultOk)
    mController = static_cast<IEditController*>(obj);
}

// Stop runs first, while the component is still held, and the interfaces are then released in
// reverse order of acquisition.
Instance::~Instance()
{
  if (mStarted)
    Stop();
  if (mController)
    mController->release();
  if (mProcessor)
    mProcessor->release();
  if (mComponent)
    mComponent->release();
}

bool Instance::Start(double sampleRate, int maxBlock, int32 sampleSize, FUnknown* context)
{
  // Every instance started without a context shares this one.
  static HostContext defaultContext;
  if (!Ok())
    return false;
  if (mComponent->initialize(context ? context : &defaultContext) != kResultOk)
    return false;
  // In field order: process mode, sample size, largest block, sample rate.
  ProcessSetup setup{kRealtime, sampleSize, maxBlock, sampleRate};
  if (mProcessor->setupProcessing(setup) != kResultOk)
    return false;
  mSampleSize = sampleSize;
  mSampleRate = sampleRate;
  if (mComponent->setActive(true) != kResultOk)
    return false;
  // mStarted is set only once every earlier step succeeded, so the destructor calls Stop only for
  // a fully started instance.
  mProcessor->setProcessing(true);
  mStarted = true;
  return true;
}

void Instance::Stop()
{
  mProcessor->setProcessing(false);
  mComponent->setActive(false);
  mComponent->terminate();
  mStarted = false;
}

Instance::Block Instance::Process(int nFrames, ParameterChanges* changes, EventList* events, ProcessContext* context,
                                  const AudioIn* input)
{
  Block block;
  block.mLeft.assign(static_cast<size_t>(nFrames), 0.0);
  block.mRight.assign(static_cast<size_t>(nFrames), 0.0);
  // The float buffers are allocated even in 64-bit mode, so ch32 always points at valid storage;
  // only one member of the buffer union is set.
  std::vector<float> left32(static_cast<size_t>(nFrames), 0.f);
  std::vector<float> right32(static_cast<size_t>(nFrames), 0.f);
  double* ch64[2] = {block.mLeft.data(), block.mRight.data()};
  float* ch32[2] = {left32.data(), right32.data()};

  AudioBusBuffers out{};
  out.numChannels = 2;
  if (mSampleSize == kSample64)
    out.channelBuffers64 = ch64;
  else
    out.channelBuffers32 = ch32;

  // The input in the instance's sample size (copies: the plug-in must not
  // write them).
  const int nIn = input ? static_cast<int>(std::min<size_t>(input->mChannels.size(), 2)) : 0;
  std::vector<double> in64[2];
  std::vector<float> in32[2];
  double* inCh64[2] = {nullptr, nullptr};
  float* inCh32[2] = {nullptr, nullptr};
  for (int c = 0; c < nIn; ++c)
  {
    const auto& src = input->mChannels[static_cast<size_t>(c)];
    // The input is cut or padded to nFrames: with nFrames 256, a 100-sample channel keeps its 100
    // samples and gets 156 zeros, and a 300-sample channel keeps its first 256.
    in64[c].assign(src.begin(), src.begin() + std::min<size_t>(src.size(), static_cast<size_t>(nFrames)));
    in64[c].resize(static_cast<size_t>(nFrames), 0.0);
    in32[c].assign(in64[c].begin(), in64[c].end());
    inCh64[c] = in64[c].data();
    inCh32[c] = in32[c].data();
  }
  AudioBusBuffers in{};
  in.numChannels = nIn;
  if (mSampleSize == kSample64)
    in.channelBuffers64 = inCh64;
  else
    in.channelBuffers32 = inCh32;
  // Bit c marks an all-zero channel: a silent left and a sounding right give flags 1.
  for (int c = 0; c < nIn; ++c)
    if (std::all_of(in64[c].begin(), in64[c].end(), [](double x) { return x == 0.0; }))
      in.silenceFlags |= uint64(1) << c;
  // Without input, both output channels start flagged silent (bits 0 and 1); the value read back
  // after process is whatever the plug-in left.
  out.silenceFlags = input ? in.silenceFlags : uint64(3);

  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = mSampleSize;
  data.numSamples = nFrames;
  data.numInputs = input ? 1 : 0;
  data.inputs = input ? &in : nullptr;
  data.numOutputs = 1;
  data.outputs = &out;
  data.inputParameterChanges = changes;
  data.inputEvents = events;
  data.outputEvents = &block.mOut;
  data.processContext = context;
  block.mResult = mProcessor->process(data);
  block.mSilenceFlags = out.silenceFlags;
  // 32-bit output is widened into the double vectors, so callers read one type in either mode.
  if (mSampleSize == kSample32)
  {
    for (int i = 0; i < nFrames; ++i)
    {
      block.mLeft[static_cast<size_t>(i)] = left32[static_cast<size_t>(i)];
      block.mRight[static_cast<size_t>(i)] = right32[static_cast<size_t>(i)];
    }
  }
  return block;
}

// A linear scan by index; on a miss, info keeps the last entry read.
bool FindParamInfo(IEditController& controller, ParamID id, ParameterInfo& info)
{
  const int32 n = controller.getParameterCount();
  for (int32 i = 0; i < n; ++i)
  {
    if (controller.getParameterInfo(i, info) == kResultOk && info.id == id)
      return true;
  }
  return false;
}

} // namespace odltest
