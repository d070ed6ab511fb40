// Cost of the effect rack at 48 kHz: each effect type alone in a slot (time
// per stereo sample and real-time factor), a typical five-slot rack, and what
// a type switch, a bypass or a reset costs the thread that makes it (against
// the 1.33 ms that a 64-frame block lasts at 48 kHz).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCounters.h"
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

// The effect's name as the rows show it.
const char* EffectName(EffectType type)
{
  switch (type)
  {
  case EffectType::SynthChorus:
    return "SynthChorus";
  case EffectType::StudioChorus:
    return "StudioChorus";
  case EffectType::DigitalChorus:
    return "DigitalChorus";
  case EffectType::Delay:
    return "Delay";
  case EffectType::Phaser:
    return "Phaser";
  case EffectType::Flanger:
    return "Flanger";
  case EffectType::EQ:
    return "EQ";
  case EffectType::Compressor:
    return "Compressor";
  case EffectType::Distortion:
    return "Distortion";
  case EffectType::Reverb:
    return "Reverb";
  case EffectType::PitchChorus:
    return "PitchChorus";
  case EffectType::Arpeggiator:
    return "Arpeggiator";
  default:
    return "Off";
  }
}

constexpr int kBlock = 64;

void ProcessBlocks(benchmark::State& state, FxChain& chain, const std::vector<double>& noise, double effects)
{
  std::size_t at = 0;
  odl::bench::LoopTimer timer;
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
  timer.Stop();
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  odl::bench::SetTimeCounters(state, timer, "ns_per_sample", samples, samples / kSampleRate);
  state.counters["effects"] = effects;
}

// One effect type alone in slot 0.
void BM_FxEffect(benchmark::State& state, EffectType type)
{
  auto chain = MakeChain();
  Select(*chain, 0, type);
  const auto noise = MakeNoise(48000, 3);
  RunNoise(*chain, noise);
  ProcessBlocks(state, *chain, noise, 1.0);
}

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
// a playing delay to the given type and back.
void BM_FxTypeSwitch(benchmark::State& state, EffectType type)
{
  auto chain = MakeChain();
  Select(*chain, 0, EffectType::Delay);
  RunNoise(*chain, MakeNoise(48000, 5));
  for (auto _ : state)
  {
    Select(*chain, 0, type);
    Select(*chain, 0, EffectType::Delay);
    benchmark::ClobberMemory();
  }
  state.counters["switches_per_iteration"] = 2;
}

// Bypass on (which resets the active instance) and off, for the given type.
void BM_FxBypassToggle(benchmark::State& state, EffectType type)
{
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

// Patch load: ResetActive on a rack of five of the given type, at the rate in
// range(0) (the delay's lines grow with the rate).
void BM_FxResetActive(benchmark::State& state, EffectType type)
{
  const double rate = static_cast<double>(state.range(0));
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

// The rows per effect type, named after the effect.
const bool kRegistered = []
{
  for (int t = 1; t <= 12; ++t)
  {
    const auto type = static_cast<EffectType>(t);
    const std::string name = EffectName(type);
    if (t <= 11)
      benchmark::RegisterBenchmark(("BM_FxEffect/" + name).c_str(), BM_FxEffect, type);
    benchmark::RegisterBenchmark(("BM_FxTypeSwitch/" + name).c_str(), BM_FxTypeSwitch, type)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_FxBypassToggle/" + name).c_str(), BM_FxBypassToggle, type)
        ->Unit(benchmark::kMicrosecond);
  }
  for (EffectType type : {EffectType::Delay, EffectType::Reverb, EffectType::PitchChorus})
    benchmark::RegisterBenchmark((std::string("BM_FxResetActive/") + EffectName(type)).c_str(), BM_FxResetActive, type)
        ->Arg(48000)
        ->Arg(384000)
        ->ArgName("rate")
        ->Unit(benchmark::kMicrosecond);
  return true;
}();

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
