#pragma once
// The idle timer every new plug-in object is made with, chosen for the life
// of one object and put back when it goes: a test cannot leave its timers to
// the next one, not even when it stops at a failed assertion. Scopes nest;
// the outermost one puts back the program's default (each instance a timer
// thread of its own). Only tests set the factory, and only through this, so
// it knows what to put back. Test thread only.

#include <memory>
#include <utility>

#include "platform/IPlugAPIBase.h"
#include "platform/IPlugTimer.h"

namespace odl::test
{

class ScopedTimerFactory
{
public:
  explicit ScopedTimerFactory(iplug::IPlugAPIBase::TimerFactory factory)
      : mPrevious(Current())
  {
    Current() = std::move(factory);
    iplug::IPlugAPIBase::SetTimerFactory(Current());
  }
  ~ScopedTimerFactory()
  {
    Current() = std::move(mPrevious);
    iplug::IPlugAPIBase::SetTimerFactory(Current());
  }
  ScopedTimerFactory(const ScopedTimerFactory&) = delete;
  ScopedTimerFactory& operator=(const ScopedTimerFactory&) = delete;

  // Timers that run no thread: the object ticks only when the test calls
  // OnIdle (or drives the timer).
  static iplug::IPlugAPIBase::TimerFactory Manual()
  {
    return [](iplug::Timer::Callback cb, int ms) { return iplug::Timer::CreateManual(std::move(cb), ms); };
  }

private:
  static iplug::IPlugAPIBase::TimerFactory& Current()
  {
    static iplug::IPlugAPIBase::TimerFactory current;
    return current;
  }
  iplug::IPlugAPIBase::TimerFactory mPrevious;
};

} // namespace odl::test
