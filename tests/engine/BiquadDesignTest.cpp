/*
 * Checks the biquad designers against their analytic response rather than against stored
 * coefficients. Each test designs a set of coefficients and evaluates |H| on the unit circle with
 * ResponseDb, comparing the gain at DC, at the design frequency and at Nyquist. The high-shelf
 * settings the engine fixes are run at every listed rate; there the poles must lie inside the unit
 * circle, the impulse response must stay finite and decay below 1e-9, and the gain at DC must be
 * unity. The cookbook half-gain shape is only required from 44.1 kHz up. The last test checks that
 * a design frequency above 0.49 of the rate gives the same coefficients bit for bit as one
 * designed at that limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/Biquad.h"
#include "engine/BiquadDesign.h"
#include "tests/support/CaseName.h"

using namespace odl::dsp;

namespace
{

// |H| in dB of normalised coefficients at hz.
double ResponseDb(const BiquadCoefficients& c, double hz, double rateHz)
{
  // z1 is z^-1 on the unit circle, e^(-j*2*pi*hz/rate): hz = 0 gives 1 and hz = rate/2 gives -1.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rateHz);
  const std::complex<double> z2 = z1 * z1;
  // The denominator's leading 1 means the coefficients must already be divided by a0.
  const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
  return 20.0 * std::log10(std::abs(h));
}

// Largest pole radius of 1 + a1 z^-1 + a2 z^-2.
double PoleRadius(const BiquadCoefficients& c)
{
  // These are the roots of z^2 + a1 z + a2. The square root is taken in complex arithmetic, so a
  // negative discriminant gives a conjugate pair instead of NaN.
  const std::complex<double> d = std::sqrt(std::complex<double>(c.a1 * c.a1 - 4.0 * c.a2, 0.0));
  // A radius below 1 is the stability condition the shelf test asserts.
  return std::fmax(std::abs((-c.a1 + d) / 2.0), std::abs((-c.a1 - d) / 2.0));
}

double Db(double linear)
{
  return 20.0 * std::log10(linear);
}

} // namespace

struct ShelfCase
{
  double hz;
  double db;
  double q;
};

class FixedHighShelf : public ::testing::TestWithParam<ShelfCase>
{
};

// The engine's fixed shelves: noise colouring, the voice's HI shelf, the tone filter.
TEST_P(FixedHighShelf, IsStableAndBoundedAtEveryEngineRate)
{
  const ShelfCase c = GetParam();
  // The rates run from 22050 to 384000 Hz, low enough that some design frequencies pass the 0.49 *
  // rate limit.
  for (double rate : {22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0})
  {
    const BiquadCoefficients k = DesignHighShelf(c.hz, c.db, c.q, rate);
    EXPECT_LT(PoleRadius(k), 1.0) << rate;
    Biquad b;
    b.SetCoefficients(k);
    double tail = 0.0;
    // A unit impulse is fed in at n = 0 and the filter then runs on zeros for 20000 samples.
    for (int n = 0; n < 20000; ++n)
    {
      const double y = b.Process(n == 0 ? 1.0 : 0.0);
      ASSERT_TRUE(std::isfinite(y));
      // Only the last 999 samples (n = 19001..19999) count toward the tail peak.
      if (n > 19000)
        tail = std::fmax(tail, std::fabs(y));
    }
    EXPECT_LT(tail, 1e-9) << rate;
    // At 0 Hz z1 = 1, so the gain is (b0+b1+b2)/(1+a1+a2), which a high shelf must keep at 0 dB.
    EXPECT_NEAR(ResponseDb(k, 0.0, rate), 0.0, 1e-9) << rate;
  }
}

TEST_P(FixedHighShelf, HasItsCookbookShapeFromFortyFourKilohertzUp)
{
  const ShelfCase c = GetParam();
  // The lower rates are left out here because, for example, 0.49 * 24000 = 11760 Hz lies below the
  // 14678.61 Hz design frequency, and the limit test shows such a frequency is moved.
  for (double rate : {44100.0, 48000.0, 96000.0, 384000.0})
  {
    const BiquadCoefficients k = DesignHighShelf(c.hz, c.db, c.q, rate);
    // A cookbook shelf has half its gain at the design frequency and all of it at Nyquist.
    EXPECT_NEAR(ResponseDb(k, c.hz, rate), c.db / 2.0, 1e-6) << rate;
    // rate / 2 is Nyquist, where the shelf must give its full gain.
    EXPECT_NEAR(ResponseDb(k, rate / 2.0, rate), c.db, 1e-6) << rate;
  }
}

// The four cases differ in hz or db, so the names built from those two fields are unique even
// though q is left out.
INSTANTIATE_TEST_SUITE_P(EngineShelves, FixedHighShelf,
                         ::testing::Values(ShelfCase{14678.61, -7.91, 0.799}, ShelfCase{2931.0, -15.6, 0.53},
                                           ShelfCase{14678.61, -4.0, 0.799}, ShelfCase{16000.0, -5.0, 0.707}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Hz", c.hz, "Db", c.db);
                         });

TEST(BiquadDesign, LowShelfHasItsGainAtDirectCurrentAndHalfAtTheDesignFrequency)
{
  const BiquadCoefficients k = DesignLowShelf(62.0, 10.7, 0.94, 48000.0);
  EXPECT_NEAR(ResponseDb(k, 0.0, 48000.0), 10.7, 1e-6);
  // 5.35 dB is half the 10.7 dB gain.
  EXPECT_NEAR(ResponseDb(k, 62.0, 48000.0), 5.35, 1e-6);
  // 24000 Hz is Nyquist at 48 kHz, where a low shelf leaves the level unchanged.
  EXPECT_NEAR(ResponseDb(k, 24000.0, 48000.0), 0.0, 1e-6);
}

TEST(BiquadDesign, PeakingHasItsGainAtTheCentreOnly)
{
  const BiquadCoefficients k = DesignPeaking(55.0, -3.0, 2.0, 44100.0);
  EXPECT_NEAR(ResponseDb(k, 55.0, 44100.0), -3.0, 1e-6);
  EXPECT_NEAR(ResponseDb(k, 0.0, 44100.0), 0.0, 1e-6);
  // 22050 Hz is Nyquist at 44.1 kHz.
  EXPECT_NEAR(ResponseDb(k, 22050.0, 44100.0), 0.0, 1e-6);
}

TEST(BiquadDesign, LowPassIsQAtTheDesignFrequencyAndSilentAtNyquist)
{
  const BiquadCoefficients k = DesignLowPass(35.0, 5.0, 48000.0);
  EXPECT_NEAR(ResponseDb(k, 0.0, 48000.0), 0.0, 1e-6);
  // A low-pass's gain at its design frequency equals Q: 20 log10 5 is about 13.98 dB.
  EXPECT_NEAR(ResponseDb(k, 35.0, 48000.0), Db(5.0), 1e-6);
  // At 12 kHz, far above the 35 Hz corner, the response must be below -100 dB.
  EXPECT_LT(ResponseDb(k, 12000.0, 48000.0), -100.0);
}

TEST(BiquadDesign, DesignFrequencyAboveTheLimitActsAsTheLimit)
{
  const double rate = 22050.0;
  // 16000 Hz is above 0.49 * 22050 = 10804.5 Hz.
  const BiquadCoefficients clamped = DesignHighShelf(16000.0, -5.0, 0.707, rate);
  const BiquadCoefficients limit = DesignHighShelf(0.49 * rate, -5.0, 0.707, rate);
  // Exact equality holds only if the frequency is limited before any coefficient arithmetic.
  EXPECT_EQ(clamped.b0, limit.b0);
  EXPECT_EQ(clamped.b1, limit.b1);
  EXPECT_EQ(clamped.b2, limit.b2);
  EXPECT_EQ(clamped.a1, limit.a1);
  EXPECT_EQ(clamped.a2, limit.a2);
}
