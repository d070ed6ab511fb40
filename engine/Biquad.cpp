#include "engine/Biquad.h"

#include "engine/DspMath.h"

namespace odl::dsp
{

double Biquad::Process(double x) noexcept
{
  // A decaying tail would otherwise sink into denormals, which are slow on x86.
  const double y = FlushDenormal(mC.b0 * x + mC.b1 * mX1 + mC.b2 * mX2 - mC.a1 * mY1 - mC.a2 * mY2);
  mX2 = mX1;
  mX1 = x;
  mY2 = mY1;
  mY1 = y;
  return y;
}

void Biquad::Reset() noexcept
{
  mX1 = 0.0;
  mX2 = 0.0;
  mY1 = 0.0;
  mY2 = 0.0;
}

} // namespace odl::dsp
