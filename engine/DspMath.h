#pragma once
// DspMath: the small arithmetic that the engine's DSP classes share, written
// once: the full circle in radians, the clamp of a unit value with its NaN
// rule, the flush of vanishing values, the triangle of a phase and the
// coefficients of one-pole filters.
// Header only, so the per-sample ones inline where they are used; pure
// functions, callable on any thread.
//
// Every function performs exactly the operations its formula states, in that
// order: the engine's output is compared bit for bit (vector against scalar
// paths, before against after a change), so a caller may replace its own
// spelled-out formula with one of these without changing a single bit.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace odl::dsp
{

// 2 pi: a full cycle of a phase in radians.
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;

// v clamped into 0..1; NaN counts as 0 (and -0 becomes +0). The one rule for
// a unit value that is not a number: it takes the lower end instead of
// travelling on into a state.
inline double ClampUnit(double v) noexcept
{
  // 0 < NaN is false, so std::max(0.0, NaN) is 0.
  return std::min(std::max(0.0, v), 1.0);
}

// Zero for magnitudes far below audibility, so decaying recursive states
// never reach the slow subnormal range even when the host does not flush them.
inline double FlushDenormal(double v) noexcept
{
  return std::fabs(v) < 1e-30 ? 0.0 : v;
}

// The triangle wave of a phase in radians, 0..2 pi: +1 at 0, -1 at pi.
inline double TriangleOfPhase(double radians) noexcept
{
  return std::fabs(radians / kTwoPi - 0.5) * 4.0 - 1.0;
}

// The pole exp(-2 pi fc / fs) of a one-pole filter whose corner lies at
// cutoffHz: the share of its state that a sample keeps (the high-pass
// y = p (y1 + x - x1), the DC blocker y = x - x1 + p y1).
inline double PoleForCutoff(double cutoffHz, double sampleRate) noexcept
{
  return std::exp(-kTwoPi * cutoffHz / sampleRate);
}

// The coefficient 1 - exp(-2 pi fc / fs) of the one-pole low-pass
// y += c (x - y) whose corner lies at cutoffHz.
inline double LowpassCoefficient(double cutoffHz, double sampleRate) noexcept
{
  return 1.0 - PoleForCutoff(cutoffHz, sampleRate);
}

// The pole exp(-1 / n) of a one-pole filter with a time constant of n
// samples: after n samples a step has come within 1/e of its end.
inline double PoleForTimeConstant(double samples) noexcept
{
  return std::exp(-1.0 / samples);
}

} // namespace odl::dsp
