// Cost of the voice ladder filter per engine sample, scalar path against the
// AVX2 path, at engine rates that give 8, 4, 2 and 1 internal iterations, with
// a static resonance (coefficients cached) and a high one (the cutoff jitter
// recomputes the coefficients every sample).

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/CpuFeatures.h"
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
  if (path == odl::dsp::LadderPath::Avx2 && !odl::dsp::CpuHasAvx2)
  {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  LadderFixture fixture(rate, resonance);
  std::size_t i = 0;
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
  const double samples = static_cast<double>(state.iterations());
  state.counters["voices"] = 1;
  state.counters["iterations_per_sample"] = fixture.filter.Iterations();
  // Printed with its unit, e.g. "110ns".
  state.counters["time_per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Seconds of engine audio per second of computing ("/s" in the printout): how
  // many such filters one core could run in real time.
  state.counters["realtime_factor"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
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

} // namespace

BENCHMARK(BM_Ladder)->Apply(LadderArgs);
