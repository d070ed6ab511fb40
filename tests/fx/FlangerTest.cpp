#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ModFxSignals.h"
#include "engine/fx/Flanger.h"
#include "tests/support/CaseName.h"

namespace
{

using odl::dsp::Flanger;

constexpr double kFs = 48000.0;

struct CombCase
{
  const char* name;
  double manualValue;
  double delaySamples;
  bool inverted;
};

class FlangerComb : public ::testing::TestWithParam<CombCase>
{
protected:
  std::unique_ptr<Flanger> StaticFlanger() const
  {
    auto f = std::make_unique<Flanger>();
    f->Prepare(kFs);
    f->SetParam(1, 0.0); // no sweep
    f->SetParam(2, 0.0);
    f->SetParam(3, GetParam().manualValue);
    f->SetParam(5, 1.0);
    f->SetParam(6, GetParam().inverted ? 1.0 : 0.0);
    return f;
  }
};

// (input +- input delayed by d) / 2: teeth every fs / d; the normal comb
// cancels half-way between them, the inverted one on them.
TEST_P(FlangerComb, NotchesAreSpacedByTheInverseOfTheDelay)
{
  const CombCase& k = GetParam();
  ASSERT_NEAR(StaticFlanger()->ManualSamples(), k.delaySamples, 1e-6);
  const double spacing = kFs / k.delaySamples;
  for (int m = 1; m <= 3; ++m)
  {
    const double onTooth = m * spacing;
    const double between = (m - 0.5) * spacing;
    const double notchHz = k.inverted ? onTooth : between;
    const double peakHz = k.inverted ? between : onTooth;
    auto a = StaticFlanger();
    EXPECT_LT(odl::test::SineGain(*a, notchHz, kFs, 4000, 9600), 1e-3) << "notch at " << notchHz;
    auto b = StaticFlanger();
    // The four-point read between samples loses a little level up high
    // (0.3 % at 4.7 kHz for half a sample).
    EXPECT_NEAR(odl::test::SineGain(*b, peakHz, kFs, 4000, 9600), 1.0, 3e-3) << "peak at " << peakHz;
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, FlangerComb,
                         ::testing::Values(CombCase{"HalfMillisecond", 0.0, 24.0, false},
                                           CombCase{"HalfMillisecondInverted", 0.0, 24.0, true},
                                           CombCase{"TwoMilliseconds", std::log(4.0) / std::log(24.0), 96.0, false},
                                           CombCase{"TwelveMillisecondsInverted", 1.0, 576.0, true},
                                           // Between samples the four-point read must hold the comb as well.
                                           CombCase{"FractionalDelay", std::log(30.5 / 24.0) / std::log(24.0), 30.5,
                                                    false}),
                         [](const ::testing::TestParamInfo<CombCase>& info) { return std::string(info.param.name); });

struct SweepCase
{
  double manualValue;
  double shortest;
  double longest;
};

class FlangerSweep : public ::testing::TestWithParam<SweepCase>
{
};

TEST_P(FlangerSweep, FullDepthSweepsTwoOctavesEitherWay)
{
  const SweepCase& s = GetParam();
  auto f = std::make_unique<Flanger>();
  f->Prepare(kFs);
  f->SetParam(1, 1.0);
  f->SetParam(3, s.manualValue);
  EXPECT_NEAR(f->DelaySamples(-1.0), s.shortest, 1e-9);
  EXPECT_NEAR(f->DelaySamples(1.0), s.longest, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Manual, FlangerSweep,
                         ::testing::Values(SweepCase{1.0, 144.0, 2304.0}, SweepCase{0.0, 6.0, 96.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Manual", c.manualValue);
                         });

TEST(Flanger, ManualTimeFollowsANewSampleRateAtOnce)
{
  auto f = std::make_unique<Flanger>();
  f->Prepare(kFs);
  f->SetParam(3, 1.0);
  f->Prepare(96000.0);
  EXPECT_NEAR(f->ManualSamples(), 1152.0, 1e-9);
}

// Through-zero: the reference is the line read at the manual time, so with
// the sweep standing on it the inverted comb cancels completely, feedback or
// not, while the normal colour doubles the delayed signal.
TEST(Flanger, InvertedThroughZeroCancelsWhereTheSweepMeetsTheManualTime)
{
  for (bool inverted : {true, false})
  {
    auto f = std::make_unique<Flanger>();
    f->Prepare(kFs);
    f->SetParam(1, 0.0);
    f->SetParam(2, 0.8);
    f->SetParam(3, 0.3);
    f->SetParam(5, 1.0);
    f->SetParam(6, inverted ? 1.0 : 0.0);
    f->SetParam(7, 1.0);
    const auto run = odl::test::RunNoise(*f, 20000, 10);
    double level = 0.0;
    for (double v : run.left)
      level = std::max(level, std::fabs(v));
    if (inverted)
      EXPECT_EQ(level, 0.0);
    else
      EXPECT_GT(level, 0.1);
  }
}

// Without feedback both lines hold only the (identical) inputs, so the two
// outputs differ exactly while the LFOs differ: in stereo, and no longer once
// mono brings the right LFO back onto the left one's phase.
TEST(Flanger, StereoSwitchMovesTheRightLfoAtOnce)
{
  auto f = std::make_unique<Flanger>();
  f->Prepare(kFs);
  f->SetParam(0, 0.5);
  f->SetParam(1, 0.5);
  f->SetParam(3, 0.5);
  f->SetParam(5, 1.0);
  odl::test::TestNoise noise(12);
  auto run = [&](int count)
  {
    double difference = 0.0;
    for (int n = 0; n < count; ++n)
    {
      double l = noise.Next();
      double r = l;
      f->Process(l, r);
      difference += std::fabs(l - r);
    }
    return difference;
  };
  EXPECT_EQ(run(5000), 0.0);
  f->SetParam(4, 1.0);
  EXPECT_GT(run(5000), 10.0);
  f->SetParam(4, 0.0);
  EXPECT_EQ(run(5000), 0.0);
}

} // namespace
