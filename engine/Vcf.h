#pragma once
// The voice filter: a four-stage transistor-ladder low-pass run N times per
// sample (N chosen so the ladder runs near 192 kHz), with resonance tables for
// feedback and loudness compensation, a slow random cutoff jitter near
// self-oscillation, an output low-pass that tames the oscillating ladder and a
// trace of high-passed input leaking through.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/DspMath.h"

namespace odl::dsp
{

// Which implementation runs the ladder iterations. Both give identical results.
enum class LadderPath : std::uint8_t
{
  Scalar,
  Avx2,
};

class Vcf
{
public:
  Vcf();

  // Rates not above 0 count as 48000. Recomputes everything and clears the states.
  void Prepare(double rateHz);
  // Called once per sample by the voice: cutoff (below 1 Hz gives 1 Hz, limited
  // to 0.49 x rate) and resonance (clamped 0..1). Also advances the jitter.
  void SetCutoffResonance(double hz, double resonance);
  // The same, for a caller that already holds log2(hz) (to rounding): it then
  // serves the cutoff-dependent coefficients instead of a fresh logarithm. It
  // is ignored when hz lies outside 1 Hz .. 0.49 x rate and gets clamped.
  void SetCutoffResonance(double hz, double log2Hz, double resonance);
  // One output sample, ladder on the path chosen once per process.
  double Process(double x) noexcept;
  // One output sample on the given ladder path; Avx2 runs the scalar path on a
  // processor without AVX2.
  double Process(double x, LadderPath path) noexcept;
  // The states after the ladder (the output stage's low-pass and high-pass).
  struct OutputState
  {
    double low1 = 0.0;
    double low2 = 0.0;
    double highIn = 0.0;
    double high1 = 0.0;
    double high2 = 0.0;
  };
  // For VoiceBank, which keeps the states of many voices' filters side by
  // side while they play: the four stage states, the output stage's states
  // and the coefficients of the output stage.
  double* LadderStages() { return mStage; }
  OutputState& OutputStates() { return mOut; }
  double LowPassCoefficient() const { return mLowPassCoef; }
  double HighPole() const { return mHighPole; }
  // The rest of Process after the ladder's iterations.
  double FinishProcess(double x) noexcept;
  // Ladder, output low-pass, input high-pass and jitter value 0. The jitter
  // noise generator runs on: only Prepare seeds it.
  void Reset() noexcept;

  // The path Process(x) uses: Avx2 when CpuHasAvx2, else Scalar.
  static LadderPath DefaultLadderPath();

  double CutoffHz() const { return mCutoffHz; }
  double Resonance() const { return mResonance; }
  int Iterations() const { return mIterations; }
  double StageCoefficient() const { return mG; }
  double FeedbackGain() const { return mK; }
  double OutputGain() const { return mOutputGain; }
  double Feedback() const { return mFeedback; }
  double Compensation() const { return mCompensation; }
  double Blend() const { return mBlend; }
  double HighResonanceWeight() const { return mHighResWeight; }
  double JitterDepth() const { return mJitterDepth; }

