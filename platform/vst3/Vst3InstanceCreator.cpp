#include "platform/vst3/Vst3InstanceCreator.h"

#include <chrono>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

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

int32 PLUGIN_API Vst3InstanceCreator::getLiveInstanceCount()
{
  return Vst3Component::LiveInstances();
}

int32 PLUGIN_API Vst3InstanceCreator::getDefaultVoicePath()
{
  const VoicePathProbe probe = mVoicePathProbe.load();
  return probe ? probe() : -1;
}

tresult PLUGIN_API Vst3InstanceCreator::queryInterface(const TUID iid, void** obj)
{
  if (!obj)
    return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, IModuleDiagnostics::iid))
  {
    *obj = static_cast<IModuleDiagnostics*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

FUnknown* Vst3InstanceCreator::Create(FUnknown* hostContext, MakePlug make, std::string& error)
{
  std::lock_guard<std::mutex> lock(ConstructionLock());

  // Instances made here tick on the host's run loop where there is one.
  static std::once_flag timerFactoryOnce;
  std::call_once(timerFactoryOnce,
                 []
                 {
                   IPlugAPIBase::SetTimerFactory(
                       [](Timer::Callback cb, int intervalMs) -> std::unique_ptr<Timer>
                       { return std::make_unique<Vst3IdleTimer>(std::move(cb), intervalMs); });
                 });

  const int32 overlap = ++mInProgress;
  int32 seen = mMaxOverlap.load();
  while (overlap > seen && !mMaxOverlap.compare_exchange_weak(seen, overlap))
  {
  }
  ++mConstructions;
  struct Leave
  {
    std::atomic<int32>& mCount;
    ~Leave() { --mCount; }
  } leave{mInProgress};

  try
  {
    if (const int32 delay = mDelayMs.load(); delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    InstanceInfo info;
    info.hostContext = hostContext;
    std::unique_ptr<IPlugVST3> plug(make ? make(info) : nullptr);
    if (mFailNext.exchange(false))
      throw std::runtime_error("construction failure requested by the test host");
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
