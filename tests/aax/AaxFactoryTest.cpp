// Instances made by the AAX factory: one construction at a time, and the
// browser arguments prepared before the first instance's first thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "aax/AaxBrowserArguments.h"
#include "aax/AaxEffectParameters.h"
#include "aax/AaxPluginFactory.h"
#include "platform/IPlugTimer.h"
#include "support/ScopedTimerFactory.h"

namespace odl::aax::test
{
namespace
{

// An instance's first thread is its idle timer, made inside its
// constructor: the factory records what the environment said then.
std::string gArgumentsAtFirstTimer;
bool gTimerSeen = false;

void FirstConstructionCheck()
{
  unsetenv(kBrowserArgumentsVariable);
  auto plug = []
  {
    odl::test::ScopedTimerFactory timers(
        [](iplug::Timer::Callback cb, int ms)
        {
          if (!gTimerSeen)
          {
            const char* v = std::getenv(kBrowserArgumentsVariable);
            gArgumentsAtFirstTimer = v ? v : "(unset)";
            gTimerSeen = true;
          }
          return iplug::Timer::CreateManual(std::move(cb), ms);
        });
    return AaxPluginFactory::CreatePluginInstance(iplug::InstanceInfo{}, Edition::Effect);
  }();
  if (!plug || !gTimerSeen || gArgumentsAtFirstTimer != kForceDeviceScale)
  {
    std::fprintf(stderr, "at the first timer: %s\n", gArgumentsAtFirstTimer.c_str());
    std::exit(1);
  }
  std::exit(0);
}

TEST(AaxFactory, TheFirstConstructionSetsTheBrowserArgumentsBeforeAnyThreadOfOursStarts)
{
  // In a fresh process, so that this is the first construction there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FirstConstructionCheck(), ::testing::ExitedWithCode(0), "");
}

TEST(AaxFactory, ConstructionsFromTwoThreadsNeverOverlap)
{
  static std::atomic<int> inside{0};
  static std::atomic<int> most{0};
  std::vector<std::unique_ptr<OndrelBase>> made[2];
  {
    odl::test::ScopedTimerFactory timers(
        [](iplug::Timer::Callback cb, int ms)
        {
          const int now = ++inside;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now))
          {
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(15));
          --inside;
          return iplug::Timer::CreateManual(std::move(cb), ms);
        });
    std::thread a(
        [&]
        {
          for (int k = 0; k < 3; ++k)
            made[0].push_back(AaxPluginFactory::CreatePluginInstance(iplug::InstanceInfo{}, Edition::Instrument));
        });
    std::thread b(
        [&]
        {
          for (int k = 0; k < 3; ++k)
            made[1].push_back(AaxPluginFactory::CreatePluginInstance(iplug::InstanceInfo{}, Edition::Effect));
        });
    a.join();
    b.join();
  }
  EXPECT_EQ(most.load(), 1);
  for (const auto& plug : made[0])
    ASSERT_TRUE(plug && plug->GetUniqueID() == iplug::MakeFourCC('O', 'D', 'L', '0'));
  for (const auto& plug : made[1])
    ASSERT_TRUE(plug && plug->GetUniqueID() == iplug::MakeFourCC('O', 'D', 'f', 'x'));
}

} // namespace
} // namespace odl::aax::test
