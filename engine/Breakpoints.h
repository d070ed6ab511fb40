#pragma once
// Measured response curves as breakpoint tables of (input, value) pairs.

#include <span>

namespace odl::dsp
{

struct Breakpoint
{
  double input;
  double value;
};

// Finds the first point whose input is at least x and interpolates linearly from
// the point before it. At or below the first point the first value is returned;
// past the last point (or for NaN input) pastValue is returned.
double InterpolateBreakpoints(std::span<const Breakpoint> table, double x, double pastValue);

} // namespace odl::dsp
