#include "engine/Biquad.h"

#include <cmath>

namespace odl::dsp
{

double Biquad::Process(double x)
{
  double y = mC.b0 * x + mC.b1 * mX1 + mC.b2 * mX2 - mC.a1 * mY1 - mC.a2 * mY2;
  // A decaying tail would otherwise sink into denormals, which are slow on x86.
  if (std::fabs(y) < 1e-30)
    y = 0.0;
  mX2 = mX1;
  mX1 = x;
  mY2 = mY1;
  mY1 = y;
  return y;
}

void Biquad::Reset()
{
  mX1 = 0.0;
  mX2 = 0.0;
  mY1 = 0.0;
  mY2 = 0.0;
}

} // namespace odl::dsp
