#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ModFxSignals.h"
#include "engine/fx/Phaser.h"

namespace
{

using odl::dsp::Phaser;

struct NotchCase
{
  const char* name;
  double stagesValue;
  int sections;
  double centerValue;
  double centerHz;
  double sharpValue;
  double q;
};

// Frequencies (Hz) at which one second-order allpass of centre fc and
// quality q, made by the bilinear transform, turns the phase by theta
// (0 < theta < 2 pi). From the analogue prototype
// (s^2 - s/q + 1) / (s^2 + s/q + 1) at prewarped frequency W = tan(w/2) / tan(wc/2):
// tan(theta/2) = (W/q) / (1 - W^2).
double FrequencyForPhase(double theta, double fc, double q, double fs)
{
  const double c = 1.0 / (2.0 * q * std::tan(theta / 2.0));
  const double W = -c + std::sqrt(c * c + 1.0);
  const double k = std::tan(std::numbers::pi * fc / fs);
  return std::atan(W * k) * fs / std::numbers::pi;
}

class PhaserNotches : public ::testing::TestWithParam<NotchCase>
{
protected:
  std::unique_ptr<Phaser> StaticPhaser() const
  {
    const NotchCase& k = GetParam();
    auto p = std::make_unique<Phaser>();
    p->Prepare(kFs);
    p->SetParam(1, 0.0); // no sweep: the sections sit at the centre
    p->SetParam(2, 0.0);
    p->SetParam(3, k.stagesValue);
    p->SetParam(4, k.centerValue);
    p->SetParam(6, 1.0);
    p->SetParam(7, k.sharpValue);
    return p;
  }
  static constexpr double kFs = 48000.0;
};

// With Mix 1 the output is (allpass + input) / 2: it vanishes where the
// cascade of N sections turns the phase by an odd multiple of pi and is
// back at full level at the even multiples in between.
TEST_P(PhaserNotches, NotchesSitWhereTheCascadeTurnsByOddMultiplesOfPi)
{
  const NotchCase& k = GetParam();
  ASSERT_EQ(StaticPhaser()->SectionCount(), k.sections);
  ASSERT_NEAR(StaticPhaser()->SweepHz(0.7), k.centerHz, 1e-9);
  const int n = k.sections;
  for (int m = 0; m < n; ++m)
  {
    const double notchHz = FrequencyForPhase((2.0 * m + 1.0) * std::numbers::pi / n, k.centerHz, k.q, kFs);
    auto p = StaticPhaser();
    EXPECT_LT(odl::test::SineGain(*p, notchHz, kFs, 24000, 12000), 3e-3) << "notch " << m << " at " << notchHz;
    if (m > 0)
    {
      const double peakHz = FrequencyForPhase(2.0 * m * std::numbers::pi / n, k.centerHz, k.q, kFs);
      auto q = StaticPhaser();
      EXPECT_NEAR(odl::test::SineGain(*q, peakHz, kFs, 24000, 12000), 1.0, 2e-3) << "peak " << m << " at " << peakHz;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PhaserNotches,
    ::testing::Values(NotchCase{"FourPolesAt700Hz", 0.0, 2, std::log(3.5) / std::log(20.0), 700.0, 0.0, 0.5},
                      NotchCase{"SixPolesAt200Hz", 0.34, 3, 0.0, 200.0, 1.0 / 3.0, 1.0},
                      NotchCase{"EightPolesAt1kHzSharp", 0.66, 4, std::log(5.0) / std::log(20.0), 1000.0, 1.0, 4.0},
                      NotchCase{"TwelvePolesAt4kHz", 1.0, 6, 1.0, 4000.0, 2.0 / 3.0, 2.0}),
    [](const ::testing::TestParamInfo<NotchCase>& info) { return std::string(info.param.name); });

TEST(Phaser, SweepIsHeldBelowNearlyHalfTheSampleRate)
{
  auto p = std::make_unique<Phaser>();
  p->Prepare(48000.0);
  p->SetParam(1, 1.0);
  p->SetParam(4, 1.0);
  EXPECT_NEAR(p->SweepHz(1.0), 21600.0, 1e-9);
  EXPECT_NEAR(p->SweepHz(-1.0), 500.0, 1e-9);
}

// Identical channels stay identical in mono; in stereo the right sweep runs
// half a cycle from the left one.
TEST(Phaser, StereoSweepsTheChannelsInOppositePhase)
{
  for (bool stereo : {false, true})
  {
    auto p = std::make_unique<Phaser>();
    p->Prepare(48000.0);
    p->SetParam(0, 0.6);
    p->SetParam(1, 1.0);
    p->SetParam(5, stereo ? 1.0 : 0.0);
    p->SetParam(6, 1.0);
    odl::test::TestNoise noise(8);
    double difference = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
      double l = noise.Next();
      double r = l;
      p->Process(l, r);
      difference += std::fabs(l - r);
    }
    if (stereo)
      EXPECT_GT(difference, 100.0);
    else
      EXPECT_EQ(difference, 0.0);
  }
}

} // namespace
