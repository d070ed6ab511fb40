// Cost of turning a normalized parameter value into the engine's value on the
// audio thread (host automation and controller-mapped parameters): one range
// table lookup and one curve per call, over every synth parameter, and the
// inverse the platform runs through the shapes when it needs a normalized
// value. The counter "per_block" is the time for one host block in which
// every synth parameter changes once (the worst case of full automation), and
// "realtime_factor" how many times such a 64-sample block at 48 kHz fits into
// its own duration.

#include <benchmark/benchmark.h>

#include "bench/BenchCounters.h"

#include <random>
#include <vector>

#include "core/ParamIndex.h"
#include "core/ParamRangeTable.h"
#include "core/ParamShapes.h"
#include "platform/IPlugParameter.h"

namespace
{

constexpr int kNumValues = 4096;

std::vector<double> RandomNormalizedValues()
{
  std::mt19937 gen(1234);
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  std::vector<double> values(kNumValues);
  for (double& v : values)
    v = dist(gen);
  return values;
}

void BM_ParamValueFromNormalized(benchmark::State& state)
{
  odl::BuildParamRangeTable();
  const std::vector<double> values = RandomNormalizedValues();
  size_t i = 0;
  int index = 0;
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(odl::ParamValueFromNormalized(index, values[i]));
    i = (i + 1) & (kNumValues - 1);
    index = index + 1 == odl::kNumSynthParams ? 0 : index + 1;
  }
  timer.Stop();
  state.SetItemsProcessed(state.iterations());
  // Every synth parameter changing once in a 64-sample block at 48 kHz.
  constexpr double kParams = odl::kNumSynthParams;
  constexpr double kBlockSeconds = 64.0 / 48000.0;
  const double blocks = static_cast<double>(state.iterations()) / kParams;
  odl::bench::SetTimeCounters(state, timer, "us_per_block", blocks, blocks * kBlockSeconds, 1e-6);
}
BENCHMARK(BM_ParamValueFromNormalized);

// The shapes with the longest searches: a 21-point table walk and the
// geometric cutoff curve with its logarithm.
void BM_ShapeValueToNormalized(benchmark::State& state)
{
  const auto id = static_cast<odl::ParamShapeId>(state.range(0));
  iplug::IParam param;
  param.InitDouble("p", 1.0, 0.1, 30000.0, 0.01, "", 0, "", odl::GetParamShape(id));
  std::vector<double> plains = RandomNormalizedValues();
  for (double& v : plains)
    v = param.FromNormalized(v);
  size_t i = 0;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(param.ToNormalized(plains[i]));
    i = (i + 1) & (kNumValues - 1);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShapeValueToNormalized)
    ->Arg(static_cast<int>(odl::ParamShapeId::Env2Decay))
    ->Arg(static_cast<int>(odl::ParamShapeId::VcfCutoff))
    ->Arg(static_cast<int>(odl::ParamShapeId::Lfo2Rate));

} // namespace
