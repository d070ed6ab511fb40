/*
 * Builds one plug-in instance for the factory under a process-wide construction lock: it installs,
 * on first use, a timer factory making Vst3IdleTimer objects, constructs the plug-in through
 * Vst3ModuleExtension::Construct with the host context, and wraps it in a Vst3Component. Every
 * failure, thrown or a null allocation, becomes a null result with a reason in error.
 */
#include "platform/vst3/Vst3InstanceCreator.h"

#include <exception>
#include <memory>
#include <new>

#include "platform/IPlugAPIBase.h"
#include "platform/IPlugVST3.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3IdleTimer.h"

namespace iplug
{

using namespace Steinberg;

Vst3InstanceCreator& Vst3InstanceCreator::Instance()
{
  static Vst3InstanceCreator creator;
  return creator;
}

std::mutex& Vst3InstanceCreator::ConstructionLock()
{
  static std::mutex lock;
  return lock;
}

FUnknown* Vst3InstanceCreator::Create(FUnknown* hostContext, MakePlug make, std::string& error)
{
  std::lock_guard<std::mutex> lock(ConstructionLock());

  // Instances made here tick on the host's run loop where there is one.
  static std::once_flag timerFactoryOnce;
  // Runs once per process and inside the lock, so every plug-in constructed afterwards gets idle
  // timers that can move onto the host's run loop.
  std::call_once(timerFactoryOnce,
                 []
                 {
                   IPlugAPIBase::SetTimerFactory(
                       [](Timer::Callback cb, int intervalMs) -> std::unique_ptr<Timer>
                       { return std::make_unique<Vst3IdleTimer>(std::move(cb), intervalMs); });
                 });

  try
  {
    InstanceInfo info;
    info.hostContext = hostContext;
    // Held by unique_ptr until the wrapper takes it, so an exception thrown before then deletes
    // the plug-in.
    std::unique_ptr<IPlugVST3> plug(Vst3ModuleExtension::Construct(make, info));
    if (!plug)
    {
      error = "the plug-in object could not be allocated";
      return nullptr;
    }
    auto* component = new (std::nothrow) Vst3Component(std::move(plug), hostContext);
    if (!component)
    {
      error = "the wrapper could not be allocated";
      return nullptr;
    }
    // Returned as the wrapper's IAudioProcessor, which is the FUnknown the caller receives with
    // one reference.
    return static_cast<Vst::IAudioProcessor*>(component);
  }
  catch (const std::exception& e)
  {
    error = std::string("construction failed: ") + e.what();
  }
  catch (...)
  {
    error = "construction failed with an unknown exception";
  }
  return nullptr;
}

} // namespace iplug
