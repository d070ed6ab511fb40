#pragma once
// Programme loudness and peaks of a stereo signal at 48 kHz, measured as
// Recommendation ITU-R BS.1770-4 ("Algorithms to measure audio programme
// loudness and true-peak audio level") defines them:
// - loudness: K-weighting (the standard's two second-order sections, with
//   the coefficients it publishes for 48 kHz), mean square per channel over
//   400 ms blocks that overlap by 75 %, channel weights 1 for left and right,
//   an absolute gate at -70 LKFS and a relative gate 10 LU below the loudness
//   of the blocks above the absolute gate; the result in LUFS;
// - sample peak: the largest absolute sample, in dBFS;
// - true peak: the largest absolute value of the signal interpolated to four
//   times the rate (the standard's method: oversample by 4, low-pass, take the
//   largest magnitude), in dBTP. The interpolator passes the original samples
//   unchanged, so the true peak is never below the sample peak.
//
// Used by the factory-preset level tool and its test; not part of the
// product. Not thread-safe: one meter per thread.

#include <array>
#include <cstddef>
#include <vector>

#include "engine/Biquad.h"

namespace odl::factory
{

class LoudnessMeter
{
public:
  // The rate the standard publishes its filter coefficients for: the only one
  // the meter measures at.
  static constexpr int kSampleRate = 48000;

  LoudnessMeter();

  // Appends frames of the left and the right channel.
  void Add(const double* left, const double* right, size_t frames);

  // Gated loudness of everything added so far; minus infinity when no 400 ms
  // block passes the gates (silence, or less than 400 ms of signal).
  double IntegratedLufs() const;
  double SamplePeakDb() const;
  double TruePeakDb() const;

private:
  struct Channel
  {
    dsp::Biquad shelf;    // the pre-filter: the head's effect on high frequencies
    dsp::Biquad highPass; // the revised low-frequency B curve
    // The last 16 samples that the interpolator looks at, each written twice
    // so that they always lie in order, oldest first, at ring[newest + 1..].
    std::array<double, 32> ring{};
    size_t newest = 0;

    void Push(double x);
    const double* Window() const { return ring.data() + newest + 1; }
  };

  void AddFrame(double left, double right);
  // The largest magnitude among the sample in the middle of the window and
  // the three points after it, when that could pass the peak found so far.
  void TrackTruePeak(const double* window, double& peak) const;

  std::array<Channel, 2> mChannels;
  // Sum of the K-weighted squares of both channels per 100 ms step; a gating
  // block is four consecutive steps.
  std::vector<double> mStepSums;
  double mCurrentSum = 0.0;
  size_t mInStep = 0;
  double mSamplePeak = 0.0;
  double mTruePeak = 0.0;
};

} // namespace odl::factory
