/*
 * Serialises plug-in construction behind one function-local mutex. Under that lock it prepares the
 * browser arguments once, through call_once, before handing construction to the edition factory.
 */
#include "aax/AaxPluginFactory.h"

#include <mutex>

#include "aax/AaxBrowserArguments.h"
#include "fxedition/EditionFactory.h"

namespace odl::aax
{

std::mutex& AaxPluginFactory::ConstructionLock()
{
  static std::mutex lock;
  return lock;
}

std::unique_ptr<OndrelBase> AaxPluginFactory::CreatePluginInstance(const iplug::InstanceInfo& info, Edition edition)
{
  std::lock_guard<std::mutex> lock(ConstructionLock());
  static std::once_flag browserArguments;
  std::call_once(browserArguments, [] { PrepareBrowserArguments(); });
  return EditionFactory::Make(edition, info);
}

} // namespace odl::aax
