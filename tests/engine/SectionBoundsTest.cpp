/*
 * Drives each DSP section with random parameter changes, out-of-range values included, at nine
 * engine rates. Every output must be finite, within a bound for that section, and not subnormal.
 * The filter tests then feed silence and require the output to reach exactly zero. Each test gets
 * a fresh fixture with a fixed seed, so its random sequence is the same on every run. Sane returns
 * an AssertionResult so that a failure names which of its checks broke.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/Envelope.h"
#include "engine/Hpf.h"
#include "engine/LayerToneFilter.h"
#include "engine/Lfo.h"
#include "engine/LfoDelay.h"
#include "engine/Oscillator.h"
#include "engine/Vcf.h"
#include "tests/support/CaseName.h"

using namespace odl::dsp;

namespace
{

// Finite, within +-limit and never subnormal.
::testing::AssertionResult Sane(double y, double limit)
{
  // The finiteness check must come first, because fabs(NaN) > limit is false and a NaN would get
  // through the range check.
  if (!std::isfinite(y))
    return ::testing::AssertionFailure() << "not finite: " << y;
  if (std::fabs(y) > limit)
    return ::testing::AssertionFailure() << y << " beyond " << limit;
  // The filter ring-out tests require exact 0.0, so a decaying state must reach zero rather than
  // linger in the subnormal range.
  if (std::fpclassify(y) == FP_SUBNORMAL)
    return ::testing::AssertionFailure() << "subnormal: " << y;
  return ::testing::AssertionSuccess();
}

} // namespace

// Every section, driven hard with parameters changing under it, at every engine
// rate from 22.05 kHz x 1 to 96 kHz x 4.
class SectionBounds : public ::testing::TestWithParam<double>
{
protected:
  std::mt19937 mGen{20261213};
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(mGen); }
};

TEST_P(SectionBounds, OscillatorStaysBoundedInEveryWaveform)
{
  const double rate = GetParam();
  // Runs wave codes 0 to 4, each on a new oscillator.
  for (std::uint8_t wave = 0; wave <= 4; ++wave)
  {
    Oscillator osc;
    osc.Prepare(rate);
    osc.SetWaveform(wave);
    for (int n = 0; n < 40000; ++n)
    {
      // Every 97 samples the frequency is retuned to up to 0.6 x rate either way, past the 0.5
      // limit. On odd multiples of 97 that value is scaled down 100 times, to give slow tones.
      if (n % 97 == 0)
        osc.SetFrequency(Uniform(-0.6, 0.6) * rate * (n % 2 == 0 ? 1.0 : 0.01));
      if (n % 13 == 0)
        osc.SetPulseWidth(Uniform(-0.2, 1.2));
      if (n % 61 == 0)
        osc.HardSync(Uniform(0.0, 1.0));
      ASSERT_TRUE(Sane(osc.Tick(), 4.0)) << int(wave) << " at " << n;
    }
  }
}

TEST_P(SectionBounds, LadderStaysBoundedUnderSweepsAndRingsOutToZero)
{
  const double rate = GetParam();
  Vcf f;
  f.Prepare(rate);
  double cutoff = 1000.0;
  double resonance = 0.5;
  for (int n = 0; n < 60000; ++n)
  {
    if (n % 50 == 0)
    {
      // Cutoffs span 2^-1 to 2^16, that is 0.5 Hz to 65536 Hz, which lies past Nyquist at the
      // lower rates. Resonance runs from -0.2 to 1.2.
      cutoff = std::exp2(Uniform(-1.0, 16.0));
      resonance = Uniform(-0.2, 1.2);
    }
    f.SetCutoffResonance(cutoff, resonance);
    ASSERT_TRUE(Sane(f.Process(Uniform(-5.0, 5.0)), 20.0)) << n;
  }
  // y starts at 1.0, so the final check fails unless the loop has actually driven the filter to
  // zero.
  double y = 1.0;
  for (int n = 0; n < static_cast<int>(2.0 * rate); ++n)
  {
    f.SetCutoffResonance(500.0, 0.3);
    y = f.Process(0.0);
    ASSERT_TRUE(Sane(y, 20.0)) << n;
  }
  EXPECT_EQ(y, 0.0);
}

TEST_P(SectionBounds, HighPassAndToneFilterRingOutToZero)
{
  const double rate = GetParam();
  Hpf hpf;
  LayerToneFilter tone;
  hpf.Prepare(rate);
  tone.Design(rate);
  for (int n = 0; n < 20000; ++n)
  {
    if (n % 100 == 0)
      hpf.SetCutoff(Uniform(-10.0, rate));
    const double x = Uniform(-1.0, 1.0);
    ASSERT_TRUE(Sane(hpf.Process(x), 4.0)) << n;
    ASSERT_TRUE(Sane(tone.Process(x), 10.0)) << n;
  }
  // A 1 Hz cutoff is the slowest decay, and both filters get 30 seconds of silence to reach exact
  // zero.
  hpf.SetCutoff(1.0);
  double a = 1.0;
  double b = 1.0;
  for (int n = 0; n < static_cast<int>(30.0 * rate); ++n)
  {
    a = hpf.Process(0.0);
    b = tone.Process(0.0);
    ASSERT_TRUE(Sane(a, 4.0)) << n;
    ASSERT_TRUE(Sane(b, 10.0)) << n;
  }
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
}

TEST_P(SectionBounds, EnvelopeStaysBoundedWhateverItIsTold)
{
  const double rate = GetParam();
  Envelope e;
  e.Prepare(rate);
  e.SetVcfRole(true);
  e.SetKick(true);
  e.SetShapedDecay(true);
  // Every 37 samples all envelope setters get out-of-range values. Triggers come every 211 samples
  // and releases every 307. The output must stay within [0, 3].
  for (int n = 0; n < 100000; ++n)
  {
    if (n % 37 == 0)
    {
      e.SetAttack(Uniform(-5.0, 50.0));
      e.SetDecay(Uniform(-5.0, 50.0));
      e.SetSustain(Uniform(-0.5, 1.5));
      e.SetRelease(Uniform(-5.0, 50.0));
      e.SetKeyFollow(Uniform(-1.0, 2.0));
      e.SetDynamicsTime(Uniform(-1.0, 2.0));
      e.SetDynamicsLevel(Uniform(-1.0, 2.0));
      e.SetEnvReset(n % 3 == 0);
      e.SetKey(static_cast<int>(Uniform(-24.0, 151.0)));
      e.SetVelocity(Uniform(-1.0, 2.0));
    }
    if (n % 211 == 0)
      e.Trigger(n % 2 == 0);
    if (n % 307 == 0)
      e.Release();
    const double y = e.Tick();
    ASSERT_TRUE(Sane(y, 3.0)) << n;
    ASSERT_GE(y, 0.0) << n;
  }
}

TEST_P(SectionBounds, LfoAndDelayStayInTheirRanges)
{
  const double rate = GetParam();
  Lfo lfo;
  LfoDelay delay;
  lfo.Prepare(rate);
  delay.Prepare(rate);
  for (int n = 0; n < 100000; ++n)
  {
    if (n % 500 == 0)
    {
      // Steps through wave codes 0 to 5, changing every 500 samples.
      lfo.SetWave(static_cast<std::uint8_t>(n / 500 % 6));
      lfo.SetRate(Uniform(-1.0, 100.0));
      lfo.SetRandomRate(Uniform(-1.0, 300.0));
      delay.SetDelay(Uniform(-1.0, 20.0));
      delay.Trigger();
    }
    ASSERT_TRUE(Sane(lfo.Tick(), 1.0)) << n;
    const double d = delay.Tick();
    ASSERT_TRUE(Sane(d, 1.0)) << n;
    // The delay output must also stay within [0, 1].
    ASSERT_GE(d, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(EngineRates, SectionBounds,
                         ::testing::Values(22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0,
                                           384000.0),
                         odl::test::Prefixed("Rate"));
