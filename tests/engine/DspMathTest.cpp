// The shared arithmetic's rules that callers lean on: how a unit value is
// clamped (NaN included) and where the triangle of a phase stands.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>

#include "engine/DspMath.h"

using odl::dsp::ClampUnit;
using odl::dsp::kTwoPi;
using odl::dsp::TriangleOfPhase;

namespace
{

struct ClampCase
{
  const char* name;
  double given;
  // The cases name each rule, and that name becomes the test name.
  double expected; // compared bit for bit
};

class ClampUnitRule : public ::testing::TestWithParam<ClampCase>
{
};

TEST_P(ClampUnitRule, GivesTheValueInsideZeroToOne)
{
  const ClampCase& c = GetParam();
  // Comparing bit patterns separates -0.0 from +0.0 and catches a NaN result, both of which a
  // plain double == would miss.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ClampUnit(c.given)), std::bit_cast<std::uint64_t>(c.expected))
      << ClampUnit(c.given);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The cases include both NaN signs, -0.0, both infinities and a subnormal 1e-310 that must pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Values, ClampUnitRule,
    ::testing::Values(ClampCase{"NaNCountsAsZero", kNaN, 0.0}, ClampCase{"NegativeNaNCountsAsZero", -kNaN, 0.0},
                      ClampCase{"NegativeZeroBecomesPlusZero", -0.0, 0.0}, ClampCase{"BelowZeroIsZero", -0.25, 0.0},
                      ClampCase{"MinusInfinityIsZero", -kInf, 0.0}, ClampCase{"InsideIsKept", 0.37, 0.37},
                      ClampCase{"ATinyValueIsKept", 1e-310, 1e-310}, ClampCase{"OneIsKept", 1.0, 1.0},
                      ClampCase{"AboveOneIsOne", 1.0000001, 1.0}, ClampCase{"InfinityIsOne", kInf, 1.0}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return std::string(info.param.name); });

TEST(TriangleOfPhase, PeaksAtZeroAndBottomsAtPiWithZeroCrossingsBetween)
{
  EXPECT_EQ(TriangleOfPhase(0.0), 1.0);
  EXPECT_EQ(TriangleOfPhase(0.5 * std::numbers::pi), 0.0);
  EXPECT_EQ(TriangleOfPhase(std::numbers::pi), -1.0);
  EXPECT_EQ(TriangleOfPhase(1.5 * std::numbers::pi), 0.0);
  // A whole turn, kTwoPi, comes back to the peak.
  EXPECT_EQ(TriangleOfPhase(kTwoPi), 1.0);
}

TEST(TriangleOfPhase, IsStraightBetweenItsCorners)
{
  for (double phase = 0.01; phase < std::numbers::pi; phase += 0.01)
  {
    // The first half is a straight fall from 1 at phase 0 to -1 at pi: for example, pi/4 gives
    // 0.5.
    EXPECT_NEAR(TriangleOfPhase(phase), 1.0 - 2.0 * phase / std::numbers::pi, 1e-12) << phase;
    // The second half mirrors the first about pi.
    EXPECT_NEAR(TriangleOfPhase(kTwoPi - phase), TriangleOfPhase(phase), 1e-12) << phase;
  }
}

} // namespace
