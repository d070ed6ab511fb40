#pragma once
// PitchChorusVoice: one detuned voice of the pitch chorus. A two-grain
// delay-line pitch shifter: two read heads half a grain apart drift through
// the line at the pitch ratio and restart every 2048 samples under sine
// windows whose squares add up to one. A feedback low-pass returns the output
// into the line.

#include <vector>

namespace odl::dsp
{

class PitchChorusVoice
{
public:
  static constexpr double kGrainSamples = 2048.0;
  static constexpr double kGrainStartOffset = 1024.0;

  // Grows the line to at least `length` samples (never shrinks); the only
  // allocation of the voice. The line is cleared by the following Reset.
  void EnsureLineLength(int length);
  int LineLength() const { return static_cast<int>(mLine.size()); }

  // Clears the line and the grains, and starts the LFO at lfoPhase.
  void Reset(double lfoPhase) noexcept;

  void SetRatio(double ratio) { mRatio = ratio; }
  double Ratio() const { return mRatio; }
  void SetDelaySamples(double samples) { mDelaySamples = samples; }
  double DelaySamples() const { return mDelaySamples; }

  // The LFO value sin(phase) before the phase advances by `increment`.
  double NextLfo(double increment);

  // One sample: x is the input, modulation the extra delay in samples.
  // Requires a line of at least 4 samples.
  double Process(double x, double modulation, double feedback, double lowpassCoefficient) noexcept;

private:
  struct Grain
  {
    double phase = 0.0;
    double offset = kGrainStartOffset;
  };

  double ReadGrain(const Grain& g, double modulation) const;

  std::vector<double> mLine;
  int mWriteIndex = 0;
  Grain mGrains[2]{{0.0, kGrainStartOffset}, {0.5, kGrainStartOffset}};
  double mRatio = 1.0;
  double mDelaySamples = 0.0;
  double mLfoPhase = 0.0;
  double mLastOutput = 0.0;
  double mLowpassState = 0.0;
};

} // namespace odl::dsp
