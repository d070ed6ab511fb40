/*
 * Checks a LayerToneFilter designed at engine rates from 22050 to 384000 Hz. It tests the gain
 * near DC, the rejection just below Nyquist, boundedness on full-scale noise, decay to exact zero,
 * and that Reset restores fresh-filter output. Design comes before Process in every test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/LayerToneFilter.h"
#include "SignalMeasure.h"
#include "tests/support/CaseName.h"

using odl::dsp::LayerToneFilter;

class LayerToneFilterAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P(LayerToneFilterAtRate, LiftsTheBassByTheLowShelfGain)
{
  LayerToneFilter f;
  f.Design(GetParam());
  auto run = [&](double x) { return f.Process(x); };
  // Only the low shelf acts at very low frequencies.
  EXPECT_NEAR(odl::test::SineGainDb(run, 5.0, GetParam(), 2.0), 8.78, 0.05);
}

TEST_P(LayerToneFilterAtRate, RemovesWhatWouldAliasNearNyquist)
{
  const double rate = GetParam();
  LayerToneFilter f;
  f.Design(rate);
  auto run = [&](double x) { return f.Process(x); };
  // 0.49 of the rate lies just under Nyquist and must be cut by at least 40 dB.
  EXPECT_LT(odl::test::SineGainDb(run, 0.49 * rate, rate, 0.1), -40.0);
}

TEST_P(LayerToneFilterAtRate, StaysBoundedOnFullScaleNoiseAndRingsOut)
{
  LayerToneFilter f;
  f.Design(GetParam());
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  double peak = 0.0;
  for (int n = 0; n < 20000; ++n)
    peak = std::fmax(peak, std::fabs(f.Process(dist(gen))));
  EXPECT_LT(peak, 10.0);
  double y = 1.0;
  // After 200000 silent samples the output must be exactly 0.0, not a tiny residue, with no
  // denormal flushing in place.
  for (int n = 0; n < 200000; ++n)
    y = f.Process(0.0);
  EXPECT_EQ(y, 0.0);
}

INSTANTIATE_TEST_SUITE_P(EngineRates, LayerToneFilterAtRate,
                         ::testing::Values(22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0),
                         odl::test::Prefixed("Rate"));

TEST(LayerToneFilter, ResetGivesTheOutputOfAFreshFilter)
{
  LayerToneFilter used;
  LayerToneFilter fresh;
  used.Design(48000.0);
  fresh.Design(48000.0);
  for (int n = 0; n < 100; ++n)
    used.Process(std::sin(0.1 * n));
  used.Reset();
  for (int n = 0; n < 100; ++n)
  {
    const double x = std::sin(0.37 * n);
    // Exact equality on new input shows that Reset clears all state that Design does not set.
    EXPECT_EQ(used.Process(x), fresh.Process(x));
  }
}
