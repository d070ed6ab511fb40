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
[[gnu::always_inline]] inline double InterpolateBreakpoints(std::span<const Breakpoint> table, double x,
                                                            double pastValue, std::size_t& segment)
{
  const std::size_t n = table.size();
  // The usual case: x still lies in the segment found last time (1 <= segment
  // < n, in one unsigned comparison).
  if (n > 0 && segment - 1 < n - 1 && table[segment - 1].input < x && x <= table[segment].input)
  {
    // lo.input < x <= hi.input: the span is above 0.
    const Breakpoint& hi = table[segment];
    const Breakpoint& lo = table[segment - 1];
    return lo.value + (hi.value - lo.value) * (x - lo.input) / (hi.input - lo.input);
  }
  // Ends, NaN and tables without a segment: the full search.
  if (n < 2 || !(x > table[0].input) || !(x <= table[n - 1].input))
    return InterpolateBreakpoints(table, x, pastValue);
  std::size_t i = segment < 1 ? 1 : (segment > n - 1 ? n - 1 : segment);
  // table[0].input < x stops the first walk, table[n - 1].input >= x the second.
  while (table[i - 1].input >= x)
    --i;
  while (table[i].input < x)
    ++i;
  segment = i;
  const Breakpoint& hi = table[i];
  const Breakpoint& lo = table[i - 1];
  const double span = hi.input - lo.input;
  if (!(span > 0.0))
    return hi.value;
  return lo.value + (hi.value - lo.value) * (x - lo.input) / span;
}

// The segment a hinted lookup found last, with its ends and spans, so that
// an argument still inside it needs neither the table nor the search. Starts
// empty.
struct BreakpointSegment
{
  double loInput = 0.0;
  double hiInput = -1.0;
  double loValue = 0.0;
  double valueSpan = 0.0;
  double inputSpan = 1.0;
  std::size_t index = 1; // the upper point's index, where the next search starts
};

// The same result as the lookups above, remembering the segment it found.
[[gnu::always_inline]] inline double InterpolateBreakpoints(std::span<const Breakpoint> table, double x,
                                                            double pastValue, BreakpointSegment& segment)
{
  // The same operations on the same values as the search's interpolation.
  if (segment.loInput < x && x <= segment.hiInput)
    return segment.loValue + segment.valueSpan * (x - segment.loInput) / segment.inputSpan;
  std::size_t i = segment.index;
  const double value = InterpolateBreakpoints(table, x, pastValue, i);
  const std::size_t n = table.size();
  if (i >= 1 && i < n && table[i - 1].input < x && x <= table[i].input)
  {
    const Breakpoint& hi = table[i];
    const Breakpoint& lo = table[i - 1];
    segment = {lo.input, hi.input, lo.value, hi.value - lo.value, hi.input - lo.input, i};
  }
  return value;
}

} // namespace odl::dsp
