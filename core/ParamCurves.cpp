/*
 * Turns each parameter's normalized value into the plain number the engine uses, one function per
 * parameter. Most curves read a breakpoint table from ParamShapeTables through
 * ParamBreakpointTable::ValueAt and then limit the result. The cutoff pair does its own lookup: it
 * searches the panel positions with FirstAtOrAbove and interpolates in log2 of Hz, read from
 * CutoffBreakpointTable. The Lfo2Rate pair and PulseWidth use closed formulas instead of tables.
 */
#include "core/ParamCurves.h"

#include <cmath>

#include "core/ParamShapeTables.h"
#include "engine/DspMath.h"

namespace odl
{

namespace
{
using Interp = ParamBreakpointTable::Interp;

using dsp::ClampUnit;

// The table's value for the normalized value u on the scale of its x (100 for
// the panel tables, 1 for those on the normalized value itself): u clamped
// into 0..1 first, except that a u that is not a number takes the last
// point's value, as every curve gives it.
double TableValue(const ParamBreakpointTable& table, double u, double scale, Interp interp)
{
  if (std::isnan(u))
    return table.LastY();
  return table.ValueAt(scale * ClampUnit(u), interp);
}

double Limit(double v, double lo, double hi)
{
  // The maximum is applied before the minimum, so when lo is above hi the result is lo. A NaN v
  // fails both tests and comes back as NaN.
  if (v > hi)
    v = hi;
  if (v < lo)
    v = lo;
  return v;
}

// Tables on the 0..100 panel scale.
double PanelCurve(const ParamBreakpointTable& table, double u, double lo, double hi, Interp interp = Interp::Linear)
{
  return Limit(TableValue(table, u, 100.0, interp), lo, hi);
}

// Runs once, while CutoffBreakpointTable below is initialized. Storing log2(Hz) lets each cutoff
// call interpolate geometrically in Hz with one exp2, with no logs taken of the table on each
// call.
std::array<double, kNumCutoffBreakpoints> MakeCutoffBreakpointTable()
{
  std::array<double, kNumCutoffBreakpoints> table{};
  for (int i = 0; i < kNumCutoffBreakpoints; ++i)
    table[static_cast<size_t>(i)] = std::log2(shapetables::kVcfCutoffHz[i]);
  return table;
}

// First i in 1..last with values[i] >= key (binary search); values rise.
int FirstAtOrAbove(const double* values, int count, double key)
{
  // The search starts at 1, not 0, so the result always has a point below it. A key at or below
  // values[1] gives 1, and a key above every value gives count - 1. Example: with values {0, 10,
  // 20, 30} and key 15, mid 2 (20 >= 15) sets hi to 2, then mid 1 (10 < 15) sets lo to 2, so the
  // result is 2: the segment from 10 to 20.
  int lo = 1;
  int hi = count - 1;
  while (lo < hi)
  {
    const int mid = (lo + hi) / 2;
    if (values[mid] >= key)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}
} // namespace

const std::array<double, kNumCutoffBreakpoints> CutoffBreakpointTable = MakeCutoffBreakpointTable();

double VcfCutoffFromNormalized(double normalized, double minimum, double maximum)
{
  // A NaN minimum or maximum also lands here, because each negated comparison is true for NaN, so
  // Limit below always gets a range with 0 < minimum < maximum.
  if (!(minimum > 0.0) || !(maximum > minimum))
    return minimum;
  // A NaN input counts as the top of the scale, 30 kHz, as it counts as 1 for every curve, and is
  // then limited to the range.
  if (std::isnan(normalized))
    return Limit(30000.0, minimum, maximum);
  const double p = 100.0 * ClampUnit(normalized);
  const double* P = shapetables::kVcfCutoffX;
  const int i = FirstAtOrAbove(P, kNumCutoffBreakpoints, p);
  const double l0 = CutoffBreakpointTable[static_cast<size_t>(i - 1)];
  const double l1 = CutoffBreakpointTable[static_cast<size_t>(i)];
  // Interpolating log2(Hz) linearly makes the Hz geometric within a segment. Halfway between
  // hypothetical points of 100 Hz and 400 Hz, this gives exp2((log2 100 + log2 400) / 2) = 200 Hz.
  const double hz = std::exp2(l0 + (p - P[i - 1]) / (P[i] - P[i - 1]) * (l1 - l0));
  return Limit(hz, minimum, maximum);
}

double VcfCutoffToNormalized(double hz)
{
  const double* F = shapetables::kVcfCutoffHz;
  const double* P = shapetables::kVcfCutoffX;
  if (!(hz > F[0]))
    return 0.0;
  if (hz >= F[kNumCutoffBreakpoints - 1])
    return 1.0;
  const int i = FirstAtOrAbove(F, kNumCutoffBreakpoints, hz);
  const double l0 = CutoffBreakpointTable[static_cast<size_t>(i - 1)];
  const double l1 = CutoffBreakpointTable[static_cast<size_t>(i)];
  // Here F[i-1] < hz <= F[i], and a NaN hz has already returned 0 above. The bracketing Hz
  // therefore differ, and the linear fallback only runs if their log2 values round to the same
  // double.
  const double t = (l1 != l0) ? (std::log2(hz) - l0) / (l1 - l0) : (hz - F[i - 1]) / (F[i] - F[i - 1]);
  return Limit((P[i - 1] + t * (P[i] - P[i - 1])) / 100.0, 0.0, 1.0);
}

double BalanceCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  // The balance table's x is the normalized value itself (scale 1), and its y is returned
  // unlimited; the parameter's range plays no part.
  return TableValue(shapetables::kBalance, normalized, 1.0, Interp::Linear);
}

double GlideTimeCurve(double normalized, double minimum, double maximum)
{
  return Limit(TableValue(shapetables::kGlideTime, normalized, 1.0, Interp::Linear), minimum, maximum);
}

double Lfo2RateCurve(double normalized, double minimum, double maximum)
{
  if (!(minimum > 0.0) || !(maximum > minimum))
    return minimum;
  // Example: u = 0.125 gives 0.125^0.33 ≈ 0.504. With a hypothetical range of 0.1..10 Hz, that is
  // 0.1 · 100^0.504 ≈ 1.02 Hz. NaN gives u = 1 and so the maximum.
  const double u = std::isnan(normalized) ? 1.0 : ClampUnit(normalized);
  return minimum * std::pow(maximum / minimum, std::pow(u, 0.33));
}

double Lfo2RateToNormalized(double value, double minimum, double maximum)
{
  if (!(minimum > 0.0) || !(maximum > minimum) || !(value > minimum))
    return 0.0;
  if (value >= maximum)
    return 1.0;
  // The exponent 3.0303... is 1/0.33, which undoes the u^0.33 of Lfo2RateCurve. q is clamped so
  // that rounding cannot push it out of 0..1.
  const double q = Limit(std::log(value / minimum) / std::log(maximum / minimum), 0.0, 1.0);
  return std::pow(q, 3.0303030303030303);
}

double Vco2FineCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kVco2Fine, normalized, minimum, maximum);
}

