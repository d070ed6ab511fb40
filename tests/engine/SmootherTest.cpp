/*
 * Tests Smoother, built as {value, target, coefficient}. Step moves value toward target and
 * returns the new value, snapping exactly onto the target once the gap is small enough.
 * CoefficientFor turns a time constant in seconds and a rate into the coefficient. Value and
 * target are public, so the tests read them directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Smoother.h"
#include "tests/support/CaseName.h"

using odl::dsp::Smoother;

TEST(Smoother, CoefficientOneReachesTheTargetInOneStep)
{
  Smoother s{0.25, 0.75, 1.0};
  EXPECT_EQ(s.Step(), 0.75);
  EXPECT_EQ(s.value, 0.75);
}

struct SnapCase
{
  double value;
  double target;
  double coefficient;
  bool snapsOnFirstStep;
};

class SmootherSnap : public ::testing::TestWithParam<SnapCase>
{
};

TEST_P(SmootherSnap, SnapsExactlyOnceWithinTolerance)
{
  const SnapCase c = GetParam();
  Smoother s{c.value, c.target, c.coefficient};
  const double v = s.Step();
  if (c.snapsOnFirstStep)
    EXPECT_EQ(v, c.target);
  else
    EXPECT_NE(v, c.target);
}

// A gap of 5e-10 toward a zero target snaps on the first step; a gap of 1e-6 does not.
INSTANTIATE_TEST_SUITE_P(Cases, SmootherSnap,
                         ::testing::Values(SnapCase{999.9999995, 1000.0, 0.01, true}, // 5e-7 < 1001e-9
                                           SnapCase{999.99, 1000.0, 0.01, false}, SnapCase{5e-10, 0.0, 0.001, true},
                                           SnapCase{1e-6, 0.0, 0.001, false}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Gap", c.target - c.value);
                         });

TEST(Smoother, EqualValueAndTargetAreReturnedUntouched)
{
  // 0.1 + 0.2 is not exactly 0.3, so value and target are built from the same expression, and Step
  // must return those exact bits.
  Smoother s{0.1 + 0.2, 0.1 + 0.2, 0.5};
  const double before = s.value;
  EXPECT_EQ(s.Step(), before);
}

TEST(Smoother, SettlesExactlyAndStaysThere)
{
  Smoother s{0.0, 1.0, Smoother::CoefficientFor(0.005, 48000.0)};
  int steps = 0;
  // The loop is capped at 100000 steps, so a smoother that never snaps fails the test instead of
  // hanging.
  while (s.value != s.target && steps < 100000)
  {
    s.Step();
    ++steps;
  }
  EXPECT_EQ(s.value, 1.0);
  EXPECT_LT(steps, 100000);
  // One time constant covers 1 - 1/e of the distance.
  Smoother t{0.0, 1.0, Smoother::CoefficientFor(0.005, 48000.0)};
  // 0.005 s at 48 kHz is 240 samples, so 240 steps make one time constant.
  for (int i = 0; i < 240; ++i)
    t.Step();
  EXPECT_NEAR(t.value, 1.0 - std::exp(-1.0), 1e-3);
}

TEST(Smoother, CoefficientIsOneWithoutAPositiveRate)
{
  // A rate of zero or below gives a coefficient of 1, which jumps to the target in one step.
  EXPECT_EQ(Smoother::CoefficientFor(0.01, 0.0), 1.0);
  EXPECT_EQ(Smoother::CoefficientFor(0.01, -48000.0), 1.0);
}
