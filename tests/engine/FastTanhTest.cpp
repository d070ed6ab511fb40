/*
 * Checks FastTanh against std::tanh: exactly +-1 beyond its knee, within 1e-6 of std::tanh over
 * +-9.2, and odd and non-decreasing over that range.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/FastTanh.h"

using odl::dsp::FastTanh;

TEST(FastTanh, IsExactlyFullScaleBeyondItsKnee)
{
  EXPECT_EQ(FastTanh(10.0), 1.0);
  EXPECT_EQ(FastTanh(-10.0), -1.0);
  EXPECT_EQ(FastTanh(1e300), 1.0);
  EXPECT_EQ(FastTanh(-1e300), -1.0);
}

TEST(FastTanh, FollowsTanhClosely)
{
  double worst = 0.0;
  for (double x = -9.2; x <= 9.2; x += 0.001)
    worst = std::fmax(worst, std::fabs(FastTanh(x) - std::tanh(x)));
  EXPECT_LT(worst, 1e-6);
}

TEST(FastTanh, IsOddAndMonotonic)
{
  double previous = -1.0;
  for (double x = -9.2; x <= 9.2; x += 0.01)
  {
    const double y = FastTanh(x);
    EXPECT_EQ(y, -FastTanh(-x));
    EXPECT_GE(y, previous);
    previous = y;
  }
}
