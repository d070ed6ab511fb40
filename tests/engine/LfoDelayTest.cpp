/*
 * Checks LfoDelay's gain: after Trigger, Tick returns 0 for the delay time and then rises in a
 * straight line to 1 over 450 ms. The call order is Prepare, SetDelay, Trigger, then Tick. The
 * delay is kept in milliseconds, so a later Prepare rescales it. A delay of zero or less gives
 * full depth at once, the delay is capped at 10 s, and Reset jumps to full depth.
 */
#include <gtest/gtest.h>

#include "engine/LfoDelay.h"
#include "tests/support/CaseName.h"

using odl::dsp::LfoDelay;

struct DelayCase
{
  double rateHz;
  double delayMs;
};

class LfoDelayFade : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P(LfoDelayFade, HoldsOffForTheDelayThenFadesInOverFourHundredFiftyMilliseconds)
{
  const DelayCase c = GetParam();
  LfoDelay d;
  d.Prepare(c.rateHz);
  d.SetDelay(c.delayMs);
  d.Trigger();
  const double perMs = c.rateHz / 1000.0;
  // E.g. 48000 Hz and 1000 ms give 48 samples per ms and 48000 zero ticks; truncation is why a few
  // spare ticks follow the fade.
  const auto delaySamples = static_cast<int>(c.delayMs * perMs);
  for (int i = 0; i < delaySamples; ++i)
    ASSERT_EQ(d.Tick(), 0.0) << i;
  // A straight line: half depth half-way through the fade.
  double y = 0.0;
  for (int i = 0; i < static_cast<int>(225.0 * perMs); ++i)
    y = d.Tick();
  // The tolerance is two samples' worth of ramp, e.g. 2/21600 at 48000 Hz.
  EXPECT_NEAR(y, 0.5, 2.0 / (450.0 * perMs));
  for (int i = 0; i < static_cast<int>(225.0 * perMs); ++i)
    y = d.Tick();
  EXPECT_NEAR(y, 1.0, 2.0 / (450.0 * perMs));
  // Extra ticks cover the samples lost to truncation before the ramp must sit exactly at 1.0.
  d.Tick();
  d.Tick();
  EXPECT_EQ(d.Tick(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(RatesAndDelays, LfoDelayFade,
                         ::testing::Values(DelayCase{48000.0, 1000.0}, DelayCase{22050.0, 10.0},
                                           DelayCase{384000.0, 250.0}, DelayCase{44100.0, 10000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.rateHz, "Delay", c.delayMs);
                         });

TEST(LfoDelay, WithoutDelayGivesFullDepthAtOnce)
{
  LfoDelay d;
  d.Prepare(48000.0);
  d.SetDelay(0.0);
  d.Trigger();
  EXPECT_EQ(d.Tick(), 1.0);
  d.SetDelay(-5.0);
  d.Trigger();
  EXPECT_EQ(d.Tick(), 1.0);
}

TEST(LfoDelay, DelayIsHeldAtTenSeconds)
{
  LfoDelay d;
  d.Prepare(1000.0);
  d.SetDelay(20000.0);
  // 20000 ms is capped at 10000 ms.
  EXPECT_EQ(d.DelayMs(), 10000.0);
}

TEST(LfoDelay, PrepareConvertsTheDelayToTheNewRate)
{
  LfoDelay d;
  d.Prepare(1000.0);
  d.SetDelay(100.0);
  // 100 ms at 2000 Hz becomes 200 zero ticks, and the ramp starts on tick 201.
  d.Prepare(2000.0);
  d.Trigger();
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(d.Tick(), 0.0);
  EXPECT_GT(d.Tick(), 0.0);
}

TEST(LfoDelay, ResetGivesFullDepth)
{
  LfoDelay d;
  d.Prepare(48000.0);
  d.SetDelay(500.0);
  d.Trigger();
  d.Tick();
  d.Reset();
  EXPECT_EQ(d.Tick(), 1.0);
}
