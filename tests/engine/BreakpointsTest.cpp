#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/Breakpoints.h"
#include "tests/support/CaseName.h"

using odl::dsp::Breakpoint;
using odl::dsp::InterpolateBreakpoints;

namespace
{

constexpr std::array<Breakpoint, 4> kTable{{{0.2, 1.0}, {0.4, 3.0}, {0.4, 5.0}, {1.0, 11.0}}};

} // namespace

struct LookupCase
{
  double input;
  double value;
};

class BreakpointLookup : public ::testing::TestWithParam<LookupCase>
{
};

TEST_P(BreakpointLookup, InterpolatesFromThePointBeforeTheFirstAtOrAbove)
{
  EXPECT_DOUBLE_EQ(InterpolateBreakpoints(kTable, GetParam().input, -7.0), GetParam().value);
}

TEST_P(BreakpointLookup, GivesTheSameValueWhicheverSegmentItsSearchStartsFrom)
{
  // Start indices beyond both ends included: a stale one must not matter.
  for (std::size_t start = 0; start <= kTable.size() + 1; ++start)
  {
    std::size_t segment = start;
    const double value = InterpolateBreakpoints(kTable, GetParam().input, -7.0, segment);
    EXPECT_EQ(value, InterpolateBreakpoints(kTable, GetParam().input, -7.0)) << "from segment " << start;
    EXPECT_DOUBLE_EQ(value, GetParam().value) << "from segment " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BreakpointLookup,
                         ::testing::Values(LookupCase{-3.0, 1.0},  // below the table: the first value
                                           LookupCase{0.2, 1.0},   // on the first point
                                           LookupCase{0.3, 2.0},   // half-way into the first segment
                                           LookupCase{0.4, 3.0},   // a repeated input takes the first of them
                                           LookupCase{0.7, 8.0},   // half-way from the second 0.4 point
                                           LookupCase{1.0, 11.0},  // on the last point
                                           LookupCase{1.01, -7.0}, // past the table: the fixed value
                                           LookupCase{NAN, -7.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Input", c.input);
                         });

TEST(Breakpoints, EmptyTableGivesThePastValue)
{
  EXPECT_EQ(InterpolateBreakpoints({}, 0.5, 4.0), 4.0);
}

TEST(Breakpoints, RememberedSegmentGivesTheFullSearchResultsBitForBit)
{
  // Sweeps up and down through every segment (the repeated 0.4 included),
  // jumps, both ends, points exactly on the table and NaN, each compared with
  // the search without memory.
  std::vector<double> xs;
  for (double x = -0.05; x < 1.1; x += 0.0013)
    xs.push_back(x);
  for (double x = 1.1; x > -0.05; x -= 0.0029)
    xs.push_back(x);
  xs.insert(xs.end(), {0.4, 0.4, 0.2, 1.0, 0.39999999999999997, 0.7, NAN, 0.7, 1.0000000000000002, 0.3, 0.2});
  odl::dsp::BreakpointSegment segment;
  for (double x : xs)
  {
    const double expected = InterpolateBreakpoints(kTable, x, -7.0);
    const double got = InterpolateBreakpoints(kTable, x, -7.0, segment);
    if (std::isnan(expected))
      ASSERT_TRUE(std::isnan(got)) << x;
    else
      ASSERT_EQ(got, expected) << x;
  }
}
