// The loudness meter behind the factory-preset levels, against the test
// signals of EBU Tech 3341 ("Loudness Metering: 'EBU Mode' metering to
// supplement EBU R 128 loudness normalization"), whose expected readings come
// from ITU-R BS.1770, and against sines whose peaks follow from their phase.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources/factory/LoudnessMeter.h"

namespace odl::test
{
namespace
{

using factory::LoudnessMeter;

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = LoudnessMeter::kSampleRate;

struct Segment
{
  double seconds;
  double dbfs;          // the sine's peak level
  bool rightToo = true; // false: the left channel only
};

struct SignalCase
{
  std::string name;
  double hz;
  std::vector<Segment> segments;
  double expectedLufs;
};

// Sine segments of one frequency with a continuous phase.
void Feed(LoudnessMeter& meter, double hz, const std::vector<Segment>& segments)
{
  double phase = 0.0;
  for (const Segment& s : segments)
  {
    const size_t frames = static_cast<size_t>(std::lround(s.seconds * kRate));
    const double a = std::pow(10.0, s.dbfs / 20.0);
    std::vector<double> l(frames), r(frames);
    for (size_t i = 0; i < frames; ++i)
    {
      l[i] = a * std::sin(phase);
      r[i] = s.rightToo ? l[i] : 0.0;
      phase += 2.0 * kPi * hz / kRate;
    }
    meter.Add(l.data(), r.data(), frames);
  }
}

class LoudnessOfTestSignals : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P(LoudnessOfTestSignals, ReadsTheExpectedLoudness)
{
  LoudnessMeter meter;
  Feed(meter, GetParam().hz, GetParam().segments);
  EXPECT_NEAR(meter.IntegratedLufs(), GetParam().expectedLufs, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Ebu3341AndBs1770, LoudnessOfTestSignals,
                         ::testing::Values(
                             // Tech 3341 case 1: stereo 1 kHz at -23 dBFS for 20 s.
                             SignalCase{"StereoSineAtMinus23", 1000.0, {{20.0, -23.0}}, -23.0},
                             // Case 2: the same at -33 dBFS.
                             SignalCase{"StereoSineAtMinus33", 1000.0, {{20.0, -33.0}}, -33.0},
                             // BS.1770: a 0 dBFS sine in one channel reads -3.01 LKFS.
                             SignalCase{"FullScaleSineInOneChannel", 997.0, {{5.0, 0.0, false}}, -3.01},
                             // Case 3: the quiet ends fall under the relative gate.
                             SignalCase{"RelativeGate", 1000.0, {{10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}}, -23.0},
                             // Case 4: the absolute gate drops the -72 dBFS ends as well.
                             SignalCase{"AbsoluteAndRelativeGate",
                                        1000.0,
                                        {{10.0, -72.0}, {10.0, -36.0}, {60.0, -23.0}, {10.0, -36.0}, {10.0, -72.0}},
                                        -23.0},
                             // Case 5: a louder middle raises the mean of the gated blocks.
                             SignalCase{"LouderMiddle", 1000.0, {{20.0, -26.0}, {20.1, -20.0}, {20.0, -26.0}}, -23.0}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

TEST(LoudnessMeter, KWeightingLiftsHighAndCutsLowFrequencies)
{
  // The magnitude of the two published sections, worked out at z = e^(j w):
  // +0.69 dB at 1 kHz, +4.04 dB at 10 kHz, -8.30 dB at 30 Hz.
  auto loudness = [](double hz)
  {
    LoudnessMeter meter;
    Feed(meter, hz, {{5.0, -20.0}});
    return meter.IntegratedLufs();
  };
  const double at1k = loudness(1000.0);
  EXPECT_NEAR(loudness(10000.0) - at1k, 4.04 - 0.69, 0.1);
  EXPECT_NEAR(loudness(30.0) - at1k, -8.30 - 0.69, 0.1);
}

TEST(LoudnessMeter, SilenceAndShortSignalsHaveNoLoudness)
{
  LoudnessMeter silent;
  Feed(silent, 1000.0, {{2.0, -std::numeric_limits<double>::infinity()}});
  EXPECT_EQ(silent.IntegratedLufs(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(silent.SamplePeakDb(), -std::numeric_limits<double>::infinity());

  LoudnessMeter shortSignal; // 0.39 s: not one whole 400 ms block
  Feed(shortSignal, 1000.0, {{0.39, -20.0}});
  EXPECT_EQ(shortSignal.IntegratedLufs(), -std::numeric_limits<double>::infinity());
}

TEST(LoudnessMeter, TruePeakFindsTheCrestBetweenSamples)
{
  // A full-scale sine at a quarter of the rate, sampled 45 degrees off its
  // crests: every sample is at 0.707 (-3.01 dBFS), the signal reaches 1.
  LoudnessMeter meter;
  const size_t frames = 48000;
  std::vector<double> l(frames), r(frames);
  for (size_t i = 0; i < frames; ++i)
    l[i] = r[i] = std::sin(kPi / 2.0 * static_cast<double>(i) + kPi / 4.0);
  meter.Add(l.data(), r.data(), frames);
  EXPECT_NEAR(meter.SamplePeakDb(), -3.01, 0.01);
  EXPECT_NEAR(meter.TruePeakDb(), 0.0, 0.3);
}

TEST(LoudnessMeter, TruePeakCountsTheLastSamples)
{
  // A lone full-scale sample at the very end: its peak counts although the
  // interpolator has not passed it yet.
  LoudnessMeter meter;
  std::vector<double> l(1000, 0.0), r(1000, 0.0);
  l.back() = -0.5;
  meter.Add(l.data(), r.data(), l.size());
  EXPECT_NEAR(meter.SamplePeakDb(), 20.0 * std::log10(0.5), 1e-9);
  EXPECT_GE(meter.TruePeakDb(), meter.SamplePeakDb());
  EXPECT_LT(meter.TruePeakDb(), meter.SamplePeakDb() + 0.5);
}

} // namespace
} // namespace odl::test