  // For the voice bank, which steps the jitter noise and compares the cutoff
  // and resonance of many voices side by side (VoiceLanes::FilterControl):
  // the noise generator's state, and the rest of SetCutoffResonance for a
  // voice whose cutoff or resonance changed or whose tuning jitters: fc and r
  // as SetCutoffResonance stores them, the jitter already stepped, the
  // caller's logarithm of the cutoff when useLog2.
  std::uint32_t JitterNoise() const { return mLcg; }
  double Jitter() const { return mJitter; }
  double JitterPole() const { return mJitterPole; }
  double JitterInput() const { return mJitterInput; }
  double LimitHz() const { return mLimitHz; }
  void SetControlState(double cutoffHz, double resonance, std::uint32_t noise, double jitter)
  {
    mCutoffHz = cutoffHz;
    mResonance = resonance;
    mLcg = noise;
    mJitter = jitter;
  }
  void UpdateFromLanes(double fc, double r, bool useLog2, double log2Hz, double jitter);
  // Whether SetCutoffResonance takes the caller's logarithm for hz: hz lies
  // within 1 Hz..the limit (NaN does not) and the logarithm is a number.
  bool TakesLog2(double hz, double log2Hz) const { return hz >= 1.0 && hz <= mLimitHz && !std::isnan(log2Hz); }
  // Changes with every Prepare (which reseeds the noise and may limit the
  // cutoff), so the bank knows its copy of them is stale.
  std::uint32_t PrepareEpoch() const { return mPrepareEpoch; }

private:
  // The resonance as SetCutoffResonance stores it: NaN is 0, clamped 0..1.
  static double SaneResonance(double r) { return ClampUnit(r); }
  // The rest of SetCutoffResonance once the cutoff is limited and the jitter
  // stepped: stores both and renews what they changed.
  void ApplyCutoffResonance(double fc, double r, bool useLog2, double log2Hz);
  void UpdateResonance();
  // log2Hz is log2 of mCutoffHz.
  void UpdateCoefficients(double log2Hz);
  void UpdateCoefficients();
  void UpdateStageCoefficient();
  void StepJitter();
  // Ladder, output low-pass and input high-pass states 0.
  void ClearStates();
  void ProcessLadderScalar(double x) noexcept;
  // Defined in the AVX2-compiled translation unit; only called when CpuHasAvx2.
  void ProcessLadderAvx2(double x) noexcept;

  alignas(32) double mStage[4] = {0.0, 0.0, 0.0, 0.0};
  double mRateHz = 48000.0;
  double mLimitHz = 0.49 * 48000.0; // the highest cutoff
  double mCutoffHz = 1000.0;
  double mResonance = 0.0;
  double mG = 0.0;
  double mK = 0.0;
  double mOutputGain = 1.0;
  double mFeedback = 0.0;
  double mCompensation = 1.0;
  double mHighResWeight = 0.0;
  double mJitterDepth = 0.0;
  double mBlend = 0.0;
  int mIterations = 2;
  // From the rate and the iteration count: the highest tuning the ladder takes
  // (stage coefficient 0.9) and the iterations' rate N x rate.
  double mStageCapHz = 0.0;
  double mIterationRateHz = 0.0;
  std::size_t mHighResSegment = 1; // starting guess for the next gain lookup
  double mLowPassCoef = 0.0;
  double mHighPole = 0.0;
  OutputState mOut;
  double mJitterPole = 0.0;
  double mJitterInput = 1.0; // 1 - mJitterPole
  double mJitterNorm = 0.0;
  double mJitter = 0.0;
  static constexpr std::uint32_t kInitialLcg = 0x12345u;
  std::uint32_t mLcg = kInitialLcg; // jitter noise; seeded by Prepare
  std::uint32_t mPrepareEpoch = 0;
};

// Per sample, so defined here where the voice can inline them.

inline void Vcf::StepJitter()
{
  mLcg = mLcg * 1664525u + 1013904223u;
  const double white = static_cast<double>(mLcg) / 4294967295.0 * 2.0 - 1.0;
  mJitter = white * mJitterInput + mJitterPole * mJitter;
}

inline void Vcf::ApplyCutoffResonance(double fc, double r, bool useLog2, double log2Hz)
{
  const bool resonanceChanged = r != mResonance;
  const bool cutoffChanged = fc != mCutoffHz;
  mCutoffHz = fc;
  mResonance = r;
  if (resonanceChanged)
    UpdateResonance();
  if (resonanceChanged || cutoffChanged)
  {
    if (useLog2)
      UpdateCoefficients(log2Hz);
    else
      UpdateCoefficients();
  }
  else if (mJitterDepth != 0.0)
    UpdateStageCoefficient(); // only the jittered tuning moved
}

inline void Vcf::SetCutoffResonance(double hz, double log2Hz, double resonance)
{
  // Inside the limits the caller's logarithm belongs to the cutoff.
  if (!TakesLog2(hz, log2Hz))
  {
    SetCutoffResonance(hz, resonance);
    return;
  }
  // The jitter's step reads nothing the resonance's update writes.
  StepJitter();
  ApplyCutoffResonance(hz, SaneResonance(resonance), true, log2Hz);
}

} // namespace odl::dsp
