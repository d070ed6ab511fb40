#pragma once
// Delay: stereo echo of two lines fed from the mono sum of the input. The time
// is synced to the host tempo in note values or free in milliseconds; the
// feedback passes a one-pole low-pass ("Tone"); the routing is normal or
// ping-pong; a width control scales the echoes' side signal and an
// equal-power law mixes dry and wet. A change of time never jumps: the old
// and the new read positions are crossfaded over 20 ms.
//
// The two lines are the only memory that an effect allocates, and only in
// Prepare: max(64, ceil(2.5 fs)) samples each. Until prepared the Delay
// passes audio unchanged. Reset costs the same at every sample rate.

#include <array>
#include <vector>

#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

class Delay final : public EffectBase
{
public:
  enum class Mode
  {
    Sync = 0,
    Free = 1
  };

  // The Delay's own copy of the step lengths in beats (the same values as
  // StepDivisionTable), indexed by the synced time 0..11.
  static constexpr std::array<double, 12> kStepBeats = {1.0 / 16.0, 1.0 / 8.0, 1.0 / 6.0, 1.0 / 4.0,
                                                        1.0 / 3.0,  3.0 / 8.0, 1.0 / 2.0, 2.0 / 3.0,
                                                        3.0 / 4.0,  1.0,       3.0 / 2.0, 2.0};

  // Samples per line at a rate: max(64, ceil(2.5 fs)), held at the largest
  // int for rates where that would not fit one.
  static int LineLength(double sampleRate);
  // Samples of the 20 ms crossfade (at least 1), held the same way.
  static int CrossfadeLength(double sampleRate);

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetParam(unsigned index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) noexcept override;

  Mode GetMode() const { return mMode; }
  int GetSyncIndex() const { return mSyncIndex; }
  double GetFreeTimeMs() const { return mFreeTimeMs; }
  bool IsPingPong() const { return mPingPong; }
  double GetFeedback() const { return mFeedback; }
  double GetToneCoefficient() const { return mToneCoefficient; }
  double GetWidth() const { return mWidth; }
  double GetTempoBpm() const { return mTempoBpm; }
  // Samples per line (0 until prepared).
  int GetLineLength() const { return mLength; }
  // The delay in samples that the echoes are read at once any crossfade ends.
  double GetDelaySamples() const { return mCurrentDelay; }
  bool IsCrossfading() const { return mCrossfadeCounter < mCrossfadeLength; }

private:
  void UpdateTime(bool smooth);
  double Read(const std::vector<double>& line, double delaySamples) const;

  double mSampleRate = 48000.0;
  double mTempoBpm = 120.0;

  Mode mMode = Mode::Sync;
  int mSyncIndex = 3;
  double mFreeTimeMs = 350.0;
  bool mPingPong = false;
  double mFeedback = 0.0;
  double mToneCoefficient = 1.0;
  double mWidth = 1.0;
  double mDry = 1.0;
  double mWet = 0.0;

  std::vector<double> mLineA;
  std::vector<double> mLineB;
  int mLength = 0;
  int mWriteIndex = 0;
  // Samples 0..mFilled-1 of both lines have been written since the last
  // clear; the rest reads as silence. Writing starts at index 0 after every
  // clear, so this one bound lets Reset drop the echoes in constant time
  // instead of zeroing megabytes on the caller's thread.
  int mFilled = 0;
  double mToneA = 0.0;
  double mToneB = 0.0;
  double mCurrentDelay = 1.0;
  double mPreviousDelay = 1.0;
  int mCrossfadeCounter = 0;
  int mCrossfadeLength = 0;
};

} // namespace odl::dsp
