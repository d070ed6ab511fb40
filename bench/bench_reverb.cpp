// Cost of the reverb at 48 kHz: per stereo sample in each mode and during a
// mode crossfade, a rack of five reverbs in series, and what a Reset or a
// mode change costs the audio thread (against the 1.33 ms that a 64-frame
// block lasts at 48 kHz).

#include <benchmark/benchmark.h>

#include "bench/BenchCounters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/fx/Reverb.h"

namespace
{

using odl::dsp::Reverb;

constexpr double kSampleRate = 48000.0;
constexpr int kBlock = 64;

// Seeded noise, generated once in the fixture so the loop measures the reverb only.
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

std::unique_ptr<Reverb> MakeReverb(double mode)
{
  auto reverb = std::make_unique<Reverb>();
  const double params[8] = {mode, 0.1, 0.6, 0.3, 0.8, 0.7, 0.5, 0.5};
  reverb->Prepare(kSampleRate);
  for (unsigned i = 0; i < 8; ++i)
    reverb->SetParam(i, params[i]);
  reverb->Reset(); // no crossfade from the constructed mode
  return reverb;
}

// Fills every line: a reverb that has been playing for a while.
void WarmUp(Reverb& reverb, const std::vector<double>& noise)
{
  for (int pass = 0; pass < 4; ++pass)
    for (double x : noise)
    {
      double l = x;
      double r = -x;
      reverb.Process(l, r);
    }
}

// ns per stereo sample and real-time factor, from the loop's CPU time.
void SetRateCounters(benchmark::State& state, const odl::bench::LoopTimer& timer, double samplesPerIteration,
                     double reverbs)
{
  const double samples = static_cast<double>(state.iterations()) * samplesPerIteration;
  odl::bench::SetTimeCounters(state, timer, "ns_per_sample", samples, samples / kSampleRate);
  state.counters["reverbs"] = reverbs;
}

// One reverb, steady state, in mode 0 Hall, 1 Plate, 2 Room.
void BM_ReverbProcess(benchmark::State& state)
{
  auto reverb = MakeReverb(0.5 * static_cast<double>(state.range(0)));
  const auto noise = MakeNoise(48000, 1);
  WarmUp(*reverb, noise);
  std::size_t at = 0;
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    for (int i = 0; i < kBlock; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  timer.Stop();
  SetRateCounters(state, timer, kBlock, 1.0);
}
BENCHMARK(BM_ReverbProcess)->DenseRange(0, 2)->ArgName("mode");

// Two cores at once: the mode changes every 50 ms, so a crossfade is always running.
void BM_ReverbDuringCrossfade(benchmark::State& state)
{
  auto reverb = MakeReverb(0.0);
  const auto noise = MakeNoise(48000, 2);
  WarmUp(*reverb, noise);
  std::size_t at = 0;
  int sinceSwitch = 0;
  int mode = 0;
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    if (sinceSwitch >= 2400)
    {
      mode = (mode + 1) % 3;
      reverb->SetParam(0, 0.5 * mode);
      sinceSwitch = 0;
    }
    for (int i = 0; i < kBlock; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
    sinceSwitch += kBlock;
  }
  timer.Stop();
  SetRateCounters(state, timer, kBlock, 1.0);
}
BENCHMARK(BM_ReverbDuringCrossfade);

// A full rack: five reverbs in series (hall, plate, room, hall, plate).
void BM_RackOfFiveReverbs(benchmark::State& state)
{
  std::array<std::unique_ptr<Reverb>, 5> rack;
  const auto noise = MakeNoise(48000, 3);
  for (std::size_t s = 0; s < rack.size(); ++s)
  {
    rack[s] = MakeReverb(0.5 * static_cast<double>(s % 3));
    WarmUp(*rack[s], noise);
  }
  std::size_t at = 0;
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    for (int i = 0; i < kBlock; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      for (auto& reverb : rack)
        reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  timer.Stop();
  SetRateCounters(state, timer, kBlock, 5.0);
}
BENCHMARK(BM_RackOfFiveReverbs);

// A played-in reverb is Reset and renders the next 64-frame block: the time
// per iteration is what a reset (bypass on, type change, patch load) holds
// the audio thread, and must stay well below 1.33 ms.
void BM_ReverbResetThenBlock(benchmark::State& state)
{
  auto reverb = MakeReverb(0.5 * static_cast<double>(state.range(0)));
  const auto noise = MakeNoise(48000, 4);
  WarmUp(*reverb, noise);
  std::size_t at = 0;
  for (auto _ : state)
  {
    reverb->Reset();
    for (int i = 0; i < kBlock; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
    }
  }
  state.counters["reverbs"] = 1.0;
}
BENCHMARK(BM_ReverbResetThenBlock)->DenseRange(0, 2)->ArgName("mode")->Unit(benchmark::kMicrosecond);

// The whole rack reset at once (a patch load resets every active effect),
// then one block through all five.
void BM_RackResetThenBlock(benchmark::State& state)
{
  std::array<std::unique_ptr<Reverb>, 5> rack;
  const auto noise = MakeNoise(48000, 5);
  for (std::size_t s = 0; s < rack.size(); ++s)
  {
    rack[s] = MakeReverb(0.5 * static_cast<double>(s % 3));
    WarmUp(*rack[s], noise);
  }
  std::size_t at = 0;
  for (auto _ : state)
  {
    for (auto& reverb : rack)
      reverb->Reset();
    for (int i = 0; i < kBlock; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      for (auto& reverb : rack)
        reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
    }
  }
  state.counters["reverbs"] = 5.0;
}
BENCHMARK(BM_RackResetThenBlock)->Unit(benchmark::kMicrosecond);

// A mode change to a silent core (which resets that core) and the next block.
void BM_ReverbModeChangeThenBlock(benchmark::State& state)
{
  auto reverb = MakeReverb(0.0);
  const auto noise = MakeNoise(48000, 6);
  WarmUp(*reverb, noise);
  std::size_t at = 0;
  int mode = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    // Let the crossfade end so the next change finds the incoming core silent.
    for (int i = 0; i < 2400; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      reverb->Process(l, r);
    }
    mode = (mode + 1) % 3;
    state.ResumeTiming();
    reverb->SetParam(0, 0.5 * mode);
    for (int i = 0; i < kBlock; ++i)
    {
      double l = noise[at];
      double r = noise[at + 1];
      at = (at + 2) % (noise.size() - 1);
      reverb->Process(l, r);
      benchmark::DoNotOptimize(l);
    }
  }
  state.counters["reverbs"] = 1.0;
}
BENCHMARK(BM_ReverbModeChangeThenBlock)->Unit(benchmark::kMicrosecond);

// For comparison: zeroing a reverb's worth of memory at once, the cost a
// reset would have if it cleared its lines eagerly.
void BM_EagerClearOfOneReverbsLines(benchmark::State& state)
{
  std::vector<double> memory(sizeof(Reverb) / sizeof(double), 1.0);
  for (auto _ : state)
  {
    std::fill(memory.begin(), memory.end(), 0.0);
    benchmark::DoNotOptimize(memory.data());
    benchmark::ClobberMemory();
  }
  state.counters["bytes"] = static_cast<double>(sizeof(Reverb));
}
BENCHMARK(BM_EagerClearOfOneReverbsLines)->Unit(benchmark::kMicrosecond);

} // namespace
