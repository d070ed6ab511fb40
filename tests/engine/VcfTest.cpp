/*
 * Tests the ladder filter Vcf. It checks self-oscillation at full resonance and decay at half
 * resonance, passband gain and stopband loss measured with SineGainDb, iteration counts per
 * sample, resonance table ends and cutoff clamping. It also checks Reset, including the jitter
 * noise, and bit-for-bit agreement between the scalar and AVX2 ladder paths. The helpers render
 * impulse responses and measure frequency and RMS. SetCutoffResonance is called before each
 * Process call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/CpuFeatures.h"
#include "engine/Vcf.h"
#include "SignalMeasure.h"
#include "tests/support/CaseName.h"

using odl::dsp::LadderPath;
using odl::dsp::Vcf;

namespace
{

// Frequency from the upward zero crossings of y[from..], interpolated between samples.
double ZeroCrossingHz(const std::vector<double>& y, std::size_t from, double rateHz)
{
  // -1 marks that no crossing has been found yet. Each crossing time is interpolated linearly: for
  // y[i-1] = -0.2 and y[i] = 0.6 it is i - 1 + 0.25. Crossings - 1 periods span last - first
  // samples, and fewer than two crossings return 0.
  double first = -1.0;
  double last = -1.0;
  int crossings = 0;
  for (std::size_t i = from + 1; i < y.size(); ++i)
  {
    if (y[i - 1] < 0.0 && y[i] >= 0.0)
    {
      const double t = static_cast<double>(i - 1) + y[i - 1] / (y[i - 1] - y[i]);
      if (first < 0.0)
        first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2)
    return 0.0;
  return (crossings - 1) * rateHz / (last - first);
}

double Rms(const std::vector<double>& y, std::size_t from, std::size_t to)
{
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i)
    sum += y[i] * y[i];
  // The range must be non-empty, with to greater than from.
  return std::sqrt(sum / static_cast<double>(to - from));
}

// Impulse response: one click, then silence, with cutoff and resonance held.
std::vector<double> Ring(double rateHz, double cutoffHz, double resonance, double seconds)
{
  Vcf f;
  f.Prepare(rateHz);
  const auto n = static_cast<std::size_t>(seconds * rateHz);
  std::vector<double> y(n);
  for (std::size_t i = 0; i < n; ++i)
  {
    f.SetCutoffResonance(cutoffHz, resonance);
    y[i] = f.Process(i == 0 ? 1.0 : 0.0);
  }
  return y;
}

} // namespace

struct RingCase
{
  double rateHz;
  double cutoffHz;
};

class VcfAtFullResonance : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(VcfAtFullResonance, OscillatesOnItsOwnNearTheCutoff)
{
  const RingCase c = GetParam();
  // The filter rings for two seconds at resonance 1.0 after a single click, and its frequency is
  // measured over the second half.
  const std::vector<double> y = Ring(c.rateHz, c.cutoffHz, 1.0, 2.0);
  const std::size_t half = y.size() / 2;
  // Sustained: the second half of the second is as loud as the quarter before it.
  const double late = Rms(y, half + half / 2, y.size());
  const double earlier = Rms(y, half, half + half / 2);
  EXPECT_GT(late, 0.05);
  EXPECT_NEAR(late / earlier, 1.0, 0.1);
  // Four equal poles oscillate where each turns the phase by 45 degrees: at the
  // ladder's tuning, 1.157 x the cutoff; saturation slows the stages a little.
  const double hz = ZeroCrossingHz(y, half, c.rateHz);
  // The oscillation must sit above the cutoff and below 1.157 x cutoff plus 1 %.
  EXPECT_GT(hz, c.cutoffHz * 1.0);
  EXPECT_LT(hz, c.cutoffHz * 1.157 * 1.01);
}

INSTANTIATE_TEST_SUITE_P(CutoffsAndRates, VcfAtFullResonance,
                         ::testing::Values(RingCase{48000.0, 250.0}, RingCase{48000.0, 1000.0},
                                           RingCase{48000.0, 4000.0}, RingCase{44100.0, 2000.0},
                                           RingCase{96000.0, 1000.0}, RingCase{22050.0, 500.0},
                                           RingCase{384000.0, 1000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.rateHz, "Cutoff", c.cutoffHz);
                         });

class VcfAtHalfResonance : public ::testing::TestWithParam<RingCase>
{
};

TEST_P(VcfAtHalfResonance, RingsOutToSilence)
{
  const RingCase c = GetParam();
  const std::vector<double> y = Ring(c.rateHz, c.cutoffHz, 0.5, 1.0);
  // The first tenth must carry some energy, which shows the click got through. The second half
  // must peak below 1e-9.
  EXPECT_GT(Rms(y, 0, y.size() / 10), 1e-4);
  double tail = 0.0;
  for (std::size_t i = y.size() / 2; i < y.size(); ++i)
    tail = std::fmax(tail, std::fabs(y[i]));
  EXPECT_LT(tail, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(CutoffsAndRates, VcfAtHalfResonance,
                         ::testing::Values(RingCase{48000.0, 250.0}, RingCase{48000.0, 4000.0},
                                           RingCase{22050.0, 1000.0}, RingCase{384000.0, 1000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.rateHz, "Cutoff", c.cutoffHz);
                         });

TEST(Vcf, PassesLowFrequenciesAtUnityWithoutResonance)
{
  Vcf f;
  f.Prepare(48000.0);
  f.SetCutoffResonance(2000.0, 0.0);
  // The input is scaled down 100 times to stay out of saturation, and the output is scaled back,
  // so the result is a gain relative to unity. 20 Hz is far below the 2 kHz cutoff.
  auto run = [&](double x) { return f.Process(0.01 * x) / 0.01; };
  EXPECT_NEAR(odl::test::SineGainDb(run, 20.0, 48000.0), 0.0, 0.1);
}

TEST(Vcf, AttenuatesTwoOctavesAboveTheCutoffByMoreThanThirtyDecibels)
{
  Vcf f;
  f.Prepare(48000.0);
  f.SetCutoffResonance(500.0, 0.0);
  auto run = [&](double x) { return f.Process(0.01 * x) / 0.01; };
  // 2 kHz is two octaves above the 500 Hz cutoff.
  EXPECT_LT(odl::test::SineGainDb(run, 2000.0, 48000.0), -30.0);
}

struct IterationCase
{
  double rateHz;
  int iterations;
};

class VcfIterations : public ::testing::TestWithParam<IterationCase>
{
};

// The expected counts put rate x iterations near 192 kHz: for example 22050 x 8 = 176400 and 48000
// x 4 = 192000. A rate of 0 gives 4, as 48 kHz does.
TEST_P(VcfIterations, RunTheLadderNearOneHundredNinetyTwoKilohertz)
{
  Vcf f;
  f.Prepare(GetParam().rateHz);
  EXPECT_EQ(f.Iterations(), GetParam().iterations);
}

INSTANTIATE_TEST_SUITE_P(Rates, VcfIterations,
                         ::testing::Values(IterationCase{22050.0, 8}, IterationCase{44100.0, 4},
                                           IterationCase{48000.0, 4}, IterationCase{88200.0, 2},
                                           IterationCase{96000.0, 2}, IterationCase{192000.0, 1},
                                           IterationCase{384000.0, 1}, IterationCase{0.0, 4}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.rateHz);
                         });

TEST(Vcf, ResonanceExtremesTakeTheTableEnds)
{
  Vcf f;
  f.Prepare(48000.0);
  f.SetCutoffResonance(1000.0, 0.0);
  // Resonance 0 is expected to give the first table entries. Resonance 1.5 is clamped to 1.0 and
  // gives the last.
  EXPECT_EQ(f.Feedback(), 0.136);
  EXPECT_EQ(f.Compensation(), 1.0);
  EXPECT_EQ(f.JitterDepth(), 0.0);
  EXPECT_EQ(f.Blend(), 0.0);
  f.SetCutoffResonance(1000.0, 1.5);
  EXPECT_EQ(f.Resonance(), 1.0);
  EXPECT_EQ(f.Feedback(), 4.2);
  EXPECT_EQ(f.Compensation(), 0.1304);
  EXPECT_EQ(f.Blend(), 1.0);
  EXPECT_EQ(f.HighResonanceWeight(), 1.0);
  EXPECT_DOUBLE_EQ(f.JitterDepth(), 0.012);
}

TEST(Vcf, DoesNotResonateNearNyquist)
{
  Vcf f;
  f.Prepare(48000.0);
  f.SetCutoffResonance(20000.0, 1.0);
  // At 20 kHz on 48 kHz the feedback gain is expected to be 0. A 30 kHz request is clamped to
  // 23520 Hz, which is 0.49 x rate, and 0.2 Hz is raised to 1 Hz.
  EXPECT_EQ(f.FeedbackGain(), 0.0);
  f.SetCutoffResonance(30000.0, 1.0);
  EXPECT_DOUBLE_EQ(f.CutoffHz(), 23520.0);
  f.SetCutoffResonance(0.2, 1.0);
  EXPECT_EQ(f.CutoffHz(), 1.0);
}

class VcfReset : public ::testing::TestWithParam<double>
{
};

// Reset clears the ladder, its low-pass and high-pass states and the jitter
// value; the jitter noise generator runs on, so filters of voices that start
// together at high resonance do not wobble in lockstep.
TEST_P(VcfReset, ClearsEveryStateAndLetsTheJitterNoiseRunOn)
{
  const double resonance = GetParam();
  // The jitter is expected only above resonance 0.6. The silent twin gets the same number of calls
  // as the used filter, so its jitter noise has advanced just as far. After Reset, used and twin
  // must therefore agree exactly. Fresh matches them only when no jitter is active.
  const bool jitters = resonance > 0.6;
  Vcf used;
  Vcf silentTwin; // the same span in silence: the same jitter steps, no signal
  Vcf fresh;
  for (Vcf* f : {&used, &silentTwin, &fresh})
    f->Prepare(48000.0);
  for (int n = 0; n < 500; ++n)
  {
    used.SetCutoffResonance(800.0, resonance);
    used.Process(std::sin(0.05 * n));
    silentTwin.SetCutoffResonance(800.0, resonance);
    silentTwin.Process(0.0);
  }
  used.Reset();
  silentTwin.Reset();
  bool sameAsFresh = true;
  for (int n = 0; n < 500; ++n)
  {
    const double x = std::sin(0.11 * n);
    for (Vcf* f : {&used, &silentTwin, &fresh})
      f->SetCutoffResonance(1200.0, resonance);
    const double y = used.Process(x);
    ASSERT_EQ(y, silentTwin.Process(x)) << n;
    sameAsFresh = sameAsFresh && y == fresh.Process(x);
  }
  EXPECT_EQ(sameAsFresh, !jitters);
}

INSTANTIATE_TEST_SUITE_P(BelowAndInsideTheJitterRange, VcfReset, ::testing::Values(0.5, 0.9),
                         odl::test::Prefixed("Resonance"));

TEST(VcfReset, SilenceAfterResetIsExactSilence)
{
  // At resonance 0.95 with a signal just before, exact silence after Reset shows that the jitter
  // alone excites no output.
  Vcf f;
  f.Prepare(48000.0);
  for (int n = 0; n < 2000; ++n)
  {
    f.SetCutoffResonance(900.0, 0.95);
    f.Process(std::sin(0.07 * n));
  }
  f.Reset();
  for (int n = 0; n < 200; ++n)
  {
    f.SetCutoffResonance(900.0, 0.95);
    ASSERT_EQ(f.Process(0.0), 0.0) << n;
  }
}

class VcfLadderPaths : public ::testing::TestWithParam<double>
{
};

TEST_P(VcfLadderPaths, VectorLadderEqualsScalarLadderBitForBit)
{
  // The test is skipped on processors without AVX2, because the vector path cannot run there.
  if (!odl::dsp::CpuHasAvx2())
    GTEST_SKIP() << "no AVX2 on this processor";
  const double rate = GetParam();
  Vcf scalar;
  Vcf vector;
  scalar.Prepare(rate);
  vector.Prepare(rate);
  std::mt19937 gen(1234);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  for (int n = 0; n < 40000; ++n)
  {
    // Sweeps of cutoff and resonance through every table region, with drive into saturation.
    const double cutoff = 20.0 * std::exp2(10.0 * (0.5 + 0.5 * std::sin(n * 0.0007)));
    const double resonance = 0.5 + 0.5 * std::sin(n * 0.0003);
    const double x = 4.0 * std::sin(n * 0.013) * (n % 5000 < 2500 ? 1.0 : 0.0) + 0.3 * noise(gen);
    scalar.SetCutoffResonance(cutoff, resonance);
    vector.SetCutoffResonance(cutoff, resonance);
    const double a = scalar.Process(x, LadderPath::Scalar);
    const double b = vector.Process(x, LadderPath::Avx2);
    ASSERT_EQ(a, b) << "sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryIterationCount, VcfLadderPaths,
                         ::testing::Values(22050.0, 24000.0, 27500.0, 32000.0, 38400.0, 44100.0, 48000.0, 64000.0,
                                           96000.0, 192000.0, 384000.0),
                         odl::test::Prefixed("Rate"));

TEST(Vcf, DefaultPathFollowsTheProcessorFlag)
{
  // The default path must be AVX2 exactly when CpuHasAvx2 is true, and CpuHasAvx2 must agree with
  // DetectCpuAvx2.
  EXPECT_EQ(Vcf::DefaultLadderPath(), odl::dsp::CpuHasAvx2() ? LadderPath::Avx2 : LadderPath::Scalar);
  EXPECT_EQ(odl::dsp::CpuHasAvx2(), odl::dsp::DetectCpuAvx2());
}
