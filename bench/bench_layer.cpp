// Cost of one layer with held notes, by patch, voice path, sounding voices
// and oversampling factor, at a 48 kHz host rate. Patches: 0 the default
// patch (the instrument's reset values), 1 a busy patch (saw + pulse,
// cross-mod, LFO on pitch and cutoff, resonance 0.8). Paths: 0 scalar voices,
// 1 SSE2 lanes, 2 AVX2 lanes (runs SSE2 on a processor without AVX2).
//
// Counters: ns_per_voice_host_sample (one sounding voice for one host
// sample, all oversampled engine samples included); core_pct_per_voice (share
// of one core one voice takes in real time); rt_factor (audio seconds
// rendered per CPU second).

#include <benchmark/benchmark.h>

#include <memory>
#include <xmmintrin.h>

#include "bench/BenchCounters.h"
#include "core/Ondrel.h"
#include "engine/LayerEngine.h"
#include "platform/IPlugTimer.h"

namespace
{

using odl::dsp::Envelope;
using odl::dsp::LayerEngine;
using odl::dsp::VoicePath;

constexpr double kHostRateHz = 48000.0;
constexpr int kBlockHostSamples = 480;

// The instrument's upper layer after a reset: the default patch.
std::unique_ptr<LayerEngine> DefaultPatchLayer()
{
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });
  auto plug = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
  iplug::IPlugAPIBase::SetTimerFactory(nullptr);
  plug->OnParamReset(iplug::kReset);
  plug->SetSampleRate(kHostRateHz);
  plug->OnReset();
  return std::make_unique<LayerEngine>(plug->UpperLayer());
}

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
  const int patch = static_cast<int>(state.range(0));
  const auto path = static_cast<VoicePath>(state.range(1));
  const int voices = static_cast<int>(state.range(2));
  const int oversampling = static_cast<int>(state.range(3));

  auto layer = patch == 0 ? DefaultPatchLayer() : std::make_unique<LayerEngine>();
  layer->SetVoicePath(path);
  layer->Prepare(kHostRateHz * oversampling);
  if (patch == 1)
    ConfigureBusyPatch(*layer);
  layer->SetPolyphony(voices);
  for (int k = 0; k < voices; ++k)
    layer->NoteOn(36 + (k * 7) % 60, 0.8);
  // Past the attacks, into the held part of the notes.
  for (int i = 0; i < static_cast<int>(0.05 * kHostRateHz) * oversampling; ++i)
    benchmark::DoNotOptimize(layer->RenderSample(0.0));

  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    double sum = 0.0;
    for (int n = 0; n < kBlockHostSamples * oversampling; ++n)
      sum += layer->RenderSample(0.0);
    benchmark::DoNotOptimize(sum);
  }
  timer.Stop();

  const double hostSamples = static_cast<double>(state.iterations()) * kBlockHostSamples;
  const double voiceSamples = hostSamples * voices;
  odl::bench::SetTimeCounters(state, timer, "ns_per_voice_host_sample", voiceSamples, hostSamples / kHostRateHz);
  state.counters["core_pct_per_voice"] = timer.Seconds() / (voiceSamples / kHostRateHz) * 100.0;
  const VoicePath ran = layer->GetVoicePath();
  state.SetLabel(std::string(patch == 0 ? "default" : "busy") + " " +
                 (ran == VoicePath::Scalar ? "scalar" : (ran == VoicePath::Sse2 ? "sse2" : "avx2")));
}

BENCHMARK(BM_LayerHeldNotes)
    ->ArgNames({"patch", "path", "voices", "os"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 8, 24, 32}, {1, 2, 4}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
