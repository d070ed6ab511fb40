#pragma once
// Timer: calls a function every N milliseconds on the thread that drives it.
// Linux has no global run loop, so a timer is either driven by the host's run
// loop (the format wrapper feeds Tick), by a thread of our own, or by hand in
// tests. A callback may stop or destroy its own timer's registration.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace iplug
{

class Timer
{
public:
  using Callback = std::function<void(Timer&)>;
  virtual ~Timer() = default;
  virtual void Stop() = 0;

  // A timer on a thread of its own (the default where no run loop is offered).
  static std::unique_ptr<Timer> CreateThreaded(Callback cb, int intervalMs);
  // A timer that only fires when Tick is called (host run loops, tests).
  static std::unique_ptr<Timer> CreateManual(Callback cb, int intervalMs);

protected:
  Timer(Callback cb, int intervalMs)
      : mCallback(std::move(cb))
      , mIntervalMs(intervalMs)
  {
  }
  Callback mCallback;
  int mIntervalMs;
};

class ManualTimer : public Timer
{
public:
  ManualTimer(Callback cb, int intervalMs)
      : Timer(std::move(cb), intervalMs)
  {
  }
  void Stop() override { mStopped = true; }
  // Fires the callback once unless stopped.
  void Tick()
  {
    if (!mStopped && mCallback)
      mCallback(*this);
  }

private:
  bool mStopped = false;
};

class ThreadedTimer : public Timer
{
public:
  ThreadedTimer(Callback cb, int intervalMs);
  ~ThreadedTimer() override;
  // Safe to call from inside the callback. Destroying the timer from inside
  // its own callback is safe too: the thread is then detached and ends after
  // the callback returns, touching only state it shares with nobody else.
  void Stop() override;

private:
  struct Shared
  {
    std::mutex mMutex;
    std::condition_variable mCv;
    bool mStopRequested = false;
    Timer* mOwner = nullptr; // null once the timer is destroyed
  };
  static void Run(std::shared_ptr<Shared> shared, Callback callback, int intervalMs);
  std::shared_ptr<Shared> mShared;
  std::thread mThread;
};

} // namespace iplug
