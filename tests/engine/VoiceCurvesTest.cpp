/*
 * Checks the VoiceCurves lookups against fixed numbers: the cutoff panel scale both ways with its
 * clamped ends, the ENV-1 modulation curve, the VCO mix gains, the pulse-width knob and the
 * cross-mod, after-touch, HI-range, filter and amplifier envelope tables. The overloads that take
 * a segment index by reference, and keep it between calls, must return exactly what the full
 * search returns, whether the input rises, falls, jumps or leaves the table. Expected values are
 * breakpoints or interpolations worked from them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/VoiceCurves.h"
#include "tests/support/CaseName.h"

using odl::dsp::VoiceCurves;

namespace
{

struct PanelHzCase
{
  double panel;
  double hz;
};

class CutoffPanelScale : public ::testing::TestWithParam<PanelHzCase>
{
};

TEST_P(CutoffPanelScale, ConvertsBothWaysThroughTheBreakpoints)
{
  const PanelHzCase c = GetParam();
  // The tolerance is relative because the frequencies span 10 Hz to over 23 kHz. Example: panel
  // 7.5 lies half-way between panel 0 (5 Hz, see EndsAreFixed) and panel 15 (20 Hz), so log2
  // interpolation gives the geometric mean sqrt(5 x 20) = 10 Hz.
  EXPECT_NEAR(VoiceCurves::CutoffHzForPanel(c.panel), c.hz, c.hz * 1e-12);
  // The inverse lookup goes from Hz back to the panel position, with an absolute tolerance on the
  // 0 to 100 scale.
  EXPECT_NEAR(VoiceCurves::CutoffPanelForHz(c.hz), c.panel, 1e-9);
}

// Table points, and the geometric mean of two neighbours at the half-way
// position (interpolation is linear in log2 of the frequency).
INSTANTIATE_TEST_SUITE_P(Cases, CutoffPanelScale,
                         ::testing::Values(PanelHzCase{15.0, 20.0}, PanelHzCase{20.0, 55.6}, PanelHzCase{50.0, 548.75},
                                           PanelHzCase{70.0, 3351.5}, PanelHzCase{95.0, 23661.1},
                                           PanelHzCase{52.5, 690.8034905094212}, PanelHzCase{7.5, 10.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // Each instance is named after its panel position.
                           return odl::test::CaseName("Panel", c.panel);
                         });

// Inputs past either end clamp: the panel side comes out exactly 0 or 100, and the Hz side within
// round-off of 5 or 30000 Hz.
TEST(CutoffPanelScale, EndsAreFixed)
{
  EXPECT_EQ(VoiceCurves::CutoffPanelForHz(5.0), 0.0);
  EXPECT_EQ(VoiceCurves::CutoffPanelForHz(1.0), 0.0);
  EXPECT_EQ(VoiceCurves::CutoffPanelForHz(30000.0), 100.0);
  EXPECT_EQ(VoiceCurves::CutoffPanelForHz(90000.0), 100.0);
  EXPECT_NEAR(VoiceCurves::CutoffHzForPanel(0.0), 5.0, 1e-12);
  EXPECT_NEAR(VoiceCurves::CutoffHzForPanel(-3.0), 5.0, 1e-12);
  EXPECT_NEAR(VoiceCurves::CutoffHzForPanel(100.0), 30000.0, 1e-9);
  EXPECT_NEAR(VoiceCurves::CutoffHzForPanel(130.0), 30000.0, 1e-9);
}

struct Env1Case
{
  double level;
  double modulation;
};

class Env1ModulationCurve : public ::testing::TestWithParam<Env1Case>
{
};

TEST_P(Env1ModulationCurve, IsThePanelPositionOfTheLevelWhateverTheHint)
{
  // The result is the panel position of the level divided by 100. Worked: 0.2 lies between
  // breakpoints 0.176539 and 0.231638, giving panel 37.129 and so 0.37129.
  const Env1Case c = GetParam();
  for (std::size_t hint : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{20}, std::size_t{99}})
  {
    // A copy per call, because Env1Modulation may move the hint it is given; each call starts from
    // the listed hint, 99 included.
    std::size_t h = hint;
    EXPECT_NEAR(VoiceCurves::Env1Modulation(c.level, h), c.modulation, 1e-9) << "hint " << hint;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Env1ModulationCurve,
                         ::testing::Values(Env1Case{0.0, 0.0}, Env1Case{-0.5, 0.0}, Env1Case{0.356732, 0.5},
                                           Env1Case{1.0, 1.0}, Env1Case{1.7, 1.0}, Env1Case{0.00236, 0.05},
                                           // 35 + 5 x (0.2 - 0.176539) / (0.231638 - 0.176539)
                                           Env1Case{0.2, 0.3712898600700557}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Level", c.level);
                         });

TEST(Env1ModulationCurve, FollowsADecayingEnvelopeSampleBySample)
{
  std::size_t hint = 1;
  // About 9200 levels, each 0.1 % below the last, so the carried hint moves one segment at a time
  // as a decaying envelope does.
  for (double level = 1.0; level > 1e-4; level *= 0.999)
  {
    // Reset every pass, so the right side never benefits from a remembered segment.
    std::size_t fresh = 1;
    ASSERT_EQ(VoiceCurves::Env1Modulation(level, hint), VoiceCurves::Env1Modulation(level, fresh)) << level;
  }
}

struct MixCase
{
  double mix;
  double vco1;
  double vco2;
};

class VcoMix : public ::testing::TestWithParam<MixCase>
{
};

TEST_P(VcoMix, GainsFollowTheMixTableWithPowerNormalisation)
{
  const MixCase c = GetParam();
  // At 0.05 the gains are still those of 0, and inputs below 0 or above 1 give the same gains as 0
  // and 1.
  const VoiceCurves::Gains g = VoiceCurves::VcoMixCurve(c.mix);
  EXPECT_NEAR(g.vco1, c.vco1, 1e-9);
  EXPECT_NEAR(g.vco2, c.vco2, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, VcoMix,
                         ::testing::Values(MixCase{0.0, 1.0, 0.0}, MixCase{0.05, 1.0, 0.0}, MixCase{1.0, 0.0, 1.0},
                                           MixCase{0.5, 0.6752450539089808, 0.8356305419072579},
                                           MixCase{0.25, 0.9595692679121153, 0.4051902885013867},
                                           MixCase{-1.0, 1.0, 0.0}, MixCase{2.0, 0.0, 1.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Mix", c.mix);
                         });

struct WidthCase
{
  double percent;
  double width;
};

class PulseWidthKnob : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P(PulseWidthKnob, MapsPercentToOscillatorWidth)
{
  const WidthCase c = GetParam();
  // 1.25 % gives half the width of 2.5 %, 80 % gives the same as 50 %, and negative percentages
  // give 0.
  EXPECT_NEAR(VoiceCurves::PulseWidthForPercent(c.percent), c.width, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, PulseWidthKnob,
                         ::testing::Values(WidthCase{50.0, 0.5}, WidthCase{2.5, 0.014}, WidthCase{0.0, 0.0},
                                           WidthCase{25.0, 0.2442105263157895}, WidthCase{1.25, 0.007},
                                           WidthCase{80.0, 0.5}, WidthCase{-5.0, 0.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Percent", c.percent);
                         });

TEST(VoiceCurveTables, CrossModAndAfterTouchDepthsComeFromTheirTables)
{
  EXPECT_NEAR(VoiceCurves::CrossModOctaves(50.0), 1.82, 1e-12);
  EXPECT_NEAR(VoiceCurves::CrossModOctaves(7.5), 0.04, 1e-12);
  // 120, past the knob's 100, still returns a finite table value.
  EXPECT_NEAR(VoiceCurves::CrossModOctaves(120.0), 3.95, 1e-12);
  EXPECT_NEAR(VoiceCurves::AfterTouchCutoffOctaves(50.0), 2.845, 1e-12);
  EXPECT_NEAR(VoiceCurves::HiRangeSemitones(52.5), 49.885, 1e-12);
}

} // namespace

namespace
{

TEST(VoiceCurveTables, RememberedSegmentsGiveTheFullSearchResults)
{
  // Each remembered segment starts at a different index and is carried through every input below,
  // so a stale segment meets every kind of move.
  std::size_t vcfEnv = 0;
  std::size_t vcfAttack = 5;
  std::size_t vcaAttack = 40;
  std::size_t vcaRelease = 3;
  // Rising and falling sweeps, a jump, and values outside the tables.
  std::vector<double> xs;
  // Rising steps of 0.0007 and falling steps of 0.0011 from -0.1 to 2.5 cover both sides of every
  // table.
  for (double x = -0.1; x < 2.5; x += 0.0007)
    xs.push_back(x);
  for (double x = 2.5; x > -0.1; x -= 0.0011)
    xs.push_back(x);
  // Large jumps between ends, the VcfEnvCurve input limit itself, and NaN.
  xs.insert(xs.end(), {0.9, 0.01, 1.0, 0.0, 2.264, std::nan("")});
  for (double x : xs)
  {
    // For NaN only agreement on NaN-ness is checked, since NaN never compares equal to itself.
    ASSERT_EQ(std::isnan(VoiceCurves::VcfEnvCurve(x, vcfEnv)), std::isnan(VoiceCurves::VcfEnvCurve(x)));
    if (std::isnan(x))
      continue;
    ASSERT_EQ(VoiceCurves::VcfEnvCurve(x, vcfEnv), VoiceCurves::VcfEnvCurve(x)) << x;
    ASSERT_EQ(VoiceCurves::VcfAttackCurve(x, vcfAttack), VoiceCurves::VcfAttackCurve(x)) << x;
    ASSERT_EQ(VoiceCurves::VcaAttackCurve(x, vcaAttack), VoiceCurves::VcaAttackCurve(x)) << x;
    ASSERT_EQ(VoiceCurves::VcaReleaseCurve(x, vcaRelease), VoiceCurves::VcaReleaseCurve(x)) << x;
  }
}

TEST(VoiceCurveTables, CurvesMatchTheirBreakpoints)
{
  EXPECT_NEAR(VoiceCurves::VcfEnvCurve(0.5465), 0.6557, 1e-12);
  EXPECT_NEAR(VoiceCurves::VcfEnvCurve(3.0), 1.77, 1e-12); // input limited to 2.264
  EXPECT_NEAR(VoiceCurves::VcfAttackCurve(0.7385), 0.86, 1e-12);
  EXPECT_NEAR(VoiceCurves::VcaAttackCurve(0.725), 0.3949, 1e-12);
  EXPECT_NEAR(VoiceCurves::VcaReleaseCurve(0.075), 0.0737, 1e-12);
  // An input of 2.0 gives the release curve's full value of 1.
  EXPECT_NEAR(VoiceCurves::VcaReleaseCurve(2.0), 1.0, 1e-12);
}

} // namespace
