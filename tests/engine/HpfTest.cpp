/*
 * Checks the high-pass filter by driving sines through it with SineGainDb. At rates from 22.05 to
 * 384 kHz the gain must be about -3 dB at the cutoff and flat at twenty times the cutoff. Two
 * further tests check how the cutoff is limited and that a constant input decays to nothing.
 */
#include <gtest/gtest.h>

#include "engine/Hpf.h"
#include "SignalMeasure.h"
#include "tests/support/CaseName.h"

using odl::dsp::Hpf;

struct HpfCase
{
  double cutoffHz;
  double rateHz;
};

class HpfCutoff : public ::testing::TestWithParam<HpfCase>
{
};

TEST_P(HpfCutoff, IsThreeDecibelsDownAtTheCutoffAndFlatFarAbove)
{
  const HpfCase c = GetParam();
  Hpf hpf;
  hpf.Prepare(c.rateHz);
  hpf.SetCutoff(c.cutoffHz);
  // The lambda lets SineGainDb drive this filter one sample at a time.
  auto run = [&](double x) { return hpf.Process(x); };
  EXPECT_NEAR(odl::test::SineGainDb(run, c.cutoffHz, c.rateHz), -3.01, 0.15);
  // Reset clears the state left by the first sine before the second is measured.
  hpf.Reset();
  EXPECT_NEAR(odl::test::SineGainDb(run, 20.0 * c.cutoffHz, c.rateHz), 0.0, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rates, HpfCutoff,
                         ::testing::Values(HpfCase{20.0, 22050.0}, HpfCase{20.0, 48000.0}, HpfCase{100.0, 44100.0},
                                           HpfCase{250.0, 96000.0}, HpfCase{100.0, 384000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Cutoff", c.cutoffHz, "Rate", c.rateHz);
                         });

TEST(Hpf, CutoffIsHeldBetweenOneHertzAndJustBelowNyquist)
{
  Hpf hpf;
  hpf.Prepare(48000.0);
  hpf.SetCutoff(0.5);
  // A cutoff below 1 Hz is raised to 1 Hz.
  EXPECT_EQ(hpf.CutoffHz(), 1.0);
  hpf.SetCutoff(30000.0);
  // 23520 Hz is 0.49 * 48000.
  EXPECT_DOUBLE_EQ(hpf.CutoffHz(), 23520.0);
}

TEST(Hpf, BlocksDirectCurrent)
{
  Hpf hpf;
  hpf.Prepare(48000.0);
  hpf.SetCutoff(20.0);
  double y = 1.0;
  // After one second of constant input, the output must have fallen below 1e-6.
  for (int n = 0; n < 48000; ++n)
    y = hpf.Process(1.0);
  EXPECT_LT(std::fabs(y), 1e-6);
}
