/*
 * Turns a corner frequency, gain and Q into biquad coefficients. DesignAngles sanitises the inputs
 * and yields cos(w0) and alpha, each design builds six raw coefficients from these, and Normalise
 * divides them by a0.
 */
#include "engine/BiquadDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace odl::dsp
{

namespace
{

struct Angles
{
  double cosW0;
  double alpha;
};

// Frequencies are kept inside 1 Hz .. 0.49 x rate so that sin(w0) stays positive.
Angles DesignAngles(double hz, double q, double rateHz)
{
  const double rate = rateHz > 0.0 ? rateHz : 48000.0;
  // A NaN frequency becomes 1 Hz and a NaN Q becomes 0.7071. The Q floor of 1e-3 keeps alpha
  // finite. Example: 1000 Hz at 48000 gives w0 ≈ 0.1309, cos ≈ 0.9914 and, at Q 0.7071, alpha ≈
  // 0.0923.
  const double f = std::clamp(std::isnan(hz) ? 1.0 : hz, 1.0, 0.49 * rate);
  const double qq = std::max(std::isnan(q) ? 0.7071 : q, 1e-3);
  const double w0 = 2.0 * std::numbers::pi * f / rate;
  return {std::cos(w0), std::sin(w0) / (2.0 * qq)};
}

BiquadCoefficients Normalise(double b0, double b1, double b2, double a0, double a1, double a2)
{
  // For finite gains a0 is above 0 in every design here, because alpha > 0 and a > 0.
  return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

} // namespace

BiquadCoefficients DesignHighShelf(double hz, double db, double q, double rateHz)
{
  const Angles w = DesignAngles(hz, q, rateHz);
  // a is the square root of the linear gain: for example, +6 dB gives a ≈ 1.413.
  const double a = std::pow(10.0, db / 40.0);
  // The shelves share the term 2 sqrt(a) alpha in their numerator and denominator.
  const double s = 2.0 * std::sqrt(a) * w.alpha;
  const double a0 = (a + 1.0) - (a - 1.0) * w.cosW0 + s;
  return Normalise(a * ((a + 1.0) + (a - 1.0) * w.cosW0 + s), -2.0 * a * ((a - 1.0) + (a + 1.0) * w.cosW0),
                   a * ((a + 1.0) + (a - 1.0) * w.cosW0 - s), a0, 2.0 * ((a - 1.0) - (a + 1.0) * w.cosW0),
                   (a + 1.0) - (a - 1.0) * w.cosW0 - s);
}

BiquadCoefficients DesignLowShelf(double hz, double db, double q, double rateHz)
{
  const Angles w = DesignAngles(hz, q, rateHz);
  const double a = std::pow(10.0, db / 40.0);
  const double s = 2.0 * std::sqrt(a) * w.alpha;
  const double a0 = (a + 1.0) + (a - 1.0) * w.cosW0 + s;
  return Normalise(a * ((a + 1.0) - (a - 1.0) * w.cosW0 + s), 2.0 * a * ((a - 1.0) - (a + 1.0) * w.cosW0),
                   a * ((a + 1.0) - (a - 1.0) * w.cosW0 - s), a0, -2.0 * ((a - 1.0) + (a + 1.0) * w.cosW0),
                   (a + 1.0) + (a - 1.0) * w.cosW0 - s);
}

BiquadCoefficients DesignPeaking(double hz, double db, double q, double rateHz)
{
  const Angles w = DesignAngles(hz, q, rateHz);
  const double a = std::pow(10.0, db / 40.0);
  return Normalise(1.0 + w.alpha * a, -2.0 * w.cosW0, 1.0 - w.alpha * a, 1.0 + w.alpha / a, -2.0 * w.cosW0,
                   1.0 - w.alpha / a);
}

BiquadCoefficients DesignLowPass(double hz, double q, double rateHz)
{
  const Angles w = DesignAngles(hz, q, rateHz);
  const double oneMinusCos = 1.0 - w.cosW0;
  return Normalise(oneMinusCos * 0.5, oneMinusCos, oneMinusCos * 0.5, 1.0 + w.alpha, -2.0 * w.cosW0, 1.0 - w.alpha);
}

} // namespace odl::dsp
