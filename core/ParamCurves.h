#pragma once
// Engine value curves: the normalized value 0..1 of a parameter turned into
// the plain number the engine's setters take. Each curve is the twin of one
// parameter shape and gives the same number for every input, so a knob
// position means the same value to the host, the editor page and the engine.
//
// All curves take (normalized, minimum, maximum); the normalized value is
// clamped to 0..1 and NaN counts as 1 (the last point). No curve allocates or
// keeps state; they may be called from any thread.

#include <array>

namespace odl
{

using ParamCurve = double (*)(double normalized, double minimum, double maximum);

constexpr int kNumCutoffBreakpoints = 19;
// log2 of the cutoff curve's 19 frequencies, filled when the module loads.
extern const std::array<double, kNumCutoffBreakpoints> CutoffBreakpointTable;

// Hz from the cutoff panel scale, interpolated in log2(Hz) and limited to
// minimum..maximum; the minimum itself when the range is empty or not above 0.
double VcfCutoffFromNormalized(double normalized, double minimum, double maximum);
// The inverse, independent of the parameter's range: 5 Hz and below give 0,
// 30 kHz and above 1.
double VcfCutoffToNormalized(double hz);

double BalanceCurve(double normalized, double minimum, double maximum);
double GlideTimeCurve(double normalized, double minimum, double maximum);
double Lfo2RateCurve(double normalized, double minimum, double maximum);
double Vco2FineCurve(double normalized, double minimum, double maximum);
double HpfCutoffCurve(double normalized, double minimum, double maximum);
double VcfCutoffCurve(double normalized, double minimum, double maximum);
double VcfEnvAmountCurve(double normalized, double minimum, double maximum);
double VcfLfoAmountCurve(double normalized, double minimum, double maximum);
double VcaLevelCurve(double normalized, double minimum, double maximum);
double VcaLfoAmountCurve(double normalized, double minimum, double maximum);
double EnvAttackCurve(double normalized, double minimum, double maximum);
double Env1DecayCurve(double normalized, double minimum, double maximum);
double EnvSustainCurve(double normalized, double minimum, double maximum);
double Env1ReleaseCurve(double normalized, double minimum, double maximum);
double Env2DecayCurve(double normalized, double minimum, double maximum);
double Env2ReleaseCurve(double normalized, double minimum, double maximum);
double Lfo1RateCurve(double normalized, double minimum, double maximum);
double Lfo1DelayCurve(double normalized, double minimum, double maximum);
double VcoModLfoCurve(double normalized, double minimum, double maximum);
double VcoModEnvCurve(double normalized, double minimum, double maximum);
double PulseWidthCurve(double normalized, double minimum, double maximum);
double PwmAmountCurve(double normalized, double minimum, double maximum);
double DynamicsTimeCurve(double normalized, double minimum, double maximum);

// The inverse of Lfo2RateCurve: 0 when v is at or below the minimum (or the
// range is empty or not above 0), 1 at or above the maximum.
double Lfo2RateToNormalized(double value, double minimum, double maximum);

} // namespace odl
