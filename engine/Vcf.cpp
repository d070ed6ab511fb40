#include "engine/Vcf.h"

#include "engine/CpuFeatures.h"
#include "engine/DspMath.h"
#include "engine/FastTanh.h"
#include "engine/VoiceLanes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace odl::dsp
{

namespace
{

// Ladder feedback and loudness compensation for resonance 0, 0.025, ..., 1.
constexpr std::array<double, 41> kFeedbackTable{
    0.136, 0.2,   0.27,  0.3,   0.42,  0.55,  0.58,  0.6,   1.376, 1.584, 1.793, 2.083, 2.372, 2.484,
    2.595, 2.74,  2.885, 3.005, 3.124, 3.217, 3.31,  3.433, 3.555, 3.645, 3.734, 3.766, 3.798, 3.831,
    3.864, 3.907, 3.949, 4.005, 4.061, 4.087, 4.112, 4.156, 4.2,   4.2,   4.2,   4.2,   4.2};
constexpr std::array<double, 41> kCompensationTable{
    1,      1,      1,      1,      1,      1,      1,      1,      0.8242, 0.7558, 0.6873, 0.6426, 0.598,  0.5543,
    0.5105, 0.4793, 0.448,  0.4148, 0.3816, 0.3585, 0.3355, 0.3101, 0.2848, 0.2692, 0.2537, 0.239,  0.2242, 0.2158,
    0.2075, 0.1949, 0.1823, 0.1738, 0.1654, 0.1568, 0.1482, 0.144,  0.1398, 0.1367, 0.1336, 0.132,  0.1304};

// Extra gain (dB) at full resonance over cutoff (Hz), interpolated in log2 frequency.
constexpr std::array<double, 11> kHighResHz{200, 530, 1300, 2000, 3300, 5000, 8000, 12000, 16000, 22000, 30000};
constexpr std::array<double, 11> kHighResDb{2.5, 4, 4.8, 6, 7, 6, 3, 0.5, 0, -10, -18};

const double kLog2Of500 = std::log2(500.0);
const double kLog2Of14000 = std::log2(14000.0);
// log2(10) / 20: 10^(dB / 20) = 2^(dB x this).
constexpr double kLog2Of10Over20 = 3.321928094887362 / 20.0;

// The gain table per segment i (from point i - 1 to point i) as a line in
// log2 frequency, already scaled to a power of two: log2 of the linear gain is
// start + slope x (log2 Hz - log2 of the segment's lower frequency).
struct GainSegment
{
  double log2LowHz;
  double start;
  double slope;
};

const std::array<GainSegment, 11> kHighResSegments = []
{
  std::array<GainSegment, 11> t{};
  for (std::size_t i = 1; i < t.size(); ++i)
  {
    const double l0 = std::log2(kHighResHz[i - 1]);
    const double l1 = std::log2(kHighResHz[i]);
    t[i] = {l0, kHighResDb[i - 1] * kLog2Of10Over20, (kHighResDb[i] - kHighResDb[i - 1]) * kLog2Of10Over20 / (l1 - l0)};
  }
  return t;
}();

double Smoothstep(double y)
{
  return y * y * (3.0 - 2.0 * y);
}

double TableAt(const std::array<double, 41>& table, double r, double atZero, double atOne)
{
  if (r <= 0.0)
    return atZero;
  if (r >= 1.0)
    return atOne;
  const double d = 40.0 * r;
  const auto i = static_cast<std::size_t>(d);
  const double w = d - static_cast<double>(i);
  return table[i] + (table[i + 1] - table[i]) * w;
}

// log2 of the extra linear gain at full resonance: the table's dB, interpolated
// in log2 frequency, over 20 x log2(10). log2Fc is log2(fc); segment is the
// last segment found, the first guess (a modulated cutoff seldom leaves it).
double HighResonanceGainLog2(double fc, double log2Fc, std::size_t& segment)
{
  if (fc <= kHighResHz.front())
    return kHighResDb.front() * kLog2Of10Over20;
  if (fc >= kHighResHz.back())
    return kHighResDb.back() * kLog2Of10Over20;
  std::size_t i = segment;
  while (i > 1 && kHighResHz[i - 1] >= fc)
    --i;
  while (kHighResHz[i] < fc)
    ++i;
  segment = i;
  const GainSegment& g = kHighResSegments[i];
  return g.start + g.slope * (log2Fc - g.log2LowHz);
}

void FlushTiny(double& v)
{
  if (std::fabs(v) < 1e-30)
    v = 0.0;
}

} // namespace

Vcf::Vcf()
{
  Prepare(48000.0);
  // Before any Prepare the ladder runs 2 iterations at the default rate.
  mIterations = 2;
  mStageCapHz = 0.9 * mIterations * mRateHz / kTwoPi;
  mIterationRateHz = mIterations * mRateHz;
  UpdateCoefficients();
}

LadderPath Vcf::DefaultLadderPath()
{
  return CpuHasAvx2() ? LadderPath::Avx2 : LadderPath::Scalar;
}

void Vcf::Prepare(double rateHz)
{
  mRateHz = rateHz > 0.0 ? rateHz : 48000.0;
  mLimitHz = 0.49 * mRateHz;
  ++mPrepareEpoch;
  mIterations = std::clamp(static_cast<int>(std::round(192000.0 / mRateHz)), 1, 8);
  mStageCapHz = 0.9 * static_cast<double>(mIterations) * mRateHz / kTwoPi;
  mIterationRateHz = static_cast<double>(mIterations) * mRateHz;
  mJitterPole = PoleForCutoff(3.0, mRateHz);
  mJitterInput = 1.0 - mJitterPole;
  mJitterNorm = std::sqrt(3.0 * (1.0 + mJitterPole) / (1.0 - mJitterPole));
  mLcg = 0x12345u;
  mJitter = 0.0;
  mLowPassCoef = LowpassCoefficient(5000.0, mRateHz);
  mHighPole = PoleForCutoff(9000.0, mRateHz);
  // A cutoff stored at a higher rate may lie above the new limit.
  mCutoffHz = std::fmin(mCutoffHz, mLimitHz);
  UpdateResonance();
  StepJitter();
  UpdateCoefficients();
  // The jitter step just taken is kept; only the filter states start from 0.
  ClearStates();
}

void Vcf::Reset() noexcept
{
  ClearStates();
  // The jitter noise runs on (it is seeded by Prepare alone), so voices that
  // start together at high resonance wobble independently.
  mJitter = 0.0;
}

void Vcf::ClearStates()
{
  for (double& s : mStage)
    s = 0.0;
  mOut = OutputState{};
  mHighResSegment = 1;
}

void Vcf::UpdateResonance()
{
  const double r = mResonance;
  mJitterDepth = 0.012 * Smoothstep(ClampUnit((r - 0.6) / 0.4));
  mFeedback = TableAt(kFeedbackTable, r, 0.136, 4.2);
  mCompensation = TableAt(kCompensationTable, r, 1.0, 0.1304);
  mBlend = Smoothstep(ClampUnit((mFeedback - 3.5) / 0.6));
  mHighResWeight = Smoothstep(ClampUnit((mFeedback - 4.05) / 0.15));
}

void Vcf::UpdateStageCoefficient()
{
  // The tuning is never NaN, so plain comparisons stand in for fmin.
  const double limitHz = mLimitHz;
  const double fj = (mJitterNorm * mJitter * mJitterDepth + 1.0) * mCutoffHz * 1.157;
  const double fw = fj < 1.0 ? 1.0 : (fj < limitHz ? fj : limitHz);
  mG = (fw < mStageCapHz ? fw : mStageCapHz) * kTwoPi / mIterationRateHz;
}

void Vcf::UpdateCoefficients()
{
  // The logarithm matters only inside the tilt's range 500..14000 Hz and for
  // the high-resonance gain; elsewhere the clamps give the ends exactly.
  const double fc = mCutoffHz;
  if (mHighResWeight > 0.0 || (fc > 500.0 && fc < 14000.0))
    UpdateCoefficients(std::log2(std::fmax(fc, 1.0)));
  else
    UpdateCoefficients(fc <= 500.0 ? kLog2Of500 : kLog2Of14000);
}

void Vcf::UpdateCoefficients(double log2Hz)
{
  UpdateStageCoefficient();
  const double rate = mRateHz;
  const double fc = mCutoffHz;
  const double t = ClampUnit((log2Hz - kLog2Of500) / (kLog2Of14000 - kLog2Of500));
  // Below 0.32 x rate the fade towards Nyquist is 0; no division needed.
  const double v = fc <= 0.32 * rate ? 0.0 : ClampUnit((fc - 0.32 * rate) / (0.4 * rate - 0.32 * rate));
  mK = (1.0 - Smoothstep(v)) * (1.0 - 0.34 * Smoothstep(t)) * mFeedback;
  mOutputGain = mCompensation;
  if (mHighResWeight > 0.0)
    mOutputGain *= (std::exp2(HighResonanceGainLog2(fc, log2Hz, mHighResSegment)) - 1.0) * mHighResWeight + 1.0;
}

void Vcf::UpdateFromLanes(double fc, double r, bool useLog2, double log2Hz, double jitter)
{
  mJitter = jitter;
  ApplyCutoffResonance(fc, r, useLog2, log2Hz);
}

void Vcf::SetCutoffResonance(double hz, double resonance)
{
  const double fc = hz >= 1.0 ? std::fmin(mLimitHz, hz) : 1.0;
  StepJitter();
  ApplyCutoffResonance(fc, SaneResonance(resonance), false, 0.0);
}

void Vcf::ProcessLadderScalar(double x) noexcept
{
  const double g = mG;
  const double k = mK;
  double s0 = mStage[0];
  double s1 = mStage[1];
  double s2 = mStage[2];
  double s3 = mStage[3];
  for (int i = 0; i < mIterations; ++i)
  {
    const double u0 = FastTanh(x - k * s3);
    const double t0 = FastTanh(s0);
    const double t1 = FastTanh(s1);
    const double t2 = FastTanh(s2);
    const double t3 = FastTanh(s3);
    s0 = s0 + g * (u0 - t0);
    s1 = s1 + g * (t0 - t1);
    s2 = s2 + g * (t1 - t2);
    s3 = s3 + g * (t2 - t3);
  }
  mStage[0] = s0;
  mStage[1] = s1;
  mStage[2] = s2;
  mStage[3] = s3;
}

double Vcf::Process(double x) noexcept
{
  return Process(x, DefaultLadderPath());
}

double Vcf::Process(double x, LadderPath path) noexcept
{
  if (path == LadderPath::Avx2 && CpuHasAvx2())
    ProcessLadderAvx2(x);
  else
    ProcessLadderScalar(x);
  return FinishProcess(x);
}

double Vcf::FinishProcess(double x) noexcept
{
  // The voice bank's lanes run the same stage (VoiceLanes::Filter).
  for (double& s : mStage)
    FlushTiny(s);
  const VoiceLanes::OutputStates out{&mOut.low1, &mOut.low2, &mOut.highIn, &mOut.high1, &mOut.high2};
  return VoiceLanes::FilterOutput(ScalarLane{x}, ScalarLane{mStage[3]}, ScalarLane{mK}, ScalarLane{mOutputGain},
                                  ScalarLane{mBlend}, ScalarLane{mLowPassCoef}, ScalarLane{mHighPole}, out, 0)
      .v;
}

} // namespace odl::dsp
