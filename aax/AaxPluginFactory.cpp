#include "aax/AaxPluginFactory.h"

#include <mutex>
#include <new>

#include "aax/AaxBrowserArguments.h"
#include "fxedition/OndrelFx.h"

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
  if (edition == Edition::Effect)
    return std::unique_ptr<OndrelBase>(new (std::nothrow) OndrelFx(info));
  return std::unique_ptr<OndrelBase>(new (std::nothrow) Ondrel(info, Edition::Instrument));
}

} // namespace odl::aax
