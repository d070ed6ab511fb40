/*
 * Tests a stereo equaliser built from a low shelf, a mid peak and a high shelf by measuring its
 * settled gain at chosen frequencies. The helpers drive Process one sample at a time with a sine,
 * a constant or an alternating signal, and turn the output level into dB. GainValue inverts the
 * gain curve so that cases can be written in dB. Each test calls Prepare with a rate before
 * SetParam and Process. Even parameter indices are gains and odd ones are frequencies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/fx/EQ3Band.h"
#include "tests/support/CaseName.h"

using odl::dsp::EQ3Band;

namespace
{
// SetParam indices for the three bands; 6 and up have no meaning and must leave the equaliser as
// it was (see the last test).
enum : unsigned
{
  kLowGain = 0,
  kLowFreq = 1,
  kMidGain = 2,
  kMidFreq = 3,
  kHighGain = 4,
  kHighFreq = 5
};

// Gain in dB of a steady sine at an integer frequency: one second of
// settling, then the RMS ratio over one second (a whole number of cycles).
double SineGainDb(EQ3Band& eq, double hz, double sampleRate)
{
  // One second in samples; with 48000 Hz and a 1000 Hz tone the measured second holds exactly 1000
  // cycles, so the RMS ratio carries no partial-cycle error.
  const int second = static_cast<int>(sampleRate);
  double inEnergy = 0.0, outEnergy = 0.0;
  for (int n = 0; n < 2 * second; ++n)
  {
    const double x = std::sin(2.0 * std::numbers::pi * hz * n / sampleRate);
    // Both channels get the same input, but only the left output is measured.
    double l = x, r = x;
    eq.Process(l, r);
    // The first second is discarded so filter transients have decayed before energy is summed.
    if (n >= second)
    {
      inEnergy += x * x;
      outEnergy += l * l;
    }
  }
  // This is an energy ratio, hence 10·log10; an amplitude gain of 2 gives 4 times the energy,
  // about 6.02 dB.
  return 10.0 * std::log10(outEnergy / inEnergy);
}

// Settled gain in dB for a constant (sign = +1) or alternating (sign = -1,
// the Nyquist frequency) input.
double SettledGainDb(EQ3Band& eq, double sign, double sampleRate)
{
  double l = 0.0, r = 0.0;
  double x = 1.0;
  // Two seconds of input; only the very last output sample is kept, as the settled value.
  for (int n = 0; n < static_cast<int>(2 * sampleRate); ++n)
  {
    l = x;
    r = x;
    eq.Process(l, r);
    // With sign -1 the input runs +1, -1, +1, …, which is the Nyquist tone; with +1 it stays at
    // DC.
    x *= sign;
  }
  // The level is an amplitude, hence 20·log10; fabs is needed because the last Nyquist sample can
  // be negative.
  return 20.0 * std::log10(std::fabs(l));
}

// The normalised band gain value for a gain in dB (-36..+12).
double GainValue(double dB)
{
  // Two slopes meet at 0.5: -36 dB maps to 0, -18 to 0.25, 0 to 0.5, 6 to 0.75 and 12 to 1,
  // matching the points checked in EQ3BandGainCurve.
  return dB < 0.0 ? 0.5 * (1.0 + dB / 36.0) : 0.5 + dB / 24.0;
}
} // namespace

struct GainCurveCase
{
  double value;
  double dB;
};

class EQ3BandGainCurve : public ::testing::TestWithParam<GainCurveCase>
{
};

TEST_P(EQ3BandGainCurve, MapsTheValueToDecibels)
{
  EXPECT_NEAR(EQ3Band::GainDbForValue(GetParam().value), GetParam().dB, 1e-12);
}

// The last two points show clamping: -3 maps to -36 dB and 2 maps to 12 dB.
INSTANTIATE_TEST_SUITE_P(Points, EQ3BandGainCurve,
                         ::testing::Values(GainCurveCase{0.0, -36.0}, GainCurveCase{0.25, -18.0},
                                           GainCurveCase{0.5, 0.0}, GainCurveCase{0.75, 6.0}, GainCurveCase{1.0, 12.0},
                                           GainCurveCase{-3.0, -36.0}, GainCurveCase{2.0, 12.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Value", c.value);
                         });

// Default parameters must pass random stereo input to within 1e-12 on every sample, not just on
// average.
TEST(EQ3Band, AllGainsAtZeroDecibelsAreTransparent)
{
  EQ3Band eq;
  eq.Prepare(48000.0);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 48000; ++n)
  {
    const double inL = u(rng), inR = u(rng);
    double l = inL, r = inR;
    eq.Process(l, r);
    ASSERT_NEAR(l, inL, 1e-12);
    ASSERT_NEAR(r, inR, 1e-12);
  }
}

struct PeakCase
{
  double sampleRate;
  double freqValue;
  double centreHz;
  double gainDb;
};

class EQ3BandPeak : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P(EQ3BandPeak, GivesTheFullGainAtItsCentre)
{
  const PeakCase c = GetParam();
  EQ3Band eq;
  eq.Prepare(c.sampleRate);
  eq.SetParam(kMidFreq, c.freqValue);
  eq.SetParam(kMidGain, GainValue(c.gainDb));
  EXPECT_NEAR(SineGainDb(eq, c.centreHz, c.sampleRate), c.gainDb, 0.02);
}

// The mid frequency value maps as 200·25^v Hz, so log 5 / log 25 (= 0.5) gives 1000 Hz, 0 gives
// 200 Hz and 1 gives 5000 Hz.
INSTANTIATE_TEST_SUITE_P(Cases, EQ3BandPeak,
                         ::testing::Values(PeakCase{48000.0, std::log(5.0) / std::log(25.0), 1000.0, 12.0},
                                           PeakCase{48000.0, 0.0, 200.0, -36.0}, PeakCase{48000.0, 1.0, 5000.0, 6.0},
                                           PeakCase{44100.0, 0.5, 1000.0, -18.0},
                                           // 5000 Hz at 8 kHz is held at 0.45 fs = 3600 Hz
                                           PeakCase{8000.0, 1.0, 3600.0, 12.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.sampleRate, "Freq", c.freqValue, "Gain", c.gainDb);
                         });

struct ShelfCase
{
  bool high;
  double sampleRate;
  double freqValue;
  double cornerHz;
  double gainDb;
};

class EQ3BandShelf : public ::testing::TestWithParam<ShelfCase>
{
};

// Each shelf section is the cookbook shelf with one third of the gain, so the
// three together give the full gain at DC (low) or Nyquist (high) and half
// of it, in dB, at the corner frequency.
TEST_P(EQ3BandShelf, GivesFullGainAtTheFarEndAndHalfAtTheCorner)
{
  const ShelfCase c = GetParam();
  EQ3Band eq;
  eq.Prepare(c.sampleRate);
  eq.SetParam(c.high ? kHighFreq : kLowFreq, c.freqValue);
  eq.SetParam(c.high ? kHighGain : kLowGain, GainValue(c.gainDb));
  // The low shelf is measured at DC (constant input) and the high shelf at Nyquist (alternating
  // input).
  EXPECT_NEAR(SettledGainDb(eq, c.high ? -1.0 : 1.0, c.sampleRate), c.gainDb, 0.01);
  // Reset clears the filter state left by the first measurement before the sine measurement
  // starts.
  eq.Reset();
  EXPECT_NEAR(SineGainDb(eq, c.cornerHz, c.sampleRate), c.gainDb / 2.0, 0.02);
}

// The low corner maps as 50·10^v Hz (log10 4 gives 200 Hz). The high corner maps as 2000·6^v Hz
// (log 2.5 / log 6 gives 5000 Hz, 1 gives 12000 Hz).
INSTANTIATE_TEST_SUITE_P(
    Cases, EQ3BandShelf,
    ::testing::Values(ShelfCase{false, 48000.0, std::log10(4.0), 200.0, -36.0},
                      ShelfCase{false, 48000.0, 1.0, 500.0, 12.0}, ShelfCase{false, 96000.0, 0.0, 50.0, 6.0},
                      ShelfCase{true, 48000.0, std::log(2.5) / std::log(6.0), 5000.0, 12.0},
                      ShelfCase{true, 48000.0, 1.0, 12000.0, -36.0}, ShelfCase{true, 44100.0, 0.0, 2000.0, -12.0}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(c.high ? "High" : "Low", "Rate", c.sampleRate, "Freq", c.freqValue, "Gain", c.gainDb);
    });

// At 8 kHz the mid knob's 5000 Hz is designed at 0.45·8000 = 3600 Hz, and a 1 Hz request is raised
// to the 10 Hz floor.
TEST(EQ3Band, FrequenciesAreHeldBelowFortyFivePercentOfTheRate)
{
  EQ3Band eq;
  eq.Prepare(8000.0);
  eq.SetParam(kMidFreq, 1.0);
  EXPECT_DOUBLE_EQ(eq.GetMidFreqHz(), 5000.0);
  EXPECT_DOUBLE_EQ(eq.DesignFrequencyHz(eq.GetMidFreqHz()), 3600.0);
  EXPECT_DOUBLE_EQ(eq.DesignFrequencyHz(1.0), 10.0);
}

// At a rate of 16 Hz the ceiling 0.45·16 = 7.2 Hz lies below the 10 Hz floor, and the ceiling
// wins. With every band at +12 dB, an impulse must then die below 1e-9 after 90000 samples.
TEST(EQ3Band, StaysStableAtARateTooLowForTheTenHertzFloor)
{
  EQ3Band eq;
  eq.Prepare(16.0);
  eq.SetParam(kLowGain, 1.0);
  eq.SetParam(kMidGain, 1.0);
  eq.SetParam(kHighGain, 1.0);
  EXPECT_DOUBLE_EQ(eq.DesignFrequencyHz(eq.GetMidFreqHz()), 7.2);
  double peak = 0.0;
  for (int n = 0; n < 100000; ++n)
  {
    double l = n == 0 ? 1.0 : 0.0, r = l;
    eq.Process(l, r);
    if (n > 90000)
      peak = std::max(peak, std::fabs(l));
  }
  EXPECT_LT(peak, 1e-9);
}

// Extreme gains on a left-only signal must leave the right output exactly 0.
TEST(EQ3Band, ChannelsAreFilteredIndependently)
{
  EQ3Band eq;
  eq.Prepare(48000.0);
  eq.SetParam(kLowGain, 1.0);
  eq.SetParam(kMidGain, 0.0);
  eq.SetParam(kHighGain, 0.8);
  for (int n = 0; n < 4800; ++n)
  {
    double l = std::sin(0.01 * n), r = 0.0;
    eq.Process(l, r);
    ASSERT_EQ(r, 0.0);
  }
}

// Indices 6, 7 and 99 must leave every gain at 0 dB and the high frequency at its 5000 Hz default.
TEST(EQ3Band, IgnoresIndicesSixAndSeven)
{
  EQ3Band eq;
  eq.Prepare(48000.0);
  eq.SetParam(6, 1.0);
  eq.SetParam(7, 0.0);
  eq.SetParam(99, 0.0);
  EXPECT_EQ(eq.GetLowGainDb(), 0.0);
  EXPECT_EQ(eq.GetMidGainDb(), 0.0);
  EXPECT_EQ(eq.GetHighGainDb(), 0.0);
  EXPECT_EQ(eq.GetHighFreqHz(), 5000.0);
}
