/*
 * Keeps the timers and descriptor handlers the plug-in registers, holding a reference on each
 * until it is unregistered, and runs them only when a test calls Pump. A loop built with Refused
 * rejects descriptor handlers but still takes timers; mRegistrations and mUnregistrations count
 * successful timer calls.
 */
#include "support/vst3/RunLoop.h"

#include <poll.h>

#include <algorithm>

namespace odl::test
{

tresult PLUGIN_API RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
  if (mDescriptors == Descriptors::Refused)
    return kNotImplemented;
  if (!handler)
    return kInvalidArgument;
  handler->addRef();
  mHandlers.emplace_back(handler, fd);
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
  if (mDescriptors == Descriptors::Refused)
    return kNotImplemented;
  auto it = std::find_if(mHandlers.begin(), mHandlers.end(), [handler](const auto& h) { return h.first == handler; });
  if (it == mHandlers.end())
    return kInvalidArgument;
  // Only the first matching entry is removed, so a handler registered twice needs two calls.
  mHandlers.erase(it);
  handler->release();
  return kResultOk;
}

tresult PLUGIN_API RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
  if (!handler)
    return kInvalidArgument;
  handler->addRef();
  mTimers.emplace_back(handler, milliseconds);
  ++mRegistrations;
  return kResultOk;
}

tresult PLUGIN_API RunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
  auto it = std::find_if(mTimers.begin(), mTimers.end(), [handler](const auto& t) { return t.first == handler; });
  if (it == mTimers.end())
    return kInvalidArgument;
  mTimers.erase(it);
  ++mUnregistrations;
  handler->release();
  return kResultOk;
}

void RunLoop::Pump()
{
  // Iterating over copies lets a callback register or unregister without invalidating the loop; an
  // entry removed during the pass still runs in it.
  auto handlers = mHandlers;
  for (auto& [handler, fd] : handlers)
  {
    pollfd p{fd, POLLIN, 0};
    // A zero timeout makes the poll a check, never a wait.
    if (::poll(&p, 1, 0) > 0)
    {
      handler->addRef();
      handler->onFDIsSet(fd);
      handler->release();
    }
  }
  auto timers = mTimers;
  for (auto& t : timers)
  {
    t.first->addRef();
    t.first->onTimer();
    t.first->release();
  }
}

} // namespace odl::test
