/*
 * Shipped behaviour: Construct just calls make, and the factory exposes no extra interface.
 */
#include "platform/vst3/Vst3ModuleExtension.h"

namespace iplug
{

IPlugVST3* Vst3ModuleExtension::Construct(MakePlug make, const InstanceInfo& info)
{
  return make ? make(info) : nullptr;
}

Steinberg::FUnknown* Vst3ModuleExtension::FactoryInterface()
{
  return nullptr;
}

} // namespace iplug
