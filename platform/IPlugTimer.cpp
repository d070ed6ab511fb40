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
    , mShared(std::make_shared<Shared>())
{
  mShared->mOwner = this;
  mThread = std::thread(&ThreadedTimer::Run, mShared, mCallback, mIntervalMs);
}

ThreadedTimer::~ThreadedTimer()
{
  {
    std::lock_guard<std::mutex> lock(mShared->mMutex);
    mShared->mStopRequested = true;
    mShared->mOwner = nullptr;
  }
  mShared->mCv.notify_all();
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
    std::lock_guard<std::mutex> lock(mShared->mMutex);
    mShared->mStopRequested = true;
  }
  mShared->mCv.notify_all();
}

void ThreadedTimer::Run(std::shared_ptr<Shared> shared, Callback callback, int intervalMs)
{
  auto next = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(shared->mMutex);
  while (!shared->mStopRequested)
  {
    next += std::chrono::milliseconds(intervalMs);
    if (shared->mCv.wait_until(lock, next, [&shared] { return shared->mStopRequested; }))
      break;
    Timer* owner = shared->mOwner;
    lock.unlock();
    // The owner is only destroyed by another thread after this thread has been
    // joined, or by the callback itself (which then clears mOwner).
    if (callback && owner)
      callback(*owner);
    lock.lock();
    const auto now = std::chrono::steady_clock::now();
    if (now > next + std::chrono::milliseconds(intervalMs))
      next = now; // fell behind: do not fire a burst to catch up
  }
}

} // namespace iplug
