#pragma once
// One direct-form-I second-order section: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2,
// with coefficients already normalised by a0.

namespace odl::dsp
{

struct BiquadCoefficients
{
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;
};

class Biquad
{
public:
  // Takes new coefficients; the states are kept so a redesign does not click.
  void SetCoefficients(const BiquadCoefficients& c) { mC = c; }

  double Process(double x) noexcept;
  void Reset() noexcept;

private:
  BiquadCoefficients mC;
  double mX1 = 0.0;
  double mX2 = 0.0;
  double mY1 = 0.0;
  double mY2 = 0.0;
};

} // namespace odl::dsp
