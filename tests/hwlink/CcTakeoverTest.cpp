#include <gtest/gtest.h>

#include <vector>

#include "hwlink/CcTakeover.h"

using odl::hwlink::ApplyCcTakeover;
using odl::hwlink::CcTakeoverState;

namespace
{
// One controller value and what it should do: accepted with `value`, or
// ignored (the parameter keeps what it had).
struct Step
{
  int v;
  bool accepted;
  double value;
};

struct TakeoverCase
{
  const char* label;
  int mode;
  double start; // the parameter's normalized value before the first step
  std::vector<Step> steps;
};

class CcTakeoverTest : public ::testing::TestWithParam<TakeoverCase>
{
};
} // namespace

// The caller's part, as the controller map does it: an accepted value
// becomes the parameter's value and the record's lastNorm.
TEST_P(CcTakeoverTest, FollowsTheModesRule)
{
  const TakeoverCase& c = GetParam();
  CcTakeoverState state;
  double n = c.start;
  for (size_t k = 0; k < c.steps.size(); ++k)
  {
    const Step& s = c.steps[k];
    const auto r = ApplyCcTakeover(state, c.mode, s.v, n);
    EXPECT_EQ(r.accepted, s.accepted) << c.label << ", step " << k;
    if (r.accepted)
    {
      EXPECT_NEAR(r.value, s.value, 5e-5) << c.label << ", step " << k;
      n = r.value;
      state.lastNorm = n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CcTakeoverTest,
    ::testing::Values(
        TakeoverCase{"jump", 0, 0.9, {{64, true, 0.50394}, {0, true, 0.0}, {127, true, 1.0}}},
        TakeoverCase{
            "pickup_within_half_a_step", 1, 0.5, {{10, false, 0}, {63, true, 63 / 127.0}, {20, true, 20 / 127.0}}},
        TakeoverCase{"pickup_passing_through", 1, 0.5, {{10, false, 0}, {100, true, 100 / 127.0}}},
        TakeoverCase{"pickup_from_above", 1, 0.25, {{120, false, 0}, {90, false, 0}, {31, true, 31 / 127.0}}},
        TakeoverCase{
            "scaling_from_0_8", 2, 0.8, {{64, false, 0}, {95, true, 0.8984}, {127, true, 1.0}, {0, true, 0.0}}},
        TakeoverCase{
            "scaling_same_value_twice", 2, 0.4, {{30, false, 0}, {40, true, 0.4 + 10 / 97.0 * 0.6}, {40, false, 0}}},
        TakeoverCase{"scaling_downwards", 2, 0.6, {{100, false, 0}, {50, true, 0.3}}},
        TakeoverCase{"unknown_mode_scales", 7, 0.8, {{64, false, 0}, {95, true, 0.8984}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CcTakeover, PickupMustCatchAValueThatSomethingElseSet)
{
  CcTakeoverState state;
  auto r = ApplyCcTakeover(state, 1, 64, 64 / 127.0);
  ASSERT_TRUE(r.accepted);
  state.lastNorm = r.value;
  // The page moves the parameter to 0.9: the controller lost it.
  r = ApplyCcTakeover(state, 1, 66, 0.9);
  EXPECT_FALSE(r.accepted);
  r = ApplyCcTakeover(state, 1, 70, 0.9);
  EXPECT_FALSE(r.accepted);
  r = ApplyCcTakeover(state, 1, 118, 0.9); // passes 114.3
  EXPECT_TRUE(r.accepted);
}

TEST(CcTakeover, ScalingReanchorsWhenTheParameterMovedElsewhere)
{
  CcTakeoverState state;
  ApplyCcTakeover(state, 2, 64, 0.5);
  auto r = ApplyCcTakeover(state, 2, 74, 0.5);
  ASSERT_TRUE(r.accepted);
  state.lastNorm = r.value;
  // The page sets 0.2; the next move scales from there, not from r.value.
  r = ApplyCcTakeover(state, 2, 84, 0.2);
  ASSERT_TRUE(r.accepted);
  EXPECT_NEAR(r.value, 0.2 + 10.0 / 53.0 * 0.8, 1e-12);
}
