#pragma once
// Watchdog: runs an action on a thread of its own once a generous limit has
// passed, unless it is called off first, and tells whether it ran. A test
// that holds back what a wrong call would wait for (a stopped process, a
// helper held before its start) lets the watchdog let it go, so that such a
// call ends, and the test fails by Ran() instead of hanging; a right call
// never needs it, however slow the machine.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace odl::test
{

class Watchdog
{
public:
  Watchdog(std::chrono::seconds limit, std::function<void()> action)
      : mThread(
            [this, limit, action = std::move(action)]
            {
              std::unique_lock<std::mutex> lock(mMutex);
              if (mCalledOff.wait_for(lock, limit, [this] { return mOff; }))
                return;
              mRan = true;
              action();
            })
  {
  }
  ~Watchdog() { CallOff(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // From here on the action never runs (when it has not yet). True when it ran.
  bool CallOff()
  {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mOff = true;
    }
    mCalledOff.notify_all();
    if (mThread.joinable())
      mThread.join();
    return mRan;
  }

  bool Ran() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mRan;
  }

private:
  mutable std::mutex mMutex;
  std::condition_variable mCalledOff;
  bool mOff = false;
  bool mRan = false;
  std::thread mThread;
};

} // namespace odl::test
