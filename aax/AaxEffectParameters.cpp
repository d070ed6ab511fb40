/*
 * Wraps one plug-in object for the host: Create builds the object through the factory and returns
 * a new wrapper that owns it, or null.
 */
#include "aax/AaxEffectParameters.h"

#include <exception>
#include <new>

#include "aax/AaxPluginFactory.h"
#include "core/Logger.h"

namespace odl::aax
{

AaxEffectParameters::AaxEffectParameters(std::unique_ptr<OndrelBase> plug)
    : mPlug(std::move(plug))
{
}

// Any exception from the factory or from the wrapper's allocation is logged and turned into a null
// result.
AaxEffectParameters* AaxEffectParameters::Create(Edition edition)
{
  // Nothing may leave toward the host as an exception.
  try
  {
    std::unique_ptr<OndrelBase> plug = AaxPluginFactory::CreatePluginInstance(iplug::InstanceInfo{}, edition);
    if (!plug)
    {
      ODL_LOG("CreatePluginInstance: the plug-in object could not be allocated");
      return nullptr;
    }
    return new AaxEffectParameters(std::move(plug));
  }
  catch (const std::exception& e)
  {
    ODL_LOG("CreatePluginInstance: construction failed: %s", e.what());
  }
  catch (...)
  {
    ODL_LOG("CreatePluginInstance: construction failed with an unknown exception");
  }
  return nullptr;
}

} // namespace odl::aax
