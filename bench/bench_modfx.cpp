// Cost of the modulation effects at 48 kHz, each alone: time per stereo
// sample and real-time factor, at their heaviest settings where the cost
// depends on one (digital chorus voices, phaser sections, through-zero
// flanging reads the line twice).

#include <benchmark/benchmark.h>

#include "bench/BenchCounters.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/fx/DigitalChorus.h"
#include "engine/fx/EffectBase.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Phaser.h"
#include "engine/fx/PitchChorus.h"
#include "engine/fx/StudioChorus.h"
#include "engine/fx/SynthChorus.h"

namespace
{

using Values8 = std::array<double, 8>;

constexpr double kSampleRate = 48000.0;
constexpr std::size_t kBlock = 4800;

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

template <typename Effect> std::unique_ptr<odl::dsp::EffectBase> Make()
{
  return std::make_unique<Effect>();
}

// Called through the effect interface, as the rack calls it.
void BM_Effect(benchmark::State& state, std::unique_ptr<odl::dsp::EffectBase> (*make)(), Values8 values,
               const char* countName, double count)
{
  auto fx = make();
  fx->Prepare(kSampleRate);
  for (unsigned i = 0; i < 8; ++i)
    fx->SetParam(i, values[i]);
  fx->Reset();
  const std::vector<double> noise = MakeNoise(2 * kBlock, 42);

  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    for (std::size_t n = 0; n < kBlock; ++n)
    {
      double l = noise[2 * n];
      double r = noise[2 * n + 1];
      fx->Process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }

  timer.Stop();
  const double samples = static_cast<double>(state.iterations()) * static_cast<double>(kBlock);
  odl::bench::SetTimeCounters(state, timer, "ns_per_sample", samples, samples / kSampleRate);
  state.counters[countName] = count;
}

// Synth chorus, model "106" mode "I+II"; studio chorus mode "4".
BENCHMARK_CAPTURE(BM_Effect, SynthChorus, &Make<odl::dsp::SynthChorus>, Values8{1.0, 1.0, 0.5, 1.0, 0, 0, 0, 0},
                  "voices", 2.0);
BENCHMARK_CAPTURE(BM_Effect, StudioChorus, &Make<odl::dsp::StudioChorus>, Values8{1.0, 0.5, 0, 0, 0, 0, 0, 0}, "voices",
                  1.0);
// Digital chorus with one and with four voices per channel, feedback on.
BENCHMARK_CAPTURE(BM_Effect, DigitalChorus1Voice, &Make<odl::dsp::DigitalChorus>,
                  Values8{0.5, 0.5, 0.5, 0.5, 0.5, 0.0, 0.3, 0}, "voices", 1.0);
BENCHMARK_CAPTURE(BM_Effect, DigitalChorus4Voices, &Make<odl::dsp::DigitalChorus>,
                  Values8{0.5, 0.5, 0.5, 0.5, 0.5, 1.0, 0.3, 0}, "voices", 4.0);
BENCHMARK_CAPTURE(BM_Effect, PitchChorus, &Make<odl::dsp::PitchChorus>,
                  Values8{0.59, 0.41, 0.1, 0.2, 0.5, 0.4, 0.5, 0.5}, "voices", 2.0);
// Phaser with 4 and with 12 poles (2 and 6 allpass sections per channel), stereo.
BENCHMARK_CAPTURE(BM_Effect, Phaser4Poles, &Make<odl::dsp::Phaser>, Values8{0.5, 0.6, 0.5, 0.0, 0.5, 1.0, 0.5, 0.5},
                  "sections", 2.0);
BENCHMARK_CAPTURE(BM_Effect, Phaser12Poles, &Make<odl::dsp::Phaser>, Values8{0.5, 0.6, 0.5, 1.0, 0.5, 1.0, 0.5, 0.5},
                  "sections", 6.0);
BENCHMARK_CAPTURE(BM_Effect, Flanger, &Make<odl::dsp::Flanger>, Values8{0.3, 0.5, 0.6, 0.4, 1.0, 0.5, 0.0, 0.0},
                  "voices", 1.0);
BENCHMARK_CAPTURE(BM_Effect, FlangerThroughZero, &Make<odl::dsp::Flanger>,
                  Values8{0.3, 0.5, 0.6, 0.4, 1.0, 0.5, 1.0, 1.0}, "voices", 1.0);

} // namespace
