// The module's entry points and its one class. The edition is chosen when
// building (fxedition/BuildEdition.h): this file is compiled once per bundle,
// as the effect edition "Ondrel FX" (OndrelFX.vst3) and as the instrument
// "Ondrel" (Ondrel.vst3). Only GetPluginFactory, ModuleEntry and
// ModuleExit leave the module (see exports.map); everything else stays
// inside, so nothing clashes with the host's own symbols.

#include <string>

#include "core/Logger.h"
#include "core/OndrelConfig.h"
#include "fxedition/BuildEdition.h"
#include "fxedition/EditionFactory.h"
#include "platform/vst3/Vst3Factory.h"
#include "platform/vst3/Vst3Guard.h"
#include "platform/vst3/Vst3InstanceCreator.h"
#include "platform/vst3/Vst3ModuleExtension.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/vsttypes.h"

using namespace Steinberg;

namespace
{

constexpr odl::Edition kEdition = odl::kBuildEdition;
const char* const kSubCategories =
    kEdition == odl::Edition::Effect ? Vst::PlugType::kFx : Vst::PlugType::kInstrumentSynth;
const iplug::Config kConfig = odl::MakeConfig(kEdition);

// The class id, made by the SDK's macro from the four words, so that its
// string form is the same on every platform: the maker id and the edition's
// unique id ('ODL0' or 'ODfx') end it.
const TUID kOndrelClassId =
    INLINE_UID(0xF2AEE70D, 0x00DE4F4E, static_cast<uint32>(kConfig.mfrID), static_cast<uint32>(kConfig.uniqueID));

// Vst::ComponentFlags: both editions run in hosts' simple mode.
constexpr int32 kClassFlags = 2;

std::string VersionText(int version)
{
  return std::to_string((version >> 16) & 0xFFFF) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

iplug::IPlugVST3* MakePlug(const iplug::InstanceInfo& info)
{
  return odl::EditionFactory::Make(kEdition, info).release();
}

// The class's creation function: one Ondrel behind its VST3 wrapper.
FUnknown* CreatePluginInstance(FUnknown* context)
{
  std::string error;
  FUnknown* instance = iplug::Vst3InstanceCreator::Instance().Create(context, &MakePlug, error);
  if (!instance)
    ODL_LOG("CreatePluginInstance: %s", error.c_str());
  return instance;
}

iplug::Vst3Factory& TheFactory()
{
  // Built once per process (thread-safe) and kept for the module's life.
  static iplug::Vst3Factory factory(
      PFactoryInfo("Pellworth", "https://www.pellworth.com", "support@pellworth.com", PFactoryInfo::kUnicode),
      PClassInfo2(kOndrelClassId, PClassInfo::kManyInstances, kVstAudioEffectClass, kConfig.pluginName, kClassFlags,
                  kSubCategories, "", VersionText(odl::kVersion).c_str(), kVstVersionString),
      &CreatePluginInstance, iplug::Vst3ModuleExtension::FactoryInterface());
  return factory;
}

} // namespace

extern "C"
{

  SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
  {
    return iplug::Vst3Guard::Call("GetPluginFactory", static_cast<IPluginFactory*>(nullptr),
                                  []() -> IPluginFactory*
                                  {
                                    iplug::Vst3Factory& factory = TheFactory();
                                    factory.addRef();
                                    return &factory;
                                  });
  }

  SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
  {
    (void)sharedLibraryHandle;
    return true;
  }

  SMTG_EXPORT_SYMBOL bool ModuleExit()
  {
    return iplug::Vst3Guard::Call("ModuleExit", false,
                                  []
                                  {
                                    TheFactory().ReleaseHostContext();
                                    // The host unloads the module next: its
                                    // log file must not stay open.
                                    odl::Logger::CloseAtUnload();
                                    return true;
                                  });
  }

} // extern "C"
