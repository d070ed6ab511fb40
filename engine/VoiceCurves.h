#pragma once
// VoiceCurves: the measured response curves of a voice (pitch offsets of the
// VCO-2 ranges, fine tune, mixer balance, envelope shaping, cutoff panel scale,
// cross-modulation depth, after-touch on the cutoff). Every curve is a
// breakpoint table: the first point whose input is at or above the argument is
// found and the value is interpolated linearly from the point before it; an
// argument past the last point gives the curve's fixed "beyond" value, and one
// at or below the first point gives the first value. Pure functions, no state.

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
  // Filter-envelope shaping. The overloads with a segment hint give the same
  // results and are cheap for slowly moving arguments (see Env1Modulation).
  static double VcfAttackCurve(double envelope);
  static double VcfAttackCurve(double envelope, std::size_t& segmentHint);
  static double VcfEnvCurve(double envelope);
  static double VcfEnvCurve(double envelope, std::size_t& segmentHint);
  // Amplifier shaping.
  static double VcaAttackCurve(double x);
  static double VcaAttackCurve(double x, std::size_t& segmentHint);
  static double VcaReleaseCurve(double x);
  static double VcaReleaseCurve(double x, std::size_t& segmentHint);
  // After-touch on the cutoff: 0..100 -> octaves.
  static double AfterTouchCutoffOctaves(double panel100);
  // Cutoff panel scale: 0..100 <-> 5..30000 Hz, linear in panel and in log2(Hz).
  static double CutoffHzForPanel(double panel100);
  static double CutoffLog2HzForPanel(double panel100);
  static double CutoffPanelForHz(double hz);
  // The pulse-width knob in percent 0..50 -> oscillator pulse width 0..0.5.
  static double PulseWidthForPercent(double percent);
};

} // namespace odl::dsp
