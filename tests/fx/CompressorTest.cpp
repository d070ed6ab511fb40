/*
 * Checks the compressor from the outside: its static gain curve with make-up, each mode's
 * saturation, attack and release timing, and how parameters are mapped. The helpers turn dB
 * thresholds, ratios, knees and mode enums into the normalized values SetParam takes.
 * SettledOutput holds a constant level for one second at 48 kHz so the detector has settled before
 * the output is read. The expected values are worked by hand from the curve, the saturation
 * formulas and a one-time-constant response.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/fx/Compressor.h"
#include "tests/support/CaseName.h"

using odl::dsp::Compressor;

namespace
{
// Parameter indices as SetParam takes them.
enum : unsigned
{
  kThresh = 0,
  kRatio = 1,
  kAttack = 2,
  kRelease = 3,
  kMix = 4,
  kMode = 5,
  kKnee = 6
};

double ModeValue(Compressor::Mode m)
{
  // Spreads the four modes over 0..1: 0, 1/3, 2/3 and 1.
  return static_cast<int>(m) / 3.0;
}
double ThreshValue(double dB)
{
  // Maps -60 dB to 0 and 0 dB to 1; -12 dB gives 0.8.
  return (dB + 60.0) / 60.0;
}
double RatioValue(double ratio)
{
  // Inverse of ratio = 1 + 19v²: ratio 4 gives sqrt(3/19) ≈ 0.397, ratio 20 gives 1, ratio 1 gives
  // 0.
  return std::sqrt((ratio - 1.0) / 19.0);
}
double KneeValue(double dB)
{
  // Knee width runs from 0 to 24 dB.
  return dB / 24.0;
}
double DbToGain(double dB)
{
  return std::pow(10.0, dB / 20.0);
}

// Output for a constant input held for one second (the detector settles).
double SettledOutput(Compressor& c, double input)
{
  double l = 0.0, r = 0.0;
  for (int n = 0; n < 48000; ++n)
  {
    l = input;
    r = input;
    c.Process(l, r);
  }
  EXPECT_EQ(l, r);
  return l;
}

// Gain in dB that one sample of input at the given level receives.
double GainDbFor(Compressor& c, double input)
{
  double l = input, r = input;
  c.Process(l, r);
  // The input must be nonzero; the result includes make-up gain.
  return 20.0 * std::log10(l / input);
}
} // namespace

struct StaticCase
{
  const char* name;
  double threshDb;
  double ratio;
  double kneeDb;
  Compressor::Mode mode;
  double levelDb;
  double expectedGainDb; // make-up minus reduction, from the curve by hand
};

class CompressorStaticCurve : public ::testing::TestWithParam<StaticCase>
{
};

TEST_P(CompressorStaticCurve, SettlesOnTheCurveWithMakeUp)
{
  const StaticCase c = GetParam();
  Compressor comp;
  comp.Prepare(48000.0);
  comp.SetParam(kThresh, ThreshValue(c.threshDb));
  comp.SetParam(kRatio, RatioValue(c.ratio));
  comp.SetParam(kKnee, KneeValue(c.kneeDb));
  comp.SetParam(kMode, ModeValue(c.mode));
  const double out = SettledOutput(comp, DbToGain(c.levelDb));
  // With s = 1 - 1/ratio and over = level - threshold, the expected reduction is s * over above
  // the knee and s * (over + W/2)² / (2W) inside it: KneeMiddle gives 0.75 * 9 / 12 = 0.5625 dB.
  EXPECT_NEAR(20.0 * std::log10(out) - c.levelDb, c.expectedGainDb, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompressorStaticCurve,
    ::testing::Values(
        // s = 0.75, make-up min(18, 0.75 * 12 / 2) = 4.5 dB
        StaticCase{"KneeMiddle", -12.0, 4.0, 6.0, Compressor::Mode::Clean, -12.0, 4.5 - 0.5625},
        StaticCase{"BelowKnee", -12.0, 4.0, 6.0, Compressor::Mode::Clean, -30.0, 4.5},
        StaticCase{"AboveKnee", -12.0, 4.0, 6.0, Compressor::Mode::Clean, 0.0, 4.5 - 9.0},
        StaticCase{"KneeUpperEdge", -12.0, 4.0, 6.0, Compressor::Mode::Clean, -9.0, 4.5 - 2.25},
        StaticCase{"HardKneeAtThreshold", -24.0, 2.0, 0.0, Compressor::Mode::Clean, -24.0, 6.0},
        StaticCase{"HardKneeAbove", -24.0, 2.0, 0.0, Compressor::Mode::Clean, -14.0, 6.0 - 5.0},
        // s = 0.95: make-up would be 28.5 dB and is held at 18
        StaticCase{"MakeUpIsLimited", -60.0, 20.0, 0.0, Compressor::Mode::Clean, -20.0, 18.0 - 38.0},
        StaticCase{"RatioOneOnlyPasses", -40.0, 1.0, 12.0, Compressor::Mode::Clean, -3.0, 0.0},
        // Opto settles on the same reduction (the larger of g and o)
        StaticCase{"OptoKneeMiddle", -12.0, 4.0, 6.0, Compressor::Mode::Opto, -12.0, 4.5 - 0.5625}),
    [](const ::testing::TestParamInfo<StaticCase>& info) { return std::string(info.param.name); });

TEST(Compressor, VariMuWidensTheKneeByTwelveDecibelsAndSaturates)
{
  Compressor comp;
  comp.Prepare(48000.0);
  comp.SetParam(kThresh, ThreshValue(-12.0));
  comp.SetParam(kRatio, RatioValue(4.0));
  comp.SetParam(kKnee, 0.0);
  comp.SetParam(kMode, ModeValue(Compressor::Mode::VariMu));
  // Knee 12 dB at the threshold: reduction 0.75 * 36 / 24 = 1.125 dB.
  const double in = DbToGain(-12.0);
  // Make-up of 4.5 dB minus that reduction gives the wet level, which x - 0.072x² then bends.
  const double wet = in * DbToGain(4.5 - 1.125);
  EXPECT_NEAR(SettledOutput(comp, in), wet - 0.072 * wet * wet, 1e-9);
}

struct SaturationCase
{
  Compressor::Mode mode;
  double input;
  double expected;
};

class CompressorRatioOne : public ::testing::TestWithParam<SaturationCase>
{
};

// Ratio 1 gives slope 0 and make-up 0: only the character's saturation acts.
TEST_P(CompressorRatioOne, OnlyTheCharacterShapesTheSignal)
{
  const SaturationCase c = GetParam();
  Compressor comp;
  comp.Prepare(48000.0);
  comp.SetParam(kRatio, 0.0);
  comp.SetParam(kMode, ModeValue(c.mode));
  // The right channel gets the negated input, so the non-Fet modes must return exactly the negated
  // output.
  double l = c.input, r = -c.input;
  comp.Process(l, r);
  EXPECT_NEAR(l, c.expected, 1e-12);
  // Fet is biased by 0.08 and shifted back by tanh(0.096) so zero maps to zero; that makes it
  // asymmetric, so its right channel is computed from the formula.
  EXPECT_NEAR(
      r, c.mode == Compressor::Mode::Fet ? (std::tanh(1.2 * (-c.input + 0.08)) - std::tanh(0.096)) / 1.2 : -c.expected,
      1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CompressorRatioOne,
    ::testing::Values(SaturationCase{Compressor::Mode::Clean, 0.7, 0.7},
                      SaturationCase{Compressor::Mode::Opto, 0.7, 0.7}, SaturationCase{Compressor::Mode::Fet, 0.0, 0.0},
                      // (tanh(1.2 * 0.78) - tanh(0.096)) / 1.2
                      SaturationCase{Compressor::Mode::Fet, 0.7, (0.733379049133259 - 0.09570617112325497) / 1.2},
                      SaturationCase{Compressor::Mode::VariMu, 0.5, 0.5 - 0.072 * 0.25},
                      SaturationCase{Compressor::Mode::VariMu, 1.0, 0.928}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(odl::test::Pick("Clean Opto Fet VariMu", static_cast<int>(c.mode)), "In", c.input);
    });

TEST(Compressor, VariMuSaturationStaysBoundedAndMonotonic)
{
  Compressor comp;
  comp.Prepare(48000.0);
  comp.SetParam(kRatio, 0.0);
  // 1.0 selects VariMu, the last of the four modes.
  comp.SetParam(kMode, 1.0);
  double previous = 0.0;
  for (double x = 0.0; x < 1000.0; x += 0.25)
  {
    double l = x, r = x;
    comp.Process(l, r);
    ASSERT_GE(l, previous) << x;
    // x - 0.072x² peaks at x ≈ 6.94 with value ≈ 3.47; inputs past the peak, up to 1000, must
    // neither exceed it nor fall.
    ASSERT_LE(l, 1.0 / (4.0 * 0.072) + 1e-12) << x; // the polynomial's peak value
    previous = l;
  }
}

struct TimeCase
{
  unsigned index;
  double value;
  double ms;
};

class CompressorTimes : public ::testing::TestWithParam<TimeCase>
{
};

// After a level step the reduction covers 1 - 1/e of its way (attack) or
// falls to 1/e of its start (release) after the set time.
TEST_P(CompressorTimes, ReductionMovesByOneTimeConstantInTheSetTime)
{
  const TimeCase c = GetParam();
  const double fs = 48000.0;
  Compressor comp;
  comp.Prepare(fs);
  comp.SetParam(kThresh, ThreshValue(-12.0));
  comp.SetParam(kRatio, RatioValue(4.0)); // make-up 4.5 dB
  comp.SetParam(kKnee, 0.0);
  comp.SetParam(c.index, c.value);
  const double quiet = DbToGain(-40.0); // no reduction
  const double loud = 1.0;              // 9 dB reduction
  const bool attack = c.index == kAttack;
  if (!attack)
    SettledOutput(comp, loud);
  const double input = attack ? loud : quiet;
  // Attack must reach 9(1 - 1/e) ≈ 5.69 dB; release must fall from a settled 9 dB to 9/e ≈ 3.31
  // dB.
  const double goal = attack ? 9.0 * (1.0 - std::exp(-1.0)) : 9.0 * std::exp(-1.0);
  int samples = 0;
  for (; samples < 10 * 48000; ++samples)
  {
    const double reduction = 4.5 - GainDbFor(comp, input);
    if (attack ? reduction >= goal : reduction <= goal)
      break;
  }
  // The set time in samples, at least one: 0.1 ms at 48 kHz is 4.8; samples + 1 counts the sample
  // that crossed the goal.
  const double expected = std::max(1.0, c.ms * 0.001 * fs);
  EXPECT_NEAR(samples + 1, expected, 1.0);
}

// Attack maps v to 0.1 * 2000^v ms and release to 5 * 200^v ms, so v = ln 100 / ln 2000 gives 10
// ms and release 0.5 gives about 70.7 ms.
INSTANTIATE_TEST_SUITE_P(Cases, CompressorTimes,
                         ::testing::Values(TimeCase{kAttack, 0.0, 0.1}, TimeCase{kAttack, 1.0, 200.0},
                                           TimeCase{kAttack, std::log(100.0) / std::log(2000.0), 10.0},
                                           TimeCase{kRelease, 0.0, 5.0}, TimeCase{kRelease, 1.0, 1000.0},
                                           TimeCase{kRelease, 0.5, 5.0 * std::sqrt(200.0)}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.index == kAttack ? "Attack" : "Release", c.value);
                         });

// Opto: the optical reduction releases with 5 times the set release while
// the program memory is empty and slows towards 15 times as it fills.
TEST(Compressor, OptoReleaseSlowsAfterLongHeavyCompression)
{
  const auto releaseSamples = [](int loudSamples)
  {
    Compressor comp;
    comp.Prepare(48000.0);
    comp.SetParam(kThresh, 0.0); // -60 dB
    comp.SetParam(kRatio, 1.0);  // 20: make-up 18 dB
    comp.SetParam(kKnee, 0.0);
    comp.SetParam(kAttack, 0.0);  // 0.1 ms
    comp.SetParam(kRelease, 0.0); // 5 ms = 240 samples
    comp.SetParam(kMode, ModeValue(Compressor::Mode::Opto));
    for (int n = 0; n < loudSamples; ++n)
      GainDbFor(comp, 1.0); // reduction 57 dB
    // -100 dB lies far below the -60 dB threshold, so the target reduction falls to zero.
    const double probe = DbToGain(-100.0);
    for (int n = 0; n < 48000; ++n)
    {
      // Stops once the reduction has fallen to 57/e ≈ 21 dB; -1 means it never did within one
      // second.
      if (18.0 - GainDbFor(comp, probe) <= 57.0 * std::exp(-1.0))
        return n + 1;
    }
    return -1;
  };
  // 96 loud samples leave the memory nearly empty (5 * 240 = 1200); ten seconds fill it (15 * 240
  // = 3600).
  EXPECT_NEAR(releaseSamples(96), 5 * 240, 30);
  EXPECT_NEAR(releaseSamples(10 * 48000), 15 * 240, 120);
}

TEST(Compressor, MixZeroPassesTheInputBitExactInEveryMode)
{
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int m = 0; m < 4; ++m)
  {
    Compressor comp;
    comp.Prepare(48000.0);
    comp.SetParam(kThresh, 0.0);
    comp.SetParam(kRatio, 1.0);
    comp.SetParam(kMode, m / 3.0);
    comp.SetParam(kMix, 0.0);
    for (int n = 0; n < 5000; ++n)
    {
      const double inL = u(rng), inR = u(rng);
      double l = inL, r = inR;
      comp.Process(l, r);
      // Mix 0 must return the dry input bit for bit, even under heavy settings.
      ASSERT_EQ(l, inL);
      ASSERT_EQ(r, inR);
    }
  }
}

TEST(Compressor, OneDetectorServesBothChannels)
{
  Compressor comp;
  comp.Prepare(48000.0);
  comp.SetParam(kAttack, 0.0);
  double l = 0.0, r = 0.0;
  for (int n = 0; n < 4800; ++n)
  {
    l = 1.0;
    r = 0.01;
    comp.Process(l, r);
  }
  EXPECT_NEAR(l / 1.0, r / 0.01, 1e-12); // the quiet side gets the loud side's gain
  EXPECT_LT(l, 1.0);
}

TEST(Compressor, ParametersMapToTheirRanges)
{
  Compressor comp;
  // Defaults before any SetParam call.
  EXPECT_DOUBLE_EQ(comp.GetThresholdDb(), -12.0);
  EXPECT_DOUBLE_EQ(comp.GetRatio(), 4.0);
  comp.SetParam(kThresh, 1.0);
  comp.SetParam(kRatio, 1.0);
  comp.SetParam(kAttack, 1.0);
  comp.SetParam(kRelease, 1.0);
  comp.SetParam(kKnee, 1.0);
  EXPECT_DOUBLE_EQ(comp.GetThresholdDb(), 0.0);
  EXPECT_DOUBLE_EQ(comp.GetRatio(), 20.0);
  EXPECT_NEAR(comp.GetAttackMs(), 200.0, 1e-9);
  EXPECT_NEAR(comp.GetReleaseMs(), 1000.0, 1e-9);
  EXPECT_DOUBLE_EQ(comp.GetKneeDb(), 24.0);
  // With the threshold at 0 dB, make-up is 0 even at ratio 20.
  EXPECT_DOUBLE_EQ(comp.MakeUpDb(), 0.0);
  comp.SetParam(kMode, 0.5 / 3.0); // 0.5 -> 1
  EXPECT_EQ(comp.GetMode(), Compressor::Mode::Opto);
  comp.SetParam(kMode, std::nan(""));
  // NaN falls back to Clean.
  EXPECT_EQ(comp.GetMode(), Compressor::Mode::Clean);
  comp.SetParam(7, 0.0); // ignored
  EXPECT_DOUBLE_EQ(comp.GetKneeDb(), 24.0);
}
