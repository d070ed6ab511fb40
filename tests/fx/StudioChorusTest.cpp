#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ModFxSignals.h"
#include "engine/fx/StudioChorus.h"
#include "tests/support/CaseName.h"

namespace
{

using odl::dsp::StudioChorus;

struct ModeCase
{
  double value;
  int mode;
  double delaySeconds;
  double depthSeconds;
  double rateHz;
  double wetDb;
};

class StudioChorusMode : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(StudioChorusMode, LfoExtremesMoveTheDelayByTheModeDepth)
{
  const ModeCase& m = GetParam();
  auto c = std::make_unique<StudioChorus>();
  c->Prepare(48000.0);
  c->SetParam(0, m.value);
  EXPECT_EQ(c->Mode(), m.mode);
  EXPECT_NEAR(c->ChannelDelaySamples(1.0), (m.delaySeconds + m.depthSeconds) * 48000.0, 1e-9);
  EXPECT_NEAR(c->ChannelDelaySamples(-1.0), (m.delaySeconds - m.depthSeconds) * 48000.0, 1e-9);
  EXPECT_NEAR(c->WetGain(), std::pow(10.0, m.wetDb / 20.0), 1e-12);
}

// Measured through the whole voice: an impulse sent so that its echo is read
// while the LFO stands at its top (a quarter cycle after the start) comes
// back on the left after base + depth and on the right after base - depth,
// plus about a sample of filtering.
TEST_P(StudioChorusMode, EchoesAtTheLfoTopSitAtBasePlusAndMinusDepth)
{
  const ModeCase& m = GetParam();
  const double fs = 48000.0;
  auto c = std::make_unique<StudioChorus>();
  c->Prepare(fs);
  c->SetParam(0, m.value);
  c->SetParam(1, 0.4 / 0.9 / 2.0); // width 4/9: each side carries only its own voice
  const int top = static_cast<int>(fs / (4.0 * m.rateHz));
  const int start = top - 500;
  int peakLeft = 0;
  int peakRight = 0;
  double maxLeft = 0.0;
  double maxRight = 0.0;
  for (int n = 0; n < start + 1500; ++n)
  {
    const double x = n == start ? 1e-3 : 0.0;
    double l = x;
    double r = x;
    c->Process(l, r);
    if (n > start && std::fabs(l) > maxLeft)
    {
      maxLeft = std::fabs(l);
      peakLeft = n - start;
    }
    if (n > start && std::fabs(r) > maxRight)
    {
      maxRight = std::fabs(r);
      peakRight = n - start;
    }
  }
  EXPECT_NEAR(peakLeft, (m.delaySeconds + m.depthSeconds) * fs + 1.0, 1.5);
  EXPECT_NEAR(peakRight, (m.delaySeconds - m.depthSeconds) * fs + 1.0, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Modes, StudioChorusMode,
                         ::testing::Values(ModeCase{0.0, 0, 0.01, 0.002, 0.25, -10.0},
                                           ModeCase{0.17, 1, 0.0075, 0.0025, 0.25, -10.0},
                                           ModeCase{0.5, 2, 0.0075, 0.0015, 0.5, -10.0},
                                           ModeCase{1.0, 3, 0.0075, 0.0015, 0.5, -5.5}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Value", c.value);
                         });

class StudioChorusRate : public ::testing::TestWithParam<double>
{
};

TEST_P(StudioChorusRate, TheSweepStaysInsideTheLineInEveryMode)
{
  const double fs = GetParam();
  auto c = std::make_unique<StudioChorus>();
  c->Prepare(fs);
  for (double v : {0.0, 0.34, 0.67, 1.0})
  {
    c->SetParam(0, v);
    EXPECT_LE(c->ChannelDelaySamples(1.0), StudioChorus::kLineSize - 4.0) << fs << " mode " << c->Mode();
    EXPECT_GE(c->ChannelDelaySamples(-1.0), 1.0) << fs << " mode " << c->Mode();
  }
  double l = 0.0;
  double r = 0.0;
  for (int n = 0; n < 20000; ++n)
  {
    l = std::sin(0.01 * n);
    r = -l;
    c->Process(l, r);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, StudioChorusRate,
                         ::testing::Values(22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 1.0e6),
                         odl::test::Prefixed("Rate"));

TEST(StudioChorus, At192kHzModeOneKeepsItsDepthWithinTheLine)
{
  auto c = std::make_unique<StudioChorus>();
  c->Prepare(192000.0);
  c->SetParam(0, 0.0);
  EXPECT_NEAR(c->ChannelDelaySamples(0.0), 1920.0, 1e-9);
  EXPECT_NEAR(c->ChannelDelaySamples(1.0) - 1920.0, 384.0, 1e-9);
}

// Mode "4" is mode "3" with the wet path 4.5 dB louder; the dry path is the
// same, so the difference from the input scales by exactly that much.
TEST(StudioChorus, ModeFourIsModeThreeWithAFourAndAHalfDecibelLouderWet)
{
  auto three = std::make_unique<StudioChorus>();
  auto four = std::make_unique<StudioChorus>();
  three->Prepare(48000.0);
  four->Prepare(48000.0);
  three->SetParam(0, 0.67);
  four->SetParam(0, 1.0);
  odl::test::TestNoise noise(4);
  const double ratio = std::pow(10.0, 4.5 / 20.0);
  double energy = 0.0;
  for (int n = 0; n < 24000; ++n)
  {
    const double inL = 0.5 * noise.Next();
    const double inR = 0.5 * noise.Next();
    double l3 = inL, r3 = inR, l4 = inL, r4 = inR;
    three->Process(l3, r3);
    four->Process(l4, r4);
    ASSERT_NEAR(l4 - inL, ratio * (l3 - inL), 1e-12);
    ASSERT_NEAR(r4 - inR, ratio * (r3 - inR), 1e-12);
    energy += (l3 - inL) * (l3 - inL);
  }
  EXPECT_GT(energy, 1.0); // the wet path is really there
}

} // namespace