double HpfCutoffCurve(double normalized, double minimum, double maximum)
{
  // Rising segments that start above 0 interpolate geometrically; flat runs and segments that
  // start at 0 interpolate linearly.
  return PanelCurve(shapetables::kHpfCutoff, normalized, minimum, maximum, Interp::GeometricWhenRising);
}

double VcfCutoffCurve(double normalized, double minimum, double maximum)
{
  return VcfCutoffFromNormalized(normalized, minimum, maximum);
}

double VcfEnvAmountCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kVcfEnvAmount, normalized, minimum, maximum);
}

double VcfLfoAmountCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kVcfLfoAmount, normalized, minimum, maximum);
}

double VcaLevelCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  // The declared range is ignored and the result is limited to 0..1, as in the other curves below
  // that pass 0.0 and 1.0.
  return PanelCurve(shapetables::kVcaLevel, normalized, 0.0, 1.0);
}

double VcaLfoAmountCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  return PanelCurve(shapetables::kVcaLfoAmount, normalized, 0.0, 1.0);
}

double EnvAttackCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kEnvAttack, normalized, minimum, maximum);
}

double Env1DecayCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kEnv1Decay, normalized, minimum, maximum);
}

double EnvSustainCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  return PanelCurve(shapetables::kEnvSustain, normalized, 0.0, 1.0);
}

double Env1ReleaseCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kEnv1Release, normalized, minimum, maximum);
}

double Env2DecayCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kEnv2Decay, normalized, minimum, maximum);
}

double Env2ReleaseCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kEnv2Release, normalized, minimum, maximum);
}

double Lfo1RateCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kLfo1Rate, normalized, minimum, maximum, Interp::Geometric);
}

double Lfo1DelayCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kLfo1Delay, normalized, minimum, maximum);
}

double VcoModLfoCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kVcoModLfo, normalized, minimum, maximum);
}

double VcoModEnvCurve(double normalized, double minimum, double maximum)
{
  return PanelCurve(shapetables::kVcoModEnv, normalized, minimum, maximum);
}

double PulseWidthCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  const double u = std::isnan(normalized) ? 1.0 : ClampUnit(normalized);
  // A straight falling line with no table: u = 0 gives 50, u = 0.4 gives 30, and u = 1 or NaN
  // gives 0.
  return (1.0 - u) * 50.0;
}

double PwmAmountCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  return PanelCurve(shapetables::kPwmAmount, normalized, 0.0, 1.0);
}

double DynamicsTimeCurve(double normalized, double minimum, double maximum)
{
  (void)minimum;
  (void)maximum;
  return PanelCurve(shapetables::kDynamicsTime, normalized, 0.0, 1.0);
}

} // namespace odl
