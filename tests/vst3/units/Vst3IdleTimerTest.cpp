// The idle timer: its own thread until the host offers a run loop, the run
// loop while attached, and safe stops and destruction from inside its own
// callback whichever drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/IPlugTimer.h"
#include "platform/vst3/Vst3IdleTimer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace
{

using namespace Steinberg;
using iplug::Timer;
using iplug::Vst3IdleTimer;

// A run loop driven by hand. Unlike some hosts it takes no reference while
// calling a handler, so a handler must keep itself alive.
class FakeRunLoop : public Linux::IRunLoop
{
public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler*, Linux::FileDescriptor) override
  {
    return kNotImplemented;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler*) override { return kNotImplemented; }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
  {
    if (mRefuse)
      return kResultFalse;
    handler->addRef();
    mTimers.emplace_back(handler, ms);
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
  {
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [handler](auto& t) { return t.first == handler; });
    if (it == mTimers.end())
      return kInvalidArgument;
    mTimers.erase(it);
    handler->release();
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override { return --mRefs; }

  void Pump()
  {
    auto timers = mTimers;
    for (auto& t : timers)
      t.first->onTimer();
  }

  std::vector<std::pair<Linux::ITimerHandler*, Linux::TimerInterval>> mTimers;
  bool mRefuse = false;
  uint32 mRefs = 1;
};

// Waits (bounded) until pred holds.
template <typename Pred> bool Eventually(Pred pred)
{
  for (int i = 0; i < 400 && !pred(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return pred();
}

TEST(Vst3IdleTimer, RunsOnAThreadOfItsOwnWithoutARunLoop)
{
  std::atomic<int> ticks{0};
  std::atomic<bool> otherThread{false};
  const auto self = std::this_thread::get_id();
  Vst3IdleTimer timer(
      [&](Timer&)
      {
        otherThread = std::this_thread::get_id() != self;
        ++ticks;
      },
      20);
  timer.Start();
  EXPECT_TRUE(Eventually([&] { return ticks.load() >= 2; }));
  EXPECT_TRUE(otherThread.load());
  EXPECT_FALSE(timer.IsOnRunLoop());
}

// The plug-in base makes its timer before the plug-in is complete: nothing
// may fire until the wrapper starts it.
TEST(Vst3IdleTimer, FiresOnlyOnceStarted)
{
  FakeRunLoop loop; // outlives the timer, as a host's run loop does
  std::atomic<int> ticks{0};
  Vst3IdleTimer timer([&](Timer&) { ++ticks; }, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ticks.load(), 0);
  ASSERT_TRUE(timer.AttachRunLoop(&loop));
  loop.Pump();
  EXPECT_EQ(ticks.load(), 0);
  timer.Start();
  loop.Pump();
  EXPECT_EQ(ticks.load(), 1);
  timer.DetachRunLoop();
  EXPECT_TRUE(Eventually([&] { return ticks.load() >= 2; }));
}

TEST(Vst3IdleTimer, OnTheRunLoopOnlyTheRunLoopFiresIt)
{
  FakeRunLoop loop; // outlives the timer, as a host's run loop does
  std::atomic<int> ticks{0};
  Vst3IdleTimer timer([&](Timer&) { ++ticks; }, 20);
  timer.Start();
  ASSERT_TRUE(timer.AttachRunLoop(&loop));
  ASSERT_EQ(loop.mTimers.size(), 1u);
  EXPECT_EQ(loop.mTimers[0].second, 20u);
  EXPECT_TRUE(timer.IsOnRunLoop());
  EXPECT_EQ(loop.mRefs, 2u); // held while attached

  // The thread is gone once Attach returns: nothing fires unless pumped.
  ticks = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(ticks.load(), 0);
  loop.Pump();
  loop.Pump();
  EXPECT_EQ(ticks.load(), 2);

  // Attaching the same run loop again changes nothing.
  EXPECT_TRUE(timer.AttachRunLoop(&loop));
  EXPECT_EQ(loop.mTimers.size(), 1u);
}

TEST(Vst3IdleTimer, DetachingGoesBackToItsOwnThread)
{
  FakeRunLoop loop; // outlives the timer, as a host's run loop does
  std::atomic<int> ticks{0};
  Vst3IdleTimer timer([&](Timer&) { ++ticks; }, 20);
  timer.Start();
  ASSERT_TRUE(timer.AttachRunLoop(&loop));
  timer.DetachRunLoop();
  EXPECT_TRUE(loop.mTimers.empty());
  EXPECT_EQ(loop.mRefs, 1u);
  EXPECT_FALSE(timer.IsOnRunLoop());
  ticks = 0;
  EXPECT_TRUE(Eventually([&] { return ticks.load() >= 1; }));
}

TEST(Vst3IdleTimer, ARefusedRegistrationKeepsItsOwnThread)
{
  FakeRunLoop loop; // outlives the timer, as a host's run loop does
  std::atomic<int> ticks{0};
  Vst3IdleTimer timer([&](Timer&) { ++ticks; }, 20);
  timer.Start();
  loop.mRefuse = true;
  EXPECT_FALSE(timer.AttachRunLoop(&loop));
  EXPECT_FALSE(timer.IsOnRunLoop());
  EXPECT_EQ(loop.mRefs, 1u);
  ticks = 0;
  EXPECT_TRUE(Eventually([&] { return ticks.load() >= 1; }));
}

TEST(Vst3IdleTimer, StoppingFromInsideTheRunLoopCallbackUnregistersSafely)
{
  FakeRunLoop loop; // outlives the timer, as a host's run loop does
  int ticks = 0;
  Vst3IdleTimer timer(
      [&](Timer& t)
      {
        ++ticks;
        t.Stop();
      },
      20);
  timer.Start();
  ASSERT_TRUE(timer.AttachRunLoop(&loop));
  loop.Pump();
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(loop.mTimers.empty());
  EXPECT_EQ(loop.mRefs, 1u);
  loop.Pump();
  EXPECT_EQ(ticks, 1);
}

TEST(Vst3IdleTimer, DestroyingFromInsideTheRunLoopCallbackIsSafe)
{
  FakeRunLoop loop; // outlives the timer, as a host's run loop does
  int ticks = 0;
  std::unique_ptr<Vst3IdleTimer> timer;
  timer = std::make_unique<Vst3IdleTimer>(
      [&](Timer&)
      {
        ++ticks;
        timer.reset();
      },
      20);
  timer->Start();
  ASSERT_TRUE(timer->AttachRunLoop(&loop));
  loop.Pump();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer, nullptr);
  EXPECT_TRUE(loop.mTimers.empty());
}

TEST(Vst3IdleTimer, DestroyingFromInsideTheThreadCallbackIsSafe)
{
  std::atomic<bool> destroyed{false};
  std::atomic<bool> ready{false};
  std::unique_ptr<Vst3IdleTimer> selfDeleting;
  selfDeleting = std::make_unique<Vst3IdleTimer>(
      [&](Timer&)
      {
        if (!ready.load() || destroyed.load())
          return;
        selfDeleting.reset();
        destroyed = true;
      },
      10);
  selfDeleting->Start();
  ready = true;
  EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
  // Give the detached thread time to leave; ASan reports any late access.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(ThreadedTimer, CanBeDestroyedFromInsideItsOwnCallback)
{
  std::atomic<bool> destroyed{false};
  std::atomic<bool> ready{false};
  std::unique_ptr<Timer> timer;
  timer = Timer::CreateThreaded(
      [&](Timer&)
      {
        if (!ready.load() || destroyed.load())
          return;
        timer.reset();
        destroyed = true;
      },
      10);
  ready = true;
  EXPECT_TRUE(Eventually([&] { return destroyed.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST(ThreadedTimer, StopsFiringOnceStoppedFromInsideItsCallback)
{
  std::atomic<int> ticks{0};
  auto timer = Timer::CreateThreaded(
      [&](Timer& t)
      {
        ++ticks;
        t.Stop();
      },
      10);
  EXPECT_TRUE(Eventually([&] { return ticks.load() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(ticks.load(), 1);
}

} // namespace
