// Cost of one arpeggiator block with 16 held notes, by block size and mode,
// with the host transport playing (grid steps) or stopped (free-running).
// Fast steps (1/64 at 180 bpm: 1000 samples at 48 kHz, swung 0.6 / 0.4) keep
// steps and note-offs coming in most blocks.

#include <benchmark/benchmark.h>

#include "bench/BenchCounters.h"

#include <array>

#include "engine/fx/ArpNoteEvent.h"
#include "engine/fx/Arpeggiator.h"

namespace
{

constexpr double kSampleRate = 48000.0;
constexpr double kTempoBpm = 180.0;
constexpr int kHeldNotes = 16;

struct ArpFixture
{
  odl::dsp::Arpeggiator arp;
  std::array<odl::dsp::ArpNoteEvent, odl::dsp::kArpEventCapacity> events{};

  explicit ArpFixture(int mode)
  {
    arp.Prepare(kSampleRate);
    arp.SetTempo(kTempoBpm);
    arp.SetParam(0, mode / 5.0);
    arp.SetParam(1, 1.0 / 3.0); // two octaves
    arp.SetParam(2, 0.0);       // 1/64
    arp.SetParam(3, 0.5);
    arp.SetParam(4, 0.4);
    for (int i = 0; i < kHeldNotes; ++i)
      arp.NoteOn(36 + 3 * i, 0.8, 0);
  }
};

void BM_ArpBlock(benchmark::State& state)
{
  const int frames = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const bool playing = state.range(2) != 0;
  ArpFixture fixture(mode);
  const double beatsPerBlock = frames * kTempoBpm / 60.0 / kSampleRate;
  double position = 0.0;
  long long events = 0;

  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    const int n =
        fixture.arp.ProcessBlock(frames, fixture.events.data(), odl::dsp::kArpEventCapacity, position, playing);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(fixture.events.data());
    benchmark::ClobberMemory();
    events += n;
    position += beatsPerBlock;
  }

  timer.Stop();
  const double iterations = static_cast<double>(state.iterations());
  state.counters["held_notes"] = kHeldNotes;
  state.counters["events_per_block"] = iterations > 0 ? static_cast<double>(events) / iterations : 0.0;
  // ns per block, and seconds of audio handled per CPU second.
  odl::bench::SetTimeCounters(state, timer, "ns_per_block", iterations, iterations * frames / kSampleRate);
}

// Modes: 0 Up, 3 Random, 5 Chord (16 notes per step).
BENCHMARK(BM_ArpBlock)->ArgNames({"frames", "mode", "playing"})->ArgsProduct({{64, 256, 1024}, {0, 3, 5}, {0, 1}});

} // namespace
