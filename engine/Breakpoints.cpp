/*
 * Looks up a value by scanning from the start for the first point whose input reaches x.
 */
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
      // Two points with equal input form a step, and the upper value is taken.
      if (!(span > 0.0))
        return hi.value;
      return lo.value + (hi.value - lo.value) * (x - lo.input) / span;
    }
  }
  return pastValue;
}

} // namespace odl::dsp
