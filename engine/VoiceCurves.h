#pragma once
// VoiceCurves: the measured response curves of a voice (pitch offsets of the
// VCO-2 ranges, fine tune, mixer balance, envelope shaping, cutoff panel scale,
// cross-modulation depth, after-touch on the cutoff). Every curve is a
// breakpoint table: the first point whose input is at or above the argument is
// found and the value is interpolated linearly from the point before it; an
// argument past the last point gives the curve's fixed "beyond" value, and one
// at or below the first point gives the first value. Pure functions, no state.

#include "engine/Breakpoints.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace odl::dsp
{

class VoiceCurves
{
public:
  struct Gains
  {
    double vco1;
    double vco2;
  };

  // VCO-2 range "HI": semitones above 8' for a fine-knob position 0..100.
  static double HiRangeSemitones(double finePanel100);
  // Fine-knob position 0..1 for a fine tune in cents (inverse of the fine table).
  static double FinePanelForCents(double cents);
  // Mixer balance 0..1 -> equal-power-like gains of VCO-1 and VCO-2.
  static Gains VcoMixCurve(double mix);
  // ENV-1 output 0..1 -> modulation amount 0..1 (the panel position that gives
  // this level). segmentHint is the caller's memory of the last table segment,
  // which makes a slowly moving envelope cheap to convert; any value is valid.
  static double Env1Modulation(double envelope, std::size_t& segmentHint);
  // Cross-modulation knob 0..100 -> depth in octaves.
  static double CrossModOctaves(double panel100);
  // Filter-envelope shaping. The overloads with a segment hint (an index, or a
  // BreakpointSegment) give the same results and are cheap for slowly moving
  // arguments (see Env1Modulation).
  static double VcfAttackCurve(double envelope);
  template <class Hint> static double VcfAttackCurve(double envelope, Hint& segmentHint);
  static double VcfEnvCurve(double envelope);
  template <class Hint> static double VcfEnvCurve(double envelope, Hint& segmentHint);
  // Amplifier shaping.
  static double VcaAttackCurve(double x);
  template <class Hint> static double VcaAttackCurve(double x, Hint& segmentHint);
  static double VcaReleaseCurve(double x);
  template <class Hint> static double VcaReleaseCurve(double x, Hint& segmentHint);
  // After-touch on the cutoff: 0..100 -> octaves.
  static double AfterTouchCutoffOctaves(double panel100);
  // Cutoff panel scale: 0..100 <-> 5..30000 Hz, linear in panel and in log2(Hz).
  static double CutoffHzForPanel(double panel100);
  static double CutoffLog2HzForPanel(double panel100);
  static double CutoffPanelForHz(double hz);
  // The pulse-width knob in percent 0..50 -> oscillator pulse width 0..0.5.
  static double PulseWidthForPercent(double percent);

private:
  // The shaping curves' points (the hinted lookups are inline, below).
  static constexpr std::array<Breakpoint, 21> kVcfAttackTable{
      {{0, 0},         {0.0024, 0.0005}, {0.0039, 0.001}, {0.0145, 0.004}, {0.037, 0.012}, {0.0728, 0.03},
       {0.126, 0.07},  {0.1765, 0.115},  {0.2316, 0.16},  {0.2981, 0.22},  {0.3567, 0.28}, {0.4262, 0.355},
       {0.4861, 0.43}, {0.5465, 0.51},   {0.6174, 0.59},  {0.6781, 0.66},  {0.7385, 0.86}, {0.81, 0.91},
       {0.87, 0.95},   {0.93, 0.98},     {1, 1}}};
  static constexpr std::array<Breakpoint, 26> kVcfEnvTable{
      {{0, 0},           {0.0024, 0.0159}, {0.0039, 0.0259}, {0.0145, 0.0961}, {0.037, 0.2453},  {0.0728, 0.2898},
       {0.126, 0.3325},  {0.1765, 0.3624}, {0.2316, 0.4148}, {0.2981, 0.4652}, {0.3567, 0.5188}, {0.4262, 0.566},
       {0.4861, 0.6132}, {0.5465, 0.6557}, {0.6174, 0.7156}, {0.6781, 0.7568}, {0.7385, 0.8049}, {0.81, 0.8457},
       {0.87, 0.9131},   {0.93, 0.9593},   {1, 1},           {1.2991, 1.09},   {1.637, 1.34},    {1.915, 1.53},
       {2.113, 1.65},    {2.264, 1.77}}};
  static constexpr std::array<Breakpoint, 21> kVcaAttackTable{
      {{0, 0},         {0.05, 0.0002}, {0.1, 0.0002},  {0.15, 0.0003}, {0.2, 0.0005},  {0.25, 0.0016}, {0.3, 0.0044},
       {0.35, 0.0119}, {0.4, 0.0292},  {0.45, 0.0612}, {0.5, 0.097},   {0.55, 0.1491}, {0.6, 0.2115},  {0.65, 0.2753},
       {0.7, 0.3529},  {0.75, 0.4369}, {0.8, 0.5305},  {0.85, 0.631},  {0.9, 0.7704},  {0.95, 0.8813}, {1, 1}}};
  static constexpr std::array<Breakpoint, 30> kVcaReleaseTable{
      {{0, 0},         {0.005, 0.0003}, {0.01, 0.0006}, {0.015, 0.0011}, {0.02, 0.0021}, {0.025, 0.0042},
       {0.03, 0.0066}, {0.035, 0.0112}, {0.04, 0.0152}, {0.045, 0.0233}, {0.05, 0.0306}, {0.1, 0.1168},
       {0.15, 0.2029}, {0.2, 0.2817},   {0.25, 0.3461}, {0.3, 0.4087},   {0.35, 0.4707}, {0.4, 0.5222},
       {0.45, 0.5694}, {0.5, 0.61},     {0.55, 0.646},  {0.6, 0.6836},   {0.65, 0.7196}, {0.7, 0.7614},
       {0.75, 0.8102}, {0.8, 0.8449},   {0.85, 0.8661}, {0.9, 0.9},      {0.95, 0.9481}, {1, 1}}};
};

// Per sample, so defined here where the voice can inline them.

template <class Hint>
[[gnu::always_inline]] inline double VoiceCurves::VcfAttackCurve(double envelope, Hint& segmentHint)
{
  return InterpolateBreakpoints(kVcfAttackTable, std::clamp(envelope, 0.0, 1.0), 1.0, segmentHint);
}

template <class Hint> [[gnu::always_inline]] inline double VoiceCurves::VcfEnvCurve(double envelope, Hint& segmentHint)
{
  return InterpolateBreakpoints(kVcfEnvTable, std::clamp(envelope, 0.0, 2.264), 1.77, segmentHint);
}

template <class Hint> [[gnu::always_inline]] inline double VoiceCurves::VcaAttackCurve(double x, Hint& segmentHint)
{
  return InterpolateBreakpoints(kVcaAttackTable, x, 1.0, segmentHint);
}

template <class Hint> [[gnu::always_inline]] inline double VoiceCurves::VcaReleaseCurve(double x, Hint& segmentHint)
{
  return InterpolateBreakpoints(kVcaReleaseTable, x, 1.0, segmentHint);
}

} // namespace odl::dsp
