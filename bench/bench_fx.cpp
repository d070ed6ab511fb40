// Cost of the effect rack at 48 kHz: each effect type alone in a slot (time
// per stereo sample and real-time factor), a typical five-slot rack, and what
// a type switch, a bypass or a reset costs the thread that makes it (against
// the 1.33 ms that a 64-frame block lasts at 48 kHz).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/fx/FxChain.h"

namespace
{

using odl::dsp::EffectType;
using odl::dsp::FxChain;
using Values8 = std::array<double, 8>;

constexpr double kSampleRate = 48000.0;

// Seeded noise, made in the fixture so the loop measures the rack only.
std::vector<double> MakeNoise(std::size_t count, std::uint64_t seed)
{
  std::vector<double> out(count);
  std::uint64_t state = seed;
  for (auto& v : out)
  {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    v = 0.5 * (static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0);
  }
  return out;
}

// Middle-of-the-road values; the delay runs synced with feedback and a tone.
Values8 TypicalValues(EffectType type)
{
  switch (type)
  {
  case EffectType::Delay:
    return {0.0, 6.0 / 11.0, 0.7, 1.0, 0.5, 0.6, 0.5, 0.3};
  case EffectType::EQ:
    return {0.6, 0.4, 0.45, 0.5, 0.55, 0.5, 0.0, 0.0};
  case EffectType::Compressor:
    return {0.7, 0.4, 0.3, 0.4, 1.0, 0.34, 0.25, 0.0};
  case EffectType::Distortion:
    return {0.25, 0.4, 0.45, 0.5, 0.0, 0.0, 0.0, 0.0};
  default:
    return {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  }
}

void Select(FxChain& chain, int slot, EffectType type)
{
  chain.SetType(slot, type);
  chain.GetSlot(slot)->ResetActive();
  chain.SetSlotParams(slot, TypicalValues(type));
}

std::unique_ptr<FxChain> MakeChain(double sampleRate = kSampleRate)
{
  auto chain = std::make_unique<FxChain>();
  chain->Prepare(sampleRate);
  chain->Reset();
  return chain;
}

void RunNoise(FxChain& chain, const std::vector<double>& noise)
{
  for (double x : noise)
  {
    double l = x;
    double r = -x;
    chain.Process(l, r);
  }
}

void SetRateCounters(benchmark::State& state, double samplesPerIteration, double effects)
{
  state.counters["time_per_sample"] = benchmark::Counter(
      samplesPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["realtime_factor"] =
      benchmark::Counter(samplesPerIteration / kSampleRate, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["effects"] = effects;
}

constexpr int kBlock = 64;

void ProcessBlocks(benchmark::State& state, FxChain& chain, const std::vector<double>& noise, double effects)
{
  std::size_t at = 0;
  for (auto _ : state)
  {
    for (int n = 0; n < kBlock; ++n)
    {
      double l = noise[at];
      double r = -noise[at];
      chain.Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
      at = at + 1 < noise.size() ? at + 1 : 0;
    }
  }
  SetRateCounters(state, kBlock, effects);
}

// One effect type alone in slot 0 (range: the type id).
void BM_FxEffect(benchmark::State& state)
{
  const auto type = static_cast<EffectType>(state.range(0));
  auto chain = MakeChain();
  Select(*chain, 0, type);
  const auto noise = MakeNoise(48000, 3);
  RunNoise(*chain, noise);
  ProcessBlocks(state, *chain, noise, 1.0);
  state.SetLabel(std::to_string(state.range(0)));
}
BENCHMARK(BM_FxEffect)->DenseRange(1, 11)->ArgName("type");

// A typical rack: delay, EQ, compressor, distortion, reverb.
void BM_FxTypicalRack(benchmark::State& state)
{
  auto chain = MakeChain();
  const EffectType rack[] = {EffectType::Delay, EffectType::EQ, EffectType::Compressor, EffectType::Distortion,
                             EffectType::Reverb};
  for (int s = 0; s < FxChain::kSlotCount; ++s)
    Select(*chain, s, rack[s]);
  const auto noise = MakeNoise(48000, 4);
  RunNoise(*chain, noise);
  ProcessBlocks(state, *chain, noise, 5.0);
}
BENCHMARK(BM_FxTypicalRack);

// The plug-in's type change: SetType, ResetActive, SetSlotParams, here from
// a playing delay to the type in range(0) and back.
void BM_FxTypeSwitch(benchmark::State& state)
{
  const auto type = static_cast<EffectType>(state.range(0));
  auto chain = MakeChain();
  Select(*chain, 0, EffectType::Delay);
  RunNoise(*chain, MakeNoise(48000, 5));
  for (auto _ : state)
  {
    Select(*chain, 0, type);
    Select(*chain, 0, EffectType::Delay);
    benchmark::ClobberMemory();
  }
  state.counters["switches"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariant);
}
BENCHMARK(BM_FxTypeSwitch)->DenseRange(1, 12)->ArgName("type")->Unit(benchmark::kMicrosecond);

// Bypass on (which resets the active instance) and off, for the type in range(0).
void BM_FxBypassToggle(benchmark::State& state)
{
  const auto type = static_cast<EffectType>(state.range(0));
  auto chain = MakeChain();
  Select(*chain, 0, type);
  RunNoise(*chain, MakeNoise(48000, 6));
  for (auto _ : state)
  {
    chain->SetBypass(0, true);
    chain->SetBypass(0, false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FxBypassToggle)->DenseRange(1, 12)->ArgName("type")->Unit(benchmark::kMicrosecond);

// Patch load: ResetActive on a rack of five of the type in range(0), at the
// rate in range(1) (the delay's lines grow with the rate).
void BM_FxResetActive(benchmark::State& state)
{
  const auto type = static_cast<EffectType>(state.range(0));
  const double rate = static_cast<double>(state.range(1));
  auto chain = MakeChain(rate);
  for (int s = 0; s < FxChain::kSlotCount; ++s)
    Select(*chain, s, type);
  RunNoise(*chain, MakeNoise(static_cast<std::size_t>(rate), 7));
  for (auto _ : state)
  {
    chain->ResetActive();
    benchmark::ClobberMemory();
  }
  state.counters["effects"] = 5;
}
BENCHMARK(BM_FxResetActive)
    ->ArgsProduct({{4, 10, 11}, {48000, 384000}})
    ->ArgNames({"type", "rate"})
    ->Unit(benchmark::kMicrosecond);

// Sample-rate setup only: Reset of every instance of every slot.
void BM_FxChainReset(benchmark::State& state)
{
  auto chain = MakeChain(static_cast<double>(state.range(0)));
  for (auto _ : state)
  {
    chain->Reset();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FxChainReset)->Arg(48000)->Arg(384000)->ArgName("rate")->Unit(benchmark::kMicrosecond);

} // namespace
