#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace odl::factory
{

namespace
{
// The K-weighting filter at 48 kHz, as ITU-R BS.1770-4 publishes it (its
// tables 1 and 2), normalised by a0 = 1.
constexpr dsp::BiquadCoefficients kPreFilter{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                             0.73248077421585};
constexpr dsp::BiquadCoefficients kRlbFilter{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};

constexpr size_t kStepFrames = LoudnessMeter::kSampleRate / 10; // 100 ms
constexpr size_t kStepsPerBlock = 4;                            // 400 ms blocks, 75 % overlap
constexpr double kAbsoluteGateLkfs = -70.0;
constexpr double kRelativeGateLu = -10.0;

// The interpolator of the true peak: a Kaiser-windowed sinc with its cut-off
// at the input's Nyquist frequency, reaching 8 input samples to each side,
// for the three points between two samples at a quarter, a half and three
// quarters of a sample. Each phase is scaled to unity gain at DC.
constexpr size_t kHalfSpan = 8;
constexpr size_t kSpan = 2 * kHalfSpan;
constexpr size_t kPhases = 3;

struct Interpolator
{
  std::array<std::array<double, kSpan>, kPhases> taps{};
  double largestGain = 0.0; // the largest sum of |tap| of a phase: no point passes it times the window's peak
};

double BesselI0(double x)
{
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k)
  {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

const Interpolator& TruePeakInterpolator()
{
  static const Interpolator interpolator = []
  {
    constexpr double kBeta = 7.0;
    constexpr double kPi = 3.14159265358979323846;
    Interpolator it;
    for (size_t p = 0; p < kPhases; ++p)
    {
      const double f = static_cast<double>(p + 1) / 4.0;
      double sum = 0.0;
      for (size_t k = 0; k < kSpan; ++k)
      {
        // Distance from the point f after window[kHalfSpan - 1] to window[k].
        const double d = f + static_cast<double>(kHalfSpan - 1) - static_cast<double>(k);
        const double sinc = std::sin(kPi * d) / (kPi * d);
        const double r = d / (kHalfSpan + 1.0);
        const double window = BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(kBeta);
        it.taps[p][k] = sinc * window;
        sum += sinc * window;
      }
      double gain = 0.0;
      for (double& c : it.taps[p])
      {
        c /= sum;
        gain += std::fabs(c);
      }
      it.largestGain = std::max(it.largestGain, gain);
    }
    return it;
  }();
  return interpolator;
}

double ToDb(double linear)
{
  return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

double BlockLoudness(double meanSquareSum)
{
  return -0.691 + 10.0 * std::log10(meanSquareSum);
}
} // namespace

LoudnessMeter::LoudnessMeter()
{
  for (Channel& c : mChannels)
  {
    c.shelf.SetCoefficients(kPreFilter);
    c.highPass.SetCoefficients(kRlbFilter);
  }
}

void LoudnessMeter::Add(const double* left, const double* right, size_t frames)
{
  for (size_t i = 0; i < frames; ++i)
    AddFrame(left[i], right[i]);
}

void LoudnessMeter::Channel::Push(double x)
{
  newest = (newest + 1) % kSpan;
  ring[newest] = x;
  ring[newest + kSpan] = x;
}

void LoudnessMeter::AddFrame(double left, double right)
{
  const double in[2] = {left, right};
  for (size_t ch = 0; ch < 2; ++ch)
  {
    Channel& c = mChannels[ch];
    const double k = c.highPass.Process(c.shelf.Process(in[ch]));
    mCurrentSum += k * k;
    mSamplePeak = std::max(mSamplePeak, std::fabs(in[ch]));
    c.Push(in[ch]);
    TrackTruePeak(c.Window(), mTruePeak);
  }
  if (++mInStep == kStepFrames)
  {
    mStepSums.push_back(mCurrentSum);
    mCurrentSum = 0.0;
    mInStep = 0;
  }
}

void LoudnessMeter::TrackTruePeak(const double* window, double& peak) const
{
  const Interpolator& it = TruePeakInterpolator();
  double largest = 0.0;
  for (size_t k = 0; k < kSpan; ++k)
    largest = std::max(largest, std::fabs(window[k]));
  if (largest * it.largestGain <= peak)
    return;
  peak = std::max(peak, std::fabs(window[kHalfSpan - 1]));
  for (const auto& phase : it.taps)
  {
    double v = 0.0;
    for (size_t k = 0; k < kSpan; ++k)
      v += phase[k] * window[k];
    peak = std::max(peak, std::fabs(v));
  }
}

double LoudnessMeter::IntegratedLufs() const
{
  const double blockFrames = static_cast<double>(kStepFrames * kStepsPerBlock);
  std::vector<double> z; // the blocks' mean squares, channels summed
  for (size_t j = 0; j + kStepsPerBlock <= mStepSums.size(); ++j)
  {
    double s = 0.0;
    for (size_t k = 0; k < kStepsPerBlock; ++k)
      s += mStepSums[j + k];
    z.push_back(s / blockFrames);
  }
  auto gatedMean = [&z](double gate, double& mean)
  {
    double sum = 0.0;
    size_t n = 0;
    for (double v : z)
    {
      if (v > 0.0 && BlockLoudness(v) > gate)
      {
        sum += v;
        ++n;
      }
    }
    mean = n ? sum / static_cast<double>(n) : 0.0;
    return n > 0;
  };
  double mean = 0.0;
  if (!gatedMean(kAbsoluteGateLkfs, mean))
    return -std::numeric_limits<double>::infinity();
  const double relativeGate = BlockLoudness(mean) + kRelativeGateLu;
  if (!gatedMean(std::max(kAbsoluteGateLkfs, relativeGate), mean))
    return -std::numeric_limits<double>::infinity();
  return BlockLoudness(mean);
}

double LoudnessMeter::SamplePeakDb() const
{
  return ToDb(mSamplePeak);
}

// The points of the last samples, which the interpolator has not reached
// yet, are found by running it over a copy followed by silence.
double LoudnessMeter::TruePeakDb() const
{
  double peak = mTruePeak;
  for (Channel c : mChannels)
  {
    for (size_t i = 0; i < kHalfSpan; ++i)
    {
      c.Push(0.0);
      TrackTruePeak(c.Window(), peak);
    }
  }
  return ToDb(peak);
}

} // namespace odl::factory
