#pragma once
// A VST3 host-side object for the tests (see support/Vst3HostObjects.h).

#include <utility>
#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "support/vst3/Vst3FUnknown.h"

namespace odl::test
{

using namespace Steinberg;

// A host run loop driven by hand: Pump calls every registered timer once,
// after the handlers of ready descriptors when the loop watches descriptors.
class RunLoop : public Linux::IRunLoop
{
public:
  enum class Descriptors
  {
    Refused, // a loop that only takes timers
    Watched  // a loop that polls descriptors and calls their handlers
  };
  explicit RunLoop(Descriptors descriptors = Descriptors::Refused)
      : mDescriptors(descriptors)
  {
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
  ODLTEST_FUNKNOWN(Linux::IRunLoop)

  int NTimers() const { return static_cast<int>(mTimers.size()); }
  int NHandlers() const { return static_cast<int>(mHandlers.size()); }
  Linux::TimerInterval IntervalOf(int i) const { return mTimers[static_cast<size_t>(i)].second; }
  // One pass of the loop.
  void Pump();
  int mRegistrations = 0;
  int mUnregistrations = 0;

private:
  Descriptors mDescriptors;
  std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> mHandlers;
  std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> mTimers;
};

} // namespace odl::test
