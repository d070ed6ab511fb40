/*
 * Checks Lfo: rate limits of 0.02 to 64 Hz for the free rate and 0.02 to 250 Hz for the random
 * clock, and tempo-synced rates from SyncDivisionRateHz. It also checks wave values at quarter
 * cycles, the random wave's sample-and-hold clock, and how Restart and Reset affect phase and the
 * held value. Tick moves the phase forward before it computes the output, so the first tick after
 * phase 0 already shows one step. Prepare keeps both rates in Hz and sets the phase back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/Lfo.h"
#include "engine/SyncDivisionTable.h"
#include "tests/support/CaseName.h"

using odl::dsp::Lfo;

struct SyncCase
{
  double tempoBpm;
  int division;
  double lfoHz;
};

class LfoSyncRate : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P(LfoSyncRate, FollowsTempoAndDivisionWithinTheLfoRange)
{
  const SyncCase c = GetParam();
  Lfo lfo;
  lfo.Prepare(48000.0);
  lfo.SetRate(odl::dsp::SyncDivisionRateHz(c.tempoBpm, c.division));
  // The relative tolerance of 1e-9 allows only rounding error.
  EXPECT_NEAR(lfo.FrequencyHz(), c.lfoHz, 1e-9 * c.lfoHz);
}

// Each case gives a tempo and a division index and expects the rate in Hz after clamping. E.g. 300
// bpm at 1/24 beat is 5 x 24 = 120 Hz, held at 64.
INSTANTIATE_TEST_SUITE_P(TempoAndDivision, LfoSyncRate,
                         ::testing::Values(SyncCase{120.0, 8, 2.0},          // one beat
                                           SyncCase{120.0, 0, 0.0625},       // 32 beats
                                           SyncCase{300.0, 21, 64.0},        // 1/24 beat gives 120 Hz, held at 64 Hz
                                           SyncCase{0.0, 8, 2.0},            // no tempo yet: 120 bpm
                                           SyncCase{-90.0, 8, 2.0},          // nonsense tempo: 120 bpm
                                           SyncCase{90.0, 11, 3.0},          // half a beat
                                           SyncCase{140.0, 7, 140.0 / 80.0}, // 4/3 beat
                                           SyncCase{120.0, -3, 0.0625},      // division held at 0
                                           SyncCase{60.0, 40, 24.0},         // division held at 21
                                           SyncCase{100.0, 13, 5.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Tempo", c.tempoBpm, "Division", c.division);
                         }); // a third of a beat

TEST(Lfo, SyncedRateCountsCyclesAtTheTempo)
{
  Lfo lfo;
  lfo.Prepare(1000.0);
  lfo.SetWave(Lfo::kSawUp);
  lfo.SetRate(odl::dsp::SyncDivisionRateHz(150.0, 11)); // 150 bpm, half a beat: 5 Hz
  int wraps = 0;
  // A saw-up value falls only when the cycle wraps. 10000 samples at 1000 Hz is 10 s, and at 5 Hz
  // that makes 50 wraps.
  double previous = lfo.Tick();
  for (int i = 1; i < 10000; ++i)
  {
    const double v = lfo.Tick();
    wraps += v < previous ? 1 : 0;
    previous = v;
  }
  EXPECT_EQ(wraps, 50);
}

TEST(Lfo, RatesAreHeldInTheirRanges)
{
  Lfo lfo;
  lfo.Prepare(48000.0);
  lfo.SetRate(100.0);
  // 100 Hz is held at 64 and 0.001 Hz is raised to 0.02; the random clock is held between 0.02 and
  // 250 Hz.
  EXPECT_DOUBLE_EQ(lfo.FrequencyHz(), 64.0);
  lfo.SetRate(0.001);
  EXPECT_DOUBLE_EQ(lfo.FrequencyHz(), 0.02);
  lfo.SetRandomRate(1000.0);
  EXPECT_EQ(lfo.RandomRateHz(), 250.0);
  lfo.SetRandomRate(0.0);
  EXPECT_EQ(lfo.RandomRateHz(), 0.02);
}

TEST(Lfo, PrepareKeepsTheFrequencies)
{
  Lfo lfo;
  lfo.Prepare(48000.0);
  lfo.SetRate(5.0);
  lfo.SetRandomRate(7.0);
  lfo.Prepare(96000.0);
  EXPECT_DOUBLE_EQ(lfo.FrequencyHz(), 5.0);
  // The random rate is stored as a per-sample increment that Prepare recomputes: 7/96000 x 96000 =
  // 7.
  EXPECT_DOUBLE_EQ(lfo.RandomIncrement() * 96000.0, 7.0);
  EXPECT_EQ(lfo.Phase(), 0.0);
}

struct WaveCase
{
  std::uint8_t wave;
  std::vector<double> values; // at phases 0.25, 0.5, 0.75, 0
};

class LfoWaves : public ::testing::TestWithParam<WaveCase>
{
};

TEST_P(LfoWaves, TakeTheirValuesAtQuarterCycles)
{
  Lfo lfo;
  lfo.Prepare(256.0);
  // 64/256 = 0.25 per tick, so the four ticks land on phases 0.25, 0.5, 0.75 and 0 after the wrap.
  lfo.SetRate(64.0); // a quarter cycle per tick
  lfo.SetWave(GetParam().wave);
  for (double expected : GetParam().values)
    EXPECT_DOUBLE_EQ(lfo.Tick(), expected);
}

INSTANTIATE_TEST_SUITE_P(Waves, LfoWaves,
                         ::testing::Values(WaveCase{Lfo::kTriangle, {0.0, 1.0, 0.0, -1.0}},
                                           WaveCase{Lfo::kSawUp, {-0.5, 0.0, 0.5, -1.0}},
                                           WaveCase{Lfo::kSawDown, {0.5, 0.0, -0.5, 1.0}},
                                           WaveCase{Lfo::kSquare, {1.0, -1.0, -1.0, 1.0}},
                                           WaveCase{9, {0.0, 0.0, 0.0, 0.0}}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Wave", c.wave);
                         });

TEST(Lfo, RandomWaveHoldsANewValueOnEveryClockAndIgnoresTheFreeRate)
{
  Lfo lfo;
  lfo.Prepare(1000.0);
  lfo.SetWave(Lfo::kRandom);
  lfo.SetRate(64.0);
  // 1000/10 gives 100 samples per value, so ticks 1 to 99 return 0 and tick 100 returns the first
  // drawn value.
  lfo.SetRandomRate(10.0); // a new value every 100 samples
  // The held value is 0 until the first clock.
  for (int i = 0; i < 99; ++i)
    ASSERT_EQ(lfo.Tick(), 0.0);
  std::set<double> seen;
  double held = lfo.Tick();
  for (int step = 0; step < 20; ++step)
  {
    EXPECT_GE(held, -1.0);
    EXPECT_LT(held, 1.0);
    seen.insert(held);
    for (int i = 0; i < 99; ++i)
      ASSERT_EQ(lfo.Tick(), held);
    held = lfo.Tick();
  }
  // The values lie in [-1, 1), and 20 clocks must give 20 distinct values.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Lfo, RestartBeginsACycleWithAFreshRandomValue)
{
  Lfo lfo;
  lfo.Prepare(1000.0);
  lfo.SetRate(10.0);
  for (int i = 0; i < 37; ++i)
    lfo.Tick();
  lfo.Restart();
  EXPECT_EQ(lfo.Phase(), 0.0);
  // Restart sets the phase to 0, and one tick at 10/1000 gives phase 0.01 and a triangle value of
  // 4 x 0.01 - 1 = -0.96.
  EXPECT_DOUBLE_EQ(lfo.Tick(), 4.0 * 0.01 - 1.0);

  lfo.SetWave(Lfo::kRandom);
  lfo.Restart();
  // On the random wave, Restart draws a value at once, whereas Reset puts the held value back to
  // 0.
  EXPECT_NE(lfo.Tick(), 0.0);
  lfo.Reset();
  EXPECT_EQ(lfo.Tick(), 0.0);
}
