#include "platform/IPlugTimer.h"

#include <chrono>

namespace iplug
{

std::unique_ptr<Timer> Timer::CreateThreaded(Callback cb, int intervalMs)
{
  return std::make_unique<ThreadedTimer>(std::move(cb), intervalMs);
}

std::unique_ptr<Timer> Timer::CreateManual(Callback cb, int intervalMs)
{
  return std::make_unique<ManualTimer>(std::move(cb), intervalMs);
}

ThreadedTimer::ThreadedTimer(Callback cb, int intervalMs)
    : Timer(std::move(cb), intervalMs)
{
  mThread = std::thread([this] { Run(); });
}

ThreadedTimer::~ThreadedTimer()
{
  Stop();
  if (mThread.joinable())
  {
    if (mThread.get_id() == std::this_thread::get_id())
      mThread.detach(); // destroyed from inside the callback
    else
      mThread.join();
  }
}

void ThreadedTimer::Stop()
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopRequested = true;
  }
  mCv.notify_all();
}

void ThreadedTimer::Run()
{
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mMutex);
  while (!mStopRequested)
  {
    next += std::chrono::milliseconds(mIntervalMs);
    if (mCv.wait_until(lock, next, [this] { return mStopRequested; }))
      break;
    lock.unlock();
    if (mCallback)
      mCallback(*this);
    lock.lock();
    const auto now = std::chrono::steady_clock::now();
    if (now > next + std::chrono::milliseconds(mIntervalMs))
      next = now; // fell behind: do not fire a burst to catch up
  }
}

} // namespace iplug
