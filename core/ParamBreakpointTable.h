#pragma once
// A breakpoint table of a parameter shape: points (x_i, y_i) with rising x,
// where x is the panel position (0..100, or the normalized value itself for a
// few shapes) and y the plain value. Both directions of the mapping live here
// so that a shape and its engine curve read the same numbers the same way.

namespace odl
{

class ParamBreakpointTable
{
public:
  enum class Interp
  {
    Linear,
    // y_(i-1) * (y_i / y_(i-1))^t on every segment (all y above 0).
    Geometric,
    // Geometric where 0 < y_(i-1) < y_i, linear elsewhere (flat runs, zero).
    GeometricWhenRising
  };

  constexpr ParamBreakpointTable(const double* x, const double* y, int count)
      : mX(x)
      , mY(y)
      , mCount(count)
  {
  }

  // The y at panel position p, unlimited: the segment is the first one whose
  // upper x is at or above p (a p on a breakpoint uses the segment that ends
  // there); p below the first x gives the first y; p past the last x or NaN
  // gives the last y.
  double ValueAt(double p, Interp interp) const;

  // The panel position of the plain value v, the inverse of ValueAt: v at or
  // below the first y gives the first x, v at or above the last y the last x
  // (when upperTest is false only the first test is made, so a final run of
  // equal points maps to its first point). A value held by a run of equal
  // points maps to the first point of the run. NaN gives the first x.
  double PositionOf(double v, Interp interp, bool upperTest = true) const;

  int Count() const { return mCount; }
  double X(int i) const { return mX[i]; }
  double Y(int i) const { return mY[i]; }
  double LastY() const { return mY[mCount - 1]; }

private:
  const double* mX;
  const double* mY;
  int mCount;
};

} // namespace odl
