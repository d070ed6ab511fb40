#pragma once
// Measured response curves as breakpoint tables of (input, value) pairs.

#include <cstddef>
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
// The same result for a table sorted by input, for arguments that move little
// from call to call: the search starts at segment (the index of the upper point
// found last time) and stores the one it finds there.
double InterpolateBreakpoints(std::span<const Breakpoint> table, double x, double pastValue, std::size_t& segment);

} // namespace odl::dsp
