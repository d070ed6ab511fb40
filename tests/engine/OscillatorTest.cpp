/*
 * Checks the band-limited oscillator against naive waveforms and against fixed numbers. It covers
 * alias power measured by FFT, one phase wrap per cycle, the frequency limit, the narrow-pulse
 * level fade, the added even triangle harmonics, the hard-sync offset and phase restart, noise and
 * Reset. The helpers render blocks, compute naive waveform values from the oscillator's current
 * phase, sum the power of off-harmonic bins and correlate out one component's amplitude. Each test
 * builds its own Oscillator and calls Prepare before SetFrequency, because the increment (cycles
 * per sample) is worked out from the rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/Oscillator.h"
#include "SignalMeasure.h"
#include "tests/support/CaseName.h"

using odl::dsp::Oscillator;

namespace
{

// Ticks the oscillator n times, so its state advances, and returns the samples in order.
std::vector<double> Render(Oscillator& osc, std::size_t n)
{
  std::vector<double> y(n);
  for (double& v : y)
    v = osc.Tick();
  return y;
}

// Non-band-limited value at phase p in [0, 1). The triangle runs from -1 at p = 0 up to 1 at p =
// 0.5 and back down, so p = 0.75 gives 3 - 3 = 0. The sawtooth is 2p - 1, and the pulse is high
// while p is below width. Any other wave code, square included, falls to the default branch, a
// fixed 50 % pulse.
double NaiveValue(std::uint8_t wave, double p, double width)
{
  switch (wave)
  {
  case Oscillator::kTriangle:
    return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
  case Oscillator::kSawtooth:
    return 2.0 * p - 1.0;
  case Oscillator::kPulse:
    return p < width ? 1.0 : -1.0;
  default:
    return p < 0.5 ? 1.0 : -1.0;
  }
}

// Power in every bin that is not a harmonic of the fundamental bin (DC excluded).
double AliasPower(const std::vector<double>& y, std::size_t fundamentalBin)
{
  // Bins run from 0 to N/2, and the loop skips bin 0. Bins that are multiples of fundamentalBin
  // count as harmonics, so fundamentalBin must not be zero. With bin 601 and N = 8192 these are
  // 601, 1202, ..., 3606, six bins below 4096, and every other bin counts as alias.
  const std::vector<double> power = odl::test::PowerSpectrum(y);
  double sum = 0.0;
  for (std::size_t k = 1; k < power.size(); ++k)
    if (k % fundamentalBin != 0)
      sum += power[k];
  return sum;
}

// Amplitude of the component at `cycles` per sample over y (a whole number of its periods).
double ComponentAmplitude(const std::vector<double>& y, double cyclesPerSample)
{
  // Correlates y with a cosine and a sine at the given frequency; 2|sum|/N is the sinusoid's
  // amplitude only when y spans whole periods of it. For example, 1600 samples at 0.04 cycles per
  // sample hold exactly 64 periods.
  double re = 0.0;
  double im = 0.0;
  for (std::size_t i = 0; i < y.size(); ++i)
  {
    const double ph = 2.0 * std::numbers::pi * cyclesPerSample * static_cast<double>(i);
    re += y[i] * std::cos(ph);
    im += y[i] * std::sin(ph);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(y.size());
}

} // namespace

struct AliasCase
{
  std::uint8_t wave;
  double width;
  // With N = 8192 at 48 kHz, bin 601 is 48000 x 601 / 8192, about 3521 Hz.
  std::size_t bin; // fundamental in bins of an 8192-point block at 48 kHz
  // The naive waveform's alias power divided by the oscillator's, in dB, must exceed this.
  double minimumReductionDb;
};

class OscillatorAliasing : public ::testing::TestWithParam<AliasCase>
{
};

TEST_P(OscillatorAliasing, StaysWellBelowTheNaiveWaveform)
{
  const AliasCase c = GetParam();
  constexpr std::size_t kN = 8192;
  constexpr double kRate = 48000.0;
  Oscillator osc;
  osc.Prepare(kRate);
  osc.SetWaveform(c.wave);
  osc.SetPulseWidth(c.width);
  // A whole number of cycles per block, so every component sits on a bin.
  osc.SetFrequency(kRate * static_cast<double>(c.bin) / kN);
  std::vector<double> naive(kN);
  std::vector<double> y(kN);
  for (std::size_t i = 0; i < kN; ++i)
  {
    // The naive sample is taken at the phase before Tick, because Tick returns the value at the
    // current phase and then advances it. So naive[i] and y[i] describe the same instant.
    naive[i] = NaiveValue(c.wave, osc.Phase(), c.width);
    y[i] = osc.Tick();
  }
  // The triangle's corners carry far less aliasing to begin with; their rounding
  // removes part of it.
  const double reductionDb = 10.0 * std::log10(AliasPower(naive, c.bin) / AliasPower(y, c.bin));
  EXPECT_GT(reductionDb, c.minimumReductionDb);
}

// Bins 307, 601 and 1201 put the sawtooth at about 1.8, 3.5 and 7 kHz. The 7 kHz case is allowed a
// smaller reduction of 10 dB.
INSTANTIATE_TEST_SUITE_P(WavesAndPitches, OscillatorAliasing,
                         ::testing::Values(AliasCase{Oscillator::kSawtooth, 0.5, 601, 12.0},
                                           AliasCase{Oscillator::kSawtooth, 0.5, 307, 12.0},
                                           AliasCase{Oscillator::kSawtooth, 0.5, 1201, 10.0},
                                           AliasCase{Oscillator::kSquare, 0.5, 601, 10.0},
                                           AliasCase{Oscillator::kPulse, 0.27, 601, 12.0},
                                           AliasCase{Oscillator::kTriangle, 0.5, 601, 3.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Wave", c.wave, "Width", c.width, "Bin", c.bin);
                         });

struct PitchCase
{
  double rateHz;
  double hz;
};

class OscillatorPitch : public ::testing::TestWithParam<PitchCase>
{
};

// Runs one second of samples and counts the Wrapped flags. A negative frequency must wrap as often
// as a positive one. At 30 kHz on 48 kHz the increment is held to 0.5, so about 24000 wraps are
// expected, not 30000.
TEST_P(OscillatorPitch, WrapsOncePerCycle)
{
  const PitchCase c = GetParam();
  Oscillator osc;
  osc.Prepare(c.rateHz);
  osc.SetFrequency(c.hz);
  int wraps = 0;
  for (int i = 0; i < static_cast<int>(c.rateHz); ++i)
  {
    osc.Tick();
    wraps += osc.Wrapped() ? 1 : 0;
  }
  EXPECT_NEAR(wraps, std::fmin(std::fabs(c.hz), c.rateHz / 2.0), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, OscillatorPitch,
                         ::testing::Values(PitchCase{48000.0, 440.0}, PitchCase{22050.0, 261.6256},
                                           PitchCase{384000.0, 8000.0}, PitchCase{44100.0, -440.0},
                                           PitchCase{48000.0, 30000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.rateHz, "Hz", c.hz);
                         });

// SetFrequency limits the increment to plus or minus 0.5 cycles per sample, on both sides.
TEST(Oscillator, FrequencyIsLimitedToHalfTheRate)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetFrequency(30000.0);
  EXPECT_EQ(osc.Increment(), 0.5);
  osc.SetFrequency(-30000.0);
  EXPECT_EQ(osc.Increment(), -0.5);
}

// Prepare keeps the frequency in Hz and recomputes the increment for the new rate. A rate of 0 is
// expected to fall back to 48 kHz.
TEST(Oscillator, PrepareKeepsTheFrequencyAtTheNewRate)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetFrequency(440.0);
  osc.Prepare(96000.0);
  EXPECT_DOUBLE_EQ(osc.Increment() * 96000.0, 440.0);
  osc.Prepare(0.0);
  EXPECT_EQ(osc.RateHz(), 48000.0);
  EXPECT_DOUBLE_EQ(osc.Increment() * 48000.0, 440.0);
}

struct WidthCase
{
  double width;
  double low;
};

class OscillatorNarrowPulse : public ::testing::TestWithParam<WidthCase>
{
};

// At 100 Hz and 48 kHz a cycle is 480 samples, so 960 samples hold two full cycles. The minimum
// over them is the pulse's low level. Starting lowest at 0.0 means only negative samples can lower
// it.
TEST_P(OscillatorNarrowPulse, LosesLevelBelowFivePercent)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetWaveform(Oscillator::kPulse);
  osc.SetPulseWidth(GetParam().width);
  osc.SetFrequency(100.0);
  const std::vector<double> y = Render(osc, 960);
  double lowest = 0.0;
  for (double v : y)
    lowest = std::fmin(lowest, v);
  // Worked example for width 0.03: t = (0.03 - 0.014) / 0.036 = 0.4444, and smoothstep(t) = t²(3 -
  // 2t) = 0.4170. That gives 0.59 + 0.41 x 0.4170 = 0.76098 as the magnitude of the low level.
  EXPECT_NEAR(lowest, GetParam().low, 1e-4);
}

// 0.59 + 0.41 x smoothstep((w - 0.014) / 0.036) between 1.4 % and 5 %.
INSTANTIATE_TEST_SUITE_P(Widths, OscillatorNarrowPulse,
                         ::testing::Values(WidthCase{0.0, -0.59}, WidthCase{0.01, -0.59}, WidthCase{0.03, -0.76098},
                                           WidthCase{0.05, -1.0}, WidthCase{0.5, -1.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Width", c.width);
                         });

// Widths outside [0, 1] are expected to be clamped. At -0.5 the output holds the narrowest low
// level of -0.59, and at 7.0 it stays at 1.0, with no edge in either signal.
TEST(Oscillator, PulseWidthsAtTheEndsAreConstant)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetWaveform(Oscillator::kPulse);
  osc.SetFrequency(1000.0);
  osc.SetPulseWidth(-0.5);
  for (double v : Render(osc, 500))
    ASSERT_NEAR(v, -0.59, 1e-12);
  osc.SetPulseWidth(7.0);
  for (double v : Render(osc, 500))
    ASSERT_NEAR(v, 1.0, 1e-12);
}

struct TriangleCase
{
  double increment;
  int harmonic;
  double amplitude;
};

class OscillatorTriangleHarmonics : public ::testing::TestWithParam<TriangleCase>
{
};

// The naive triangle and its corner corrections hold odd harmonics only (and,
// with an even period, alias onto odd ones), so an even harmonic is exactly the
// added one. Fade: 1 - smoothstep((K x increment - 0.38) / 0.09).
TEST_P(OscillatorTriangleHarmonics, AddEvenHarmonicsFadedTowardsNyquist)
{
  const TriangleCase c = GetParam();
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetWaveform(Oscillator::kTriangle);
  osc.SetFrequency(c.increment * 48000.0);
  const std::vector<double> y = Render(osc, 1600);
  // Each tested harmonic fits a whole number of periods into 1600 samples. For example, 14 x 1/32
  // = 0.4375 cycles per sample gives 700 periods, and 4 x 0.1 = 0.4 gives 640.
  EXPECT_NEAR(ComponentAmplitude(y, c.increment * c.harmonic), c.amplitude, 2e-6);
}

// For the faded cases, take increment 0.1 and harmonic 4. Then t = (0.4 - 0.38) / 0.09 = 0.2222,
// and the fade is 1 - t²(3 - 2t) = 0.873799. For 1/32 and harmonic 14, t = 0.6389, which gives
// 0.297025.
INSTANTIATE_TEST_SUITE_P(Increments, OscillatorTriangleHarmonics,
                         ::testing::Values(TriangleCase{0.02, 2, 0.0236}, TriangleCase{0.02, 14, 0.00095},
                                           TriangleCase{0.02, 8, 0.003}, TriangleCase{0.1, 2, 0.0236},
                                           TriangleCase{0.1, 4, 0.0098 * 0.873799},
                                           TriangleCase{1.0 / 32.0, 12, 0.0015},
                                           TriangleCase{1.0 / 32.0, 14, 0.00095 * 0.297025},
                                           TriangleCase{1.0 / 16.0, 6, 0.0052}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Step", c.increment, "Harmonic", c.harmonic);
                         });

// A frequency of 0 keeps the phase still, so the output at phase 0.3 is 2 x 0.3 - 1 = -0.4, and
// after the sync only the decaying offset changes the samples. Once the 16th offset sample has
// passed, the output is expected to be exactly -1.0.
TEST(Oscillator, HardSyncAddsADecayingOffsetForEightTimeConstants)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetWaveform(Oscillator::kSawtooth);
  osc.SetFrequency(0.0);
  osc.SetPhase(0.3);
  EXPECT_NEAR(osc.Tick(), -0.4, 1e-12);
  osc.HardSync(0.5);
  // tau = 4 x 48000 / 96000 = 2 samples; the offset lasts 16 samples.
  for (int n = 0; n < 16; ++n)
    EXPECT_NEAR(osc.Tick(), -1.0 - 1.2 * std::exp(-n / 2.0), 1e-12) << n;
  EXPECT_EQ(osc.Tick(), -1.0);
}

TEST(Oscillator, HardSyncRestartsThePhaseFromTheMastersWrap)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetFrequency(480.0);
  osc.SetPhase(0.7);
  osc.Tick();
  osc.HardSync(0.25);
  EXPECT_DOUBLE_EQ(osc.Phase(), 0.25 * 0.01);
}

// Noise must leave the phase at 0 and raise no wrap flag, even at 20 kHz. Its RMS must lie between
// 0.01 and 1 and its mean within 0.2 RMS of zero over one second.
TEST(Oscillator, NoiseNeverMovesThePhaseNorWraps)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetWaveform(Oscillator::kNoise);
  osc.SetFrequency(20000.0);
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < 48000; ++i)
  {
    const double y = osc.Tick();
    ASSERT_FALSE(osc.Wrapped());
    ASSERT_EQ(osc.Phase(), 0.0);
    sum += y;
    sumSquares += y * y;
  }
  const double rms = std::sqrt(sumSquares / 48000.0);
  EXPECT_GT(rms, 0.01);
  EXPECT_LT(rms, 1.0);
  EXPECT_LT(std::fabs(sum / 48000.0), 0.2 * rms);
}

// TickWithNoise returns the given value, and records it as LastOutput, only for the noise
// waveform. For a sawtooth it ticks as usual, so phase 0.5 yields 2 x 0.5 - 1 = 0 and the phase
// advances by 100 / 48000.
TEST(Oscillator, SharedNoiseStandsInForTheOwnNoiseOnly)
{
  Oscillator osc;
  osc.Prepare(48000.0);
  osc.SetWaveform(Oscillator::kNoise);
  EXPECT_EQ(osc.TickWithNoise(0.125), 0.125);
  EXPECT_EQ(osc.LastOutput(), 0.125);
  osc.SetWaveform(Oscillator::kSawtooth);
  osc.SetFrequency(100.0);
  osc.SetPhase(0.5);
  EXPECT_EQ(osc.TickWithNoise(0.125), 0.0);
  EXPECT_DOUBLE_EQ(osc.Phase(), 0.5 + 100.0 / 48000.0);
}

// Applies to each periodic waveform. After rendering and a hard sync, Reset must make the output
// bit-equal to a fresh oscillator's with the same wave, width and frequency. The frequency is set
// after Reset on both.
TEST(Oscillator, ResetGivesTheOutputOfAFreshOscillator)
{
  for (std::uint8_t wave : {Oscillator::kTriangle, Oscillator::kSawtooth, Oscillator::kPulse, Oscillator::kSquare})
  {
    Oscillator used;
    Oscillator fresh;
    for (Oscillator* o : {&used, &fresh})
    {
      o->Prepare(48000.0);
      o->SetWaveform(wave);
      o->SetPulseWidth(0.3);
    }
    used.SetFrequency(1234.0);
    Render(used, 333);
    used.HardSync(0.5);
    used.Reset();
    used.SetFrequency(440.0);
    fresh.SetFrequency(440.0);
    for (int i = 0; i < 500; ++i)
      ASSERT_EQ(used.Tick(), fresh.Tick()) << int(wave) << " " << i;
  }
}
