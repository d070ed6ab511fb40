#include "core/ParamBreakpointTable.h"

#include <cmath>

namespace odl
{

namespace
{
bool UsesGeometric(ParamBreakpointTable::Interp interp, double lo, double hi)
{
  switch (interp)
  {
  case ParamBreakpointTable::Interp::Geometric:
    return lo > 0.0 && hi > 0.0;
  case ParamBreakpointTable::Interp::GeometricWhenRising:
    return lo > 0.0 && lo < hi;
  case ParamBreakpointTable::Interp::Linear:
    break;
  }
  return false;
}

// The value at t (0..1) of the segment from y0 to y1.
double Interpolate(ParamBreakpointTable::Interp interp, double y0, double y1, double t)
{
  if (UsesGeometric(interp, y0, y1))
    return y0 * std::pow(y1 / y0, t);
  return y0 + t * (y1 - y0);
}
} // namespace

double ParamBreakpointTable::ValueAt(double p, Interp interp) const
{
  for (int i = 1; i < mCount; ++i)
  {
    if (!(p <= mX[i]))
      continue;
    const double x0 = mX[i - 1];
    const double y0 = mY[i - 1];
    const double y1 = mY[i];
    if (p <= x0)
      return y0;
    return Interpolate(interp, y0, y1, (p - x0) / (mX[i] - x0));
  }
  return mY[mCount - 1];
}

double ParamBreakpointTable::PositionOf(double v, Interp interp, bool upperTest) const
{
  if (!(v > mY[0]))
    return mX[0];
  if (upperTest && v >= mY[mCount - 1])
    return mX[mCount - 1];
  for (int i = 1; i < mCount; ++i)
  {
    if (!(mY[i] >= v))
      continue;
    // ValueAt's rounding may end a segment below this one an ulp past its y
    // (30.39 Hz comes out as 30.390000000000004): a value that ValueAt gave
    // at such an end belongs there, not to this segment, which may be the far
    // end of a run of equal points. Only the points just below v can be
    // such ends.
    const double below = mY[i - 1];
    int end = i;
    for (int j = i - 1; j >= 1 && mY[j] == below; --j)
      if (Interpolate(interp, mY[j - 1], mY[j], 1.0) >= v)
        end = j;
    i = end;
    const double y0 = mY[i - 1];
    const double y1 = mY[i];
    double t = 0.0;
    if (y1 != y0)
    {
      if (UsesGeometric(interp, y0, y1))
        t = std::log(v / y0) / std::log(y1 / y0);
      else
        t = (v - y0) / (y1 - y0);
    }
    return mX[i - 1] + t * (mX[i] - mX[i - 1]);
  }
  return mX[mCount - 1];
}

} // namespace odl
