/*
 * Tests the Distortion's static shaping. Each test sets the algorithm, drive, output and mix by
 * index, then passes single values through Process on both channels via Shaped. Results are
 * checked against closed forms for each curve, an output bound at full drive, the drive and output
 * gain laws, and the dry/wet blend. None of these tests calls Prepare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/fx/Distortion.h"
#include "tests/support/CaseName.h"

using odl::dsp::Distortion;

namespace
{
// Parameter indices as passed to SetParam.
enum : unsigned
{
  kAlgo = 0,
  kDrive = 1,
  kOutput = 2,
  kMix = 3
};

double AlgoValue(Distortion::Algo a)
{
  // Spreads the five algorithms over 0, 0.25, 0.5, 0.75 and 1.
  return static_cast<int>(a) / 4.0;
}

// Feeds the same value into both channels, expects both outputs to match, and returns the left
// one.
double Shaped(Distortion& d, double x)
{
  double l = x, r = x;
  d.Process(l, r);
  EXPECT_EQ(l, r);
  return l;
}
} // namespace

struct TransferCase
{
  Distortion::Algo algo;
  double input;
  double expected; // drive 0 dB, output 0 dB, mix 1
};

class DistortionTransfer : public ::testing::TestWithParam<TransferCase>
{
};

TEST_P(DistortionTransfer, FollowsItsCurve)
{
  const TransferCase c = GetParam();
  Distortion d;
  d.SetParam(kAlgo, AlgoValue(c.algo));
  d.SetParam(kDrive, 0.0);
  // Output 0.5 is 0 dB, as the output-level cases show.
  d.SetParam(kOutput, 0.5);
  d.SetParam(kMix, 1.0);
  EXPECT_NEAR(Shaped(d, c.input), c.expected, 1e-10);
}

// The expected values agree with a clamp to plus or minus 1 for Clip, tanh for Overdrive, x / (1 +
// |x|) for Waveshaper and x / sqrt(1 + x^2) for Tape; the last two cases need inputs near the
// double limit to saturate at plus or minus 1 without overflowing.
INSTANTIATE_TEST_SUITE_P(
    Curves, DistortionTransfer,
    ::testing::Values(TransferCase{Distortion::Algo::Clip, 0.5, 0.5}, TransferCase{Distortion::Algo::Clip, 2.0, 1.0},
                      TransferCase{Distortion::Algo::Clip, -3.0, -1.0},
                      TransferCase{Distortion::Algo::Overdrive, 0.5, 0.46211715726000974},
                      TransferCase{Distortion::Algo::Overdrive, -2.0, -0.9640275800758169},
                      TransferCase{Distortion::Algo::Waveshaper, 0.5, 1.0 / 3.0},
                      TransferCase{Distortion::Algo::Waveshaper, -3.0, -0.75},
                      TransferCase{Distortion::Algo::Tube, 0.5, 0.5370495669980353},    // tanh(0.6)
                      TransferCase{Distortion::Algo::Tube, -0.5, -0.33637554433310195}, // tanh(-0.35)
                      TransferCase{Distortion::Algo::Tape, 0.5, 0.4472135954999579},    // 0.5 / sqrt(1.25)
                      TransferCase{Distortion::Algo::Tape, -1.0, -0.7071067811865476},
                      TransferCase{Distortion::Algo::Tape, 1e200, 1.0},
                      TransferCase{Distortion::Algo::Waveshaper, -1e300, -1.0}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(odl::test::Pick("Clip Overdrive Waveshaper Tube Tape", static_cast<int>(c.algo)), "In",
                                 c.input);
    });

class DistortionBound : public ::testing::TestWithParam<int>
{
};

// Full drive (36 dB) and full output (12 dB, a bound of about 3.98) with magnitudes from 1e-10 to
// 1e300 of alternating sign: each result must be finite, within the bound, and zero or of the
// input's sign.
TEST_P(DistortionBound, NeverExceedsTheOutputGainAtFullDrive)
{
  Distortion d;
  d.SetParam(kAlgo, GetParam() / 4.0);
  d.SetParam(kDrive, 1.0);
  d.SetParam(kOutput, 1.0);
  d.SetParam(kMix, 1.0);
  const double bound = std::pow(10.0, 12.0 / 20.0);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> exponent(-10.0, 300.0);
  for (int n = 0; n < 20000; ++n)
  {
    const double sign = (n & 1) ? 1.0 : -1.0;
    const double x = sign * std::pow(10.0, exponent(rng));
    const double y = Shaped(d, x);
    ASSERT_TRUE(std::isfinite(y)) << x;
    ASSERT_LE(std::fabs(y), bound * (1.0 + 1e-12)) << x;
    ASSERT_TRUE(y == 0.0 || (y > 0.0) == (x > 0.0)) << x;
  }
}

INSTANTIATE_TEST_SUITE_P(Algos, DistortionBound, ::testing::Range(0, 5),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::Pick("Clip Overdrive Waveshaper Tube Tape", c);
                         });

TEST(Distortion, ClipAtFullDriveTurnsASmallSineIntoASquare)
{
  Distortion d;
  d.SetParam(kAlgo, 0.0);
  // 36 dB is about 63.1 times, so the 0.1 sine peaks near 6.31 and clips wherever |sin| is at
  // least 1 / 6.31.
  d.SetParam(kDrive, 1.0);  // 36 dB
  d.SetParam(kOutput, 0.5); // 0 dB
  d.SetParam(kMix, 1.0);
  int atRail = 0;
  double peak = 0.0;
  const int n = 48000;
  for (int i = 0; i < n; ++i)
  {
    const double y = Shaped(d, 0.1 * std::sin(2.0 * std::numbers::pi * 100.0 * i / 48000.0));
    peak = std::max(peak, std::fabs(y));
    if (std::fabs(y) == 1.0)
      ++atRail;
  }
  EXPECT_EQ(peak, 1.0);
  // |sin| >= 1 / 6.31 for 1 - (2/pi) asin(0.1585) = 89.9 % of the time
  EXPECT_NEAR(static_cast<double>(atRail) / n, 0.899, 0.005);
}

struct OutputCase
{
  double value;
  double dB;
};

class DistortionOutput : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P(DistortionOutput, ScalesTheCurveByItsLevel)
{
  Distortion d;
  // The 0.01 input is small enough to stay in Clip's linear region at zero drive, so the level is
  // the output gain alone.
  d.SetParam(kAlgo, 0.0); // Clip: linear below 1
  d.SetParam(kDrive, 0.0);
  d.SetParam(kOutput, GetParam().value);
  EXPECT_NEAR(20.0 * std::log10(Shaped(d, 0.01) / 0.01), GetParam().dB, 1e-9);
}

// The law is steeper below 0.5 than above it: -24, -12 and 0 dB at 0, 0.25 and 0.5, then 6 and 12
// dB at 0.75 and 1.
INSTANTIATE_TEST_SUITE_P(Levels, DistortionOutput,
                         ::testing::Values(OutputCase{0.0, -24.0}, OutputCase{0.25, -12.0}, OutputCase{0.5, 0.0},
                                           OutputCase{0.75, 6.0}, OutputCase{1.0, 12.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Value", c.value);
                         });

TEST(Distortion, DriveSpansZeroToThirtySixDecibels)
{
  Distortion d;
  d.SetParam(kDrive, 0.0);
  EXPECT_DOUBLE_EQ(d.GetDriveGain(), 1.0);
  d.SetParam(kDrive, 1.0);
  EXPECT_NEAR(20.0 * std::log10(d.GetDriveGain()), 36.0, 1e-12);
}

// tanh(0.5) for an input of 0.25, within 1e-15, needs a default drive gain of exactly 2 and unity
// output at full mix.
TEST(Distortion, DefaultsAreOverdriveWithSixDecibelsOfDrive)
{
  Distortion d;
  EXPECT_NEAR(Shaped(d, 0.25), std::tanh(0.5), 1e-15);
}

TEST(Distortion, MixZeroPassesTheInputBitExactAndHalfBlendsLinearly)
{
  Distortion d;
  d.SetParam(kDrive, 1.0);
  d.SetParam(kMix, 0.0);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  for (int n = 0; n < 1000; ++n)
  {
    const double x = u(rng);
    ASSERT_EQ(Shaped(d, x), x);
  }
  // With 36 dB of drive, Clip maps 0.5 to 1, so a half mix gives 0.5 x 1 + 0.5 x 0.5 = 0.75.
  d.SetParam(kAlgo, 0.0);
  d.SetParam(kMix, 0.5);
  EXPECT_NEAR(Shaped(d, 0.5), 0.5 * 1.0 + 0.5 * 0.5, 1e-15);
}

// The index is round(4 v): 0.125 gives 0.5, which rounds to 1 (Overdrive), 0.124 gives 0.496,
// which rounds to 0 (Clip), 5 clamps to Tape, and NaN gives Clip.
TEST(Distortion, AlgoRoundsHalfAwayFromZero)
{
  Distortion d;
  d.SetParam(kAlgo, 0.125); // 4 v = 0.5 -> 1
  EXPECT_EQ(d.GetAlgo(), Distortion::Algo::Overdrive);
  d.SetParam(kAlgo, 0.124);
  EXPECT_EQ(d.GetAlgo(), Distortion::Algo::Clip);
  d.SetParam(kAlgo, 5.0);
  EXPECT_EQ(d.GetAlgo(), Distortion::Algo::Tape);
  d.SetParam(kAlgo, std::nan(""));
  EXPECT_EQ(d.GetAlgo(), Distortion::Algo::Clip);
}
