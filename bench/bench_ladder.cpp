// Cost of the voice ladder filter per engine sample, scalar path against the
// AVX2 path, at engine rates that give 8, 4, 2 and 1 internal iterations, with
// a static resonance (coefficients cached) and a high one (the cutoff jitter
// recomputes the coefficients every sample).
//
// Also the per-sample coefficient update of a modulated cutoff at high
// resonance alone: the filter's setter with and without the caller's log2 of
// the cutoff, against the baseline it replaced (three logarithms and a power
// per update), kept here as a reference.

#include <benchmark/benchmark.h>

#include "bench/BenchCounters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/CpuFeatures.h"
#include "engine/DspMath.h"
#include "engine/Vcf.h"

namespace
{

constexpr std::size_t kInputLength = 4096;

struct LadderFixture
{
  odl::dsp::Vcf filter;
  std::vector<double> input;
  std::vector<double> cutoffHz;

  LadderFixture(double rateHz, double resonance)
  {
    filter.Prepare(rateHz);
    std::mt19937 gen(4242);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    input.resize(kInputLength);
    cutoffHz.resize(kInputLength);
    for (std::size_t i = 0; i < kInputLength; ++i)
    {
      // A bright saw-like signal with some noise, and a slow cutoff sweep.
      input[i] = 2.0 * std::fmod(static_cast<double>(i) * 0.013, 1.0) - 1.0 + 0.1 * noise(gen);
      cutoffHz[i] = 200.0 * std::exp2(5.0 * (0.5 + 0.5 * std::sin(static_cast<double>(i) * 0.0015)));
    }
    filter.SetCutoffResonance(cutoffHz[0], resonance);
  }
};

void BM_Ladder(benchmark::State& state)
{
  const double rate = static_cast<double>(state.range(0));
  const auto path = state.range(1) == 0 ? odl::dsp::LadderPath::Scalar : odl::dsp::LadderPath::Avx2;
  const double resonance = static_cast<double>(state.range(2)) / 100.0;
  const bool sweep = state.range(3) != 0;
  if (path == odl::dsp::LadderPath::Avx2 && !odl::dsp::CpuHasAvx2())
  {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  LadderFixture fixture(rate, resonance);
  std::size_t i = 0;
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    if (sweep)
      fixture.filter.SetCutoffResonance(fixture.cutoffHz[i], resonance);
    else
      fixture.filter.SetCutoffResonance(1000.0, resonance);
    double y = fixture.filter.Process(fixture.input[i], path);
    benchmark::DoNotOptimize(y);
    i = (i + 1) % kInputLength;
  }
  timer.Stop();
  const double samples = static_cast<double>(state.iterations());
  state.counters["voices"] = 1;
  state.counters["iterations_per_sample"] = fixture.filter.Iterations();
  // rt_factor: seconds of engine audio per CPU second, how many such filters
  // one core could run in real time.
  odl::bench::SetTimeCounters(state, timer, "ns_per_sample", samples, samples / rate);
}

void LadderArgs(benchmark::internal::Benchmark* b)
{
  b->ArgNames({"rate", "avx2", "res_pct", "sweep"});
  for (long rate : {22050L, 48000L, 96000L, 192000L})
    for (long avx2 : {0L, 1L})
    {
      b->Args({rate, avx2, 30, 0});
      b->Args({rate, avx2, 30, 1});
      b->Args({rate, avx2, 90, 1});
    }
}

// The coefficient update as it was before the filter took the caller's
// logarithm: log2 for the tilt, two more for the gain table's segment ends and
// pow for the gain, every sample while the jitter runs.
class ReferenceCoefficientUpdate
{
public:
  // The resonance-dependent values come from a filter set to the same resonance.
  ReferenceCoefficientUpdate(double rateHz, const odl::dsp::Vcf& filter)
      : mRateHz(rateHz)
      , mIterations(std::clamp(static_cast<int>(std::round(192000.0 / rateHz)), 1, 8))
      , mJitterPole(std::exp(-odl::dsp::kTwoPi * 3.0 / rateHz))
      , mJitterNorm(std::sqrt(3.0 * (1.0 + mJitterPole) / (1.0 - mJitterPole)))
      , mFeedback(filter.Feedback())
      , mCompensation(filter.Compensation())
      , mWeight(filter.HighResonanceWeight())
      , mJitterDepth(filter.JitterDepth())
  {
  }

