#pragma once
// EQ3Band: low shelf, peaking band and high shelf. Each shelf is three equal
// second-order sections that each carry a third of the band's gain, for a
// steeper slope than one section; the peak has Q = 1. Left and right run
// through the same coefficients with their own histories.

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class EQ3Band final : public EffectBase
{
public:
  // Band gain in dB of a normalised value: -36 dB at 0, 0 dB at 0.5, +12 dB at 1.
  static double GainDbForValue(double v);

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetParam(unsigned index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) noexcept override;

  double GetLowGainDb() const { return mLowGainDb; }
  double GetLowFreqHz() const { return mLowFreqHz; }
  double GetMidGainDb() const { return mMidGainDb; }
  double GetMidFreqHz() const { return mMidFreqHz; }
  double GetHighGainDb() const { return mHighGainDb; }
  double GetHighFreqHz() const { return mHighFreqHz; }
  // The frequency that the band's sections are actually designed for, after
  // clamping into 10 Hz .. 0.45 fs.
  double DesignFrequencyHz(double hz) const;

private:
  struct Section
  {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    // Histories, left then right.
    double x1L = 0.0, x2L = 0.0, y1L = 0.0, y2L = 0.0;
    double x1R = 0.0, x2R = 0.0, y1R = 0.0, y2R = 0.0;

    // Both channels through this section, in place.
    void Run(double& left, double& right);
    void Clear();
  };

  static constexpr int kShelfSections = 3;
  static constexpr int kSectionCount = 2 * kShelfSections + 1;
  static constexpr int kPeakSection = kShelfSections;

  void UpdateLowShelf();
  void UpdatePeak();
  void UpdateHighShelf();

  double mSampleRate = 48000.0;
  double mLowGainDb = 0.0;
  double mLowFreqHz = 200.0;
  double mMidGainDb = 0.0;
  double mMidFreqHz = 1000.0;
  double mHighGainDb = 0.0;
  double mHighFreqHz = 5000.0;
  Section mSections[kSectionCount];
};

} // namespace odl::dsp
