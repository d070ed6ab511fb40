#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/FastTanh.h"
#include "engine/LaneMath.h"
#include "tests/engine/VoiceTestSupport.h"

using odl::dsp::Exp2Approx;
using odl::dsp::FastTanh;
using odl::dsp::ScalarLane;
using odl::dsp::TanhLanes;
using odl::dsp::testing::Bits;

namespace
{

// The shared power of two replaces std::exp2 in the voice: it must stay
// within a few units in the last place of it (far inside 1e-9 relative).
TEST(LaneMath, Exp2StaysWithinRoundingOfTheLibrary)
{
  double worst = 0.0;
  for (int i = -400000; i <= 400000; ++i)
  {
    const double x = i * 1e-4 + 1.234e-7;
    const double exact = std::exp2(x);
    worst = std::max(worst, std::fabs(Exp2Approx(x) - exact) / exact);
  }
  EXPECT_LT(worst, 1e-15);
  for (int n = -1022; n <= 1023; n += 7)
    EXPECT_EQ(Exp2Approx(n), std::ldexp(1.0, n)) << n;
}

TEST(LaneMath, Exp2ClampsItsArgumentAndNeverGivesNaNOrInf)
{
  EXPECT_EQ(Exp2Approx(5000.0), std::ldexp(1.0, 1023));
  EXPECT_EQ(Exp2Approx(-5000.0), std::ldexp(1.0, -1022));
  EXPECT_EQ(Exp2Approx(std::numeric_limits<double>::quiet_NaN()), std::ldexp(1.0, -1022));
  EXPECT_EQ(Exp2Approx(std::numeric_limits<double>::infinity()), std::ldexp(1.0, 1023));
}

// The lanes' tanh is the ladder's and the mixer's FastTanh, bit for bit.
TEST(LaneMath, TanhLanesIsFastTanhBitForBit)
{
  for (int i = -200000; i <= 200000; ++i)
  {
    const double x = i * 1e-4 + 3.1e-9;
    ASSERT_EQ(Bits(TanhLanes(ScalarLane{x}).v), Bits(FastTanh(x))) << x;
  }
  for (double x : {9.2, -9.2, 9.2000000001, -9.2000000001, 1e300, -1e300, 0.0, -0.0})
    EXPECT_EQ(Bits(TanhLanes(ScalarLane{x}).v), Bits(FastTanh(x))) << x;
}

} // namespace
