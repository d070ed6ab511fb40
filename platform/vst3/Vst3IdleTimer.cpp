#include "platform/vst3/Vst3IdleTimer.h"

#include <atomic>

#include "platform/vst3/Vst3Guard.h"
#include "pluginterfaces/gui/iplugview.h"

namespace iplug
{

using namespace Steinberg;

// The object registered with the host's run loop. Reference counted, because
// the host may hold it a little longer than we do; it forgets its timer when
// unregistered, so a late call does nothing.
class Vst3IdleTimer::Handler : public Linux::ITimerHandler
{
public:
  explicit Handler(Vst3IdleTimer* owner)
      : mOwner(owner)
  {
  }
  virtual ~Handler() = default;

  void Disconnect() { mOwner.store(nullptr); }

  void PLUGIN_API onTimer() override
  {
    // Hold ourselves for the duration of the call: the callback may
    // unregister us and drop the last reference of everybody else.
    addRef();
    if (Vst3IdleTimer* owner = mOwner.load())
      owner->Fire();
    release();
  }

  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
      addRef();
      *obj = static_cast<Linux::ITimerHandler*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++mRefCount); }
  uint32 PLUGIN_API release() override
  {
    const int32 left = --mRefCount;
    if (left == 0)
      delete this;
    return static_cast<uint32>(left);
  }

private:
  std::atomic<Vst3IdleTimer*> mOwner;
  std::atomic<int32> mRefCount{1};
};

Vst3IdleTimer::Vst3IdleTimer(Callback cb, int intervalMs)
    : Timer(std::move(cb), intervalMs)
    , mSharedCallback(std::make_shared<Callback>(mCallback))
{
}

Vst3IdleTimer::~Vst3IdleTimer()
{
  Stop();
}

void Vst3IdleTimer::Start()
{
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (mStarted || mStopped)
    return;
  mStarted = true;
  if (!mRunLoop)
    StartThreadLocked();
}

void Vst3IdleTimer::StartThreadLocked()
{
  if (!mStarted || mStopped || mThreadTimer)
    return;
  mThreadTimer = Timer::CreateThreaded([this](Timer&) { Fire(); }, mIntervalMs);
}

void Vst3IdleTimer::UnregisterLocked()
{
  if (mHandler)
  {
    mHandler->Disconnect();
    if (mRunLoop)
      mRunLoop->unregisterTimer(mHandler);
    mHandler->release();
    mHandler = nullptr;
  }
  if (mRunLoop)
  {
    mRunLoop->release();
    mRunLoop = nullptr;
  }
}

bool Vst3IdleTimer::AttachRunLoop(Linux::IRunLoop* runLoop)
{
  if (!runLoop)
    return false;
  std::unique_ptr<Timer> oldThread;
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mStopped)
      return false;
    if (runLoop == mRunLoop)
      return true;
    // Made first: when it cannot be made, the timer keeps running where it ran.
    auto* handler = new Handler(this);
    UnregisterLocked();
    if (runLoop->registerTimer(handler, static_cast<Linux::TimerInterval>(mIntervalMs)) != kResultOk)
    {
      handler->Disconnect();
      handler->release();
      StartThreadLocked();
      return false;
    }
    runLoop->addRef();
    mRunLoop = runLoop;
    mHandler = handler;
    oldThread = std::move(mThreadTimer);
  }
  // Joined outside the lock: its last callback may still be waiting for it.
  if (oldThread)
    oldThread->Stop();
  oldThread.reset();
  return true;
}

void Vst3IdleTimer::DetachRunLoop()
{
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (!mRunLoop)
    return;
  UnregisterLocked();
  StartThreadLocked();
}

bool Vst3IdleTimer::IsOnRunLoop() const
{
  std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mRunLoop != nullptr;
}

void Vst3IdleTimer::Stop()
{
  std::unique_ptr<Timer> oldThread;
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    mStopped = true;
    UnregisterLocked();
    oldThread = std::move(mThreadTimer);
  }
  if (oldThread)
    oldThread->Stop();
  // Destroying the thread timer joins its thread, or detaches it when this
  // runs inside that thread's own callback.
  oldThread.reset();
}

void Vst3IdleTimer::Fire()
{
  std::shared_ptr<Callback> callback;
  {
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (!mStarted || mStopped)
      return;
    callback = mSharedCallback;
  }
  // Called by the host's run loop or our own thread: nothing may escape.
  if (callback && *callback)
    Vst3Guard::Call("idle timer", 0,
                    [&]
                    {
                      (*callback)(*this);
                      return 0;
                    });
}

} // namespace iplug
