// Cost of one layer with held notes on a busy patch (saw + pulse, cross-mod,
// LFO on pitch and cutoff, resonance 0.8), by sounding voices and
// oversampling factor, at a 48 kHz host rate.
//
// Counters: voices; ns_per_voice_sample (per host sample); core_pct_per_voice
// (share of one core that one voice takes in real time); rt_factor (audio
// seconds rendered per second of CPU).

#include <benchmark/benchmark.h>

#include <memory>
#include <xmmintrin.h>

#include "engine/LayerEngine.h"

namespace
{

using odl::dsp::Envelope;
using odl::dsp::LayerEngine;

constexpr double kHostRateHz = 48000.0;
constexpr int kBlockHostSamples = 480;

void ConfigureBusyPatch(LayerEngine& layer)
{
  layer.SetVco1Wave(1);
  layer.SetVco2Wave(2);
  layer.SetVcoMix(0.5);
  layer.SetPulseWidth(20.0);
  layer.SetPwmAmount(0.5);
  layer.SetCrossMod(0.4);
  layer.SetCrossModEnv1(0.2);
  layer.SetVcoModLfo(0.3);
  layer.SetVcfCutoff(1500.0);
  layer.SetVcfResonance(0.8);
  layer.SetVcfEnvAmount(30.0);
  layer.SetVcfLfoAmount(0.5);
  layer.SetVcfKeyFollow(0.5);
  layer.SetVcaLevel(0.5);
  layer.SetVcaLfoAmount(0.2);
  layer.SetLfo1Rate(5.5);
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
  {
    odl::dsp::Voice& v = layer.GetVoice(i);
    for (Envelope* env : {&v.Env1(), &v.Env1Vcf(), &v.Env2(), &v.Env2Vcf()})
    {
      env->SetAttack(5.0);
      env->SetDecay(400.0);
      env->SetSustain(0.6);
      env->SetRelease(300.0);
    }
  }
}

void BM_LayerHeldNotes(benchmark::State& state)
{
  _mm_setcsr(_mm_getcsr() | 0x8040);
  const int voices = static_cast<int>(state.range(0));
  const int oversampling = static_cast<int>(state.range(1));

  auto layer = std::make_unique<LayerEngine>();
  layer->Prepare(kHostRateHz * oversampling);
  ConfigureBusyPatch(*layer);
  layer->SetPolyphony(voices);
  for (int k = 0; k < voices; ++k)
    layer->NoteOn(36 + (k * 7) % 60, 0.8);
  // Past the attacks, into the held part of the notes.
  for (int i = 0; i < static_cast<int>(0.05 * kHostRateHz) * oversampling; ++i)
    benchmark::DoNotOptimize(layer->RenderSample(0.0));

  for (auto _ : state)
  {
    double sum = 0.0;
    for (int n = 0; n < kBlockHostSamples * oversampling; ++n)
      sum += layer->RenderSample(0.0);
    benchmark::DoNotOptimize(sum);
  }

  const double hostSamples = static_cast<double>(state.iterations()) * kBlockHostSamples;
  const double voiceSamples = hostSamples * voices;
  state.counters["voices"] = voices;
  state.counters["oversampling"] = oversampling;
  // Counter value / seconds, inverted: seconds per unit; the scale turns it into ns.
  state.counters["ns_per_voice_sample"] =
      benchmark::Counter(voiceSamples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["core_pct_per_voice"] = benchmark::Counter(voiceSamples / (kHostRateHz * 100.0),
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["rt_factor"] = benchmark::Counter(hostSamples / kHostRateHz, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LayerHeldNotes)
    ->ArgNames({"voices", "os"})
    ->ArgsProduct({{1, 8, 16, 24, 32}, {1, 2, 4}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
