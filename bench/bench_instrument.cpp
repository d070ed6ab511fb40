// Cost of the whole instrument's ProcessBlock at 48 kHz in 512-frame blocks:
// the default patch with 8 held notes, and 2 x 24 held notes in Dual at each
// oversampling factor (effect rack empty).
//
// Voice paths (second argument of the Dual rows): 0 scalar voices, 1 SSE2
// lanes, 2 AVX2 lanes (SSE2 on a processor without AVX2).
//
// Counters: us_per_host_sample (one stereo output sample), rt_factor (audio
// seconds rendered per CPU second), voices_at_end (voices sounding in both
// layers after the run).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCounters.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "platform/IPlugTimer.h"

namespace
{

constexpr double kRateHz = 48000.0;
constexpr int kBlock = 512;

std::unique_ptr<odl::Ondrel> MakeInstrument()
{
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });
  auto plug = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
  iplug::IPlugAPIBase::SetTimerFactory(nullptr);
  plug->OnParamReset(iplug::kReset);
  plug->SetSampleRate(kRateHz);
  return plug;
}

void SetPlain(odl::Ondrel& plug, int idx, double value)
{
  plug.GetParam(idx)->Set(value);
}

void Run(benchmark::State& state, odl::Ondrel& plug)
{
  std::vector<double> left(kBlock), right(kBlock);
  double* outs[2] = {left.data(), right.data()};
  for (int i = 0; i < 20; ++i) // let the notes start
  {
    plug.ProcessBlock(nullptr, outs, kBlock);
    plug.ClearOutgoingMidi();
  }
  odl::bench::LoopTimer timer;
  for (auto _ : state)
  {
    plug.ProcessBlock(nullptr, outs, kBlock);
    plug.ClearOutgoingMidi();
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
  timer.Stop();
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  odl::bench::SetTimeCounters(state, timer, "us_per_host_sample", samples, samples / kRateHz, 1e-6);
  int sounding = 0;
  for (const odl::dsp::LayerEngine* layer : {&plug.UpperLayer(), &plug.LowerLayer()})
    for (int v = 0; v < odl::dsp::LayerEngine::kNumVoices; ++v)
      sounding += layer->GetVoice(v).IsActive() ? 1 : 0;
  state.counters["voices_at_end"] = sounding;
}

void HoldNotes(odl::Ondrel& plug, int count, int first)
{
  for (int n = 0; n < count; ++n)
  {
    iplug::IMidiMsg m;
    m.MakeNoteOnMsg(first + n, 100, 0);
    plug.ProcessMidiMsg(m);
  }
}

const char* PathName(odl::dsp::VoicePath path)
{
  switch (path)
  {
  case odl::dsp::VoicePath::Scalar:
    return "scalar";
  case odl::dsp::VoicePath::Sse2:
    return "sse2";
  default:
    return "avx2";
  }
}

// On the path an instance takes by default (the label names it).
void BM_DefaultPatchEightNotes(benchmark::State& state)
{
  auto plug = MakeInstrument();
  plug->OnReset();
  HoldNotes(*plug, 8, 48);
  Run(state, *plug);
  state.SetLabel(PathName(plug->UpperLayer().GetVoicePath()));
}
BENCHMARK(BM_DefaultPatchEightNotes)->Unit(benchmark::kMicrosecond);

void BM_DualTwentyFourNotes(benchmark::State& state)
{
  const odl::dsp::VoicePath defaultPath = odl::dsp::VoiceBank::DefaultPath();
  odl::dsp::VoiceBank::SetDefaultPath(static_cast<odl::dsp::VoicePath>(state.range(1)));
  auto plug = MakeInstrument();
  odl::dsp::VoiceBank::SetDefaultPath(defaultPath);
  SetPlain(*plug, odl::kKeyMode, 3);
  SetPlain(*plug, odl::kPolyphony, 4); // 24 voices
  SetPlain(*plug, odl::kOversampling, static_cast<double>(state.range(0)));
  plug->OnReset();
  HoldNotes(*plug, 24, 36);
  Run(state, *plug);
  state.SetLabel(std::string(state.range(0) == 0 ? "1x " : (state.range(0) == 1 ? "2x " : "4x ")) +
                 PathName(plug->UpperLayer().GetVoicePath()));
}
BENCHMARK(BM_DualTwentyFourNotes)
    ->ArgNames({"os", "path"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
