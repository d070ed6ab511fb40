/*
 * Decides whether one controller value takes over a parameter under the knob mode, and what
 * normalized value it sets, updating the parameter's take-over record on every call.
 */
#include "hwlink/CcTakeover.h"

#include <algorithm>
#include <cmath>

namespace odl::hwlink
{

namespace
{
constexpr double kSameValue = 1e-9;
}

CcTakeoverResult ApplyCcTakeover(CcTakeoverState& state, int32_t mode, int32_t v, double n)
{
  const double e = v / 127.0;
  if (mode == kKnobJump)
  {
    state.anchor = e;
    state.lastCc = v;
    return {true, e};
  }
  if (mode == kKnobPickup)
  {
    const double target = 127.0 * n;
    // Still within 1e-9 of where this controller last left it, so the parameter counts as caught.
    const bool unchanged = state.lastNorm >= 0.0 && std::fabs(n - state.lastNorm) <= kSameValue;
    const bool near = std::fabs(v - target) <= 0.5;
    const bool passed = state.lastCc >= 0 && target >= std::min(state.lastCc, v) && target <= std::max(state.lastCc, v);
    state.lastCc = v;
    if (unchanged || near || passed)
      return {true, e};
    state.lastNorm = -1.0;
    return {false, 0.0};
  }
  // Scaling.
  if (state.anchor < 0.0 || state.lastNorm < 0.0 || std::fabs(n - state.lastNorm) > kSameValue)
    state.anchor = n;
  const int32_t h = state.lastCc;
  state.lastCc = v;
  // The first value received, or a repeat of the last one, sets nothing.
  if (h < 0 || v == h)
    return {false, 0.0};
  const double d = v - h;
  // Example: h = 64, anchor 0.5, v = 96 gives 0.5 + 32/63 × 0.5 ≈ 0.754; v = 127 from there
  // reaches exactly 1.0.
  double x = d > 0.0 ? state.anchor + d / (127.0 - h) * (1.0 - state.anchor) : state.anchor + d / h * state.anchor;
  x = std::clamp(x, 0.0, 1.0);
  state.anchor = x;
  return {true, x};
}

} // namespace odl::hwlink
