#include "engine/Breakpoints.h"

namespace odl::dsp
{

double InterpolateBreakpoints(std::span<const Breakpoint> table, double x, double pastValue)
{
  if (table.empty())
    return pastValue;
  if (x <= table[0].input)
    return table[0].value;
  for (std::size_t i = 1; i < table.size(); ++i)
  {
    const Breakpoint& hi = table[i];
    if (hi.input >= x)
    {
      const Breakpoint& lo = table[i - 1];
      const double span = hi.input - lo.input;
      if (!(span > 0.0))
        return hi.value;
      return lo.value + (hi.value - lo.value) * (x - lo.input) / span;
    }
  }
  return pastValue;
}

double InterpolateBreakpoints(std::span<const Breakpoint> table, double x, double pastValue, std::size_t& segment)
{
  const std::size_t n = table.size();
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

} // namespace odl::dsp