  void Set(double hz)
  {
    const double fc = hz >= 1.0 ? std::fmin(0.49 * mRateHz, hz) : 1.0;
    mLcg = mLcg * 1664525u + 1013904223u;
    const double white = static_cast<double>(mLcg) / 4294967295.0 * 2.0 - 1.0;
    mJitter = white * (1.0 - mJitterPole) + mJitterPole * mJitter;
    const double rate = mRateHz;
    const double n = static_cast<double>(mIterations);
    const double fj = (mJitterNorm * mJitter * mJitterDepth + 1.0) * fc * 1.157;
    const double fw = fj < 1.0 ? 1.0 : std::fmin(0.49 * rate, fj);
    g = std::fmin(0.9 * n * rate / odl::dsp::kTwoPi, fw) * odl::dsp::kTwoPi / (n * rate);
    const double t =
        Clamp01((std::log2(std::fmax(fc, 1.0)) - std::log2(500.0)) / (std::log2(14000.0) - std::log2(500.0)));
    const double v = Clamp01((fc - 0.32 * rate) / (0.4 * rate - 0.32 * rate));
    k = (1.0 - Smoothstep(v)) * (1.0 - 0.34 * Smoothstep(t)) * mFeedback;
    outputGain = mCompensation;
    if (mWeight > 0.0)
      outputGain *= (std::pow(10.0, GainDb(fc) / 20.0) - 1.0) * mWeight + 1.0;
  }

  double g = 0.0;
  double k = 0.0;
  double outputGain = 1.0;

private:
  static constexpr std::array<double, 11> kHz{200, 530, 1300, 2000, 3300, 5000, 8000, 12000, 16000, 22000, 30000};
  static constexpr std::array<double, 11> kDb{2.5, 4, 4.8, 6, 7, 6, 3, 0.5, 0, -10, -18};

  static double Smoothstep(double y) { return y * y * (3.0 - 2.0 * y); }
  static double Clamp01(double y) { return std::clamp(y, 0.0, 1.0); }

  static double GainDb(double fc)
  {
    if (fc <= kHz.front())
      return kDb.front();
    if (fc >= kHz.back())
      return kDb.back();
    std::size_t i = 1;
    while (kHz[i] < fc)
      ++i;
    const double l0 = std::log2(kHz[i - 1]);
    const double l1 = std::log2(kHz[i]);
    const double w = (std::log2(fc) - l0) / (l1 - l0);
    return kDb[i - 1] + (kDb[i] - kDb[i - 1]) * w;
  }

  double mRateHz;
  int mIterations;
  double mJitterPole;
  double mJitterNorm;
  double mFeedback;
  double mCompensation;
  double mWeight;
  double mJitterDepth;
  double mJitter = 0.0;
  std::uint32_t mLcg = 0x12345u;
};

// 0: reference, 1: the filter's setter, 2: the setter given log2 of the cutoff.
void BM_CoefficientUpdate(benchmark::State& state)
{
  constexpr double kRateHz = 192000.0;
  constexpr double kResonance = 0.9;
  const int variant = static_cast<int>(state.range(0));
  LadderFixture fixture(kRateHz, kResonance);
  std::vector<double> log2Hz(kInputLength);
  for (std::size_t i = 0; i < kInputLength; ++i)
    log2Hz[i] = std::log2(fixture.cutoffHz[i]);
  ReferenceCoefficientUpdate reference(kRateHz, fixture.filter);
  std::size_t i = 0;
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    if (variant == 0)
    {
      reference.Set(fixture.cutoffHz[i]);
      benchmark::DoNotOptimize(reference.outputGain);
    }
    else
    {
      if (variant == 1)
        fixture.filter.SetCutoffResonance(fixture.cutoffHz[i], kResonance);
      else
        fixture.filter.SetCutoffResonance(fixture.cutoffHz[i], log2Hz[i], kResonance);
      const double gain = fixture.filter.OutputGain();
      benchmark::DoNotOptimize(gain);
    }
    i = (i + 1) % kInputLength;
  }
  timer.Stop();
  state.counters["voices"] = 1;
  odl::bench::SetTimeCounters(state, timer, "ns_per_update", static_cast<double>(state.iterations()), 0.0);
}

} // namespace

BENCHMARK(BM_Ladder)->Apply(LadderArgs);
BENCHMARK(BM_CoefficientUpdate)->ArgName("variant")->DenseRange(0, 2);
