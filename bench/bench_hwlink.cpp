// Cost of the MKS-80 link on the UI thread: building and parsing one message
// (ns per message), the receive path for one device edit, and the echo of a
// burst of 378 parameter changes (every parameter once, as a page action or
// a host's "randomise" might do), through the host route and through a
// direct port whose line paces the sends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80Parsers.h"
#include "platform/IPlugTimer.h"

namespace
{

double Getter(int32_t idx, void*)
{
  return ((idx * 37) % 101) / 100.0;
}

std::vector<uint8_t> Ipr(int pairs)
{
  std::vector<uint8_t> m = {0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01};
  for (int k = 0; k < pairs; ++k)
  {
    m.push_back(static_cast<uint8_t>(k % 48));
    m.push_back(static_cast<uint8_t>(k % 100));
  }
  m.push_back(0xF7);
  return m;
}

std::vector<uint8_t> AprTone()
{
  std::vector<uint8_t> m(56);
  odl::hwlink::BuildAprTone(1, 0, Getter, nullptr, m.data(), 56);
  return m;
}

std::vector<uint8_t> Dat()
{
  std::vector<uint8_t> m = {0xF0, 0x41, 0x42, 0x00, 0x20};
  unsigned sum = 0;
  for (int k = 0; k < 248; ++k)
  {
    m.push_back(static_cast<uint8_t>(k % 128));
    sum += static_cast<unsigned>(k % 128);
  }
  m.push_back(static_cast<uint8_t>((0u - sum) & 0x7F));
  m.push_back(0xF7);
  return m;
}

void BM_BuildIpr(benchmark::State& state)
{
  uint8_t buf[10];
  int32_t idx = 17;
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(odl::hwlink::BuildIpr(idx, 0, Getter, nullptr, buf, 10));
    benchmark::DoNotOptimize(buf);
    idx = idx == 180 ? 0 : idx + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildIpr);

void BM_BuildAprTone(benchmark::State& state)
{
  uint8_t buf[56];
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(odl::hwlink::BuildAprTone(1, 0, Getter, nullptr, buf, 56));
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAprTone);

void BM_BuildAprPatch(benchmark::State& state)
{
  uint8_t buf[23];
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(odl::hwlink::BuildAprPatch(2, 0, Getter, nullptr, buf, 23));
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuildAprPatch);

void BM_ParseIpr(benchmark::State& state)
{
  const auto m = Ipr(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(odl::hwlink::ParseIpr(m.data(), static_cast<int32_t>(m.size())));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseIpr)->Arg(1)->Arg(70);

void BM_ParseAprTone(benchmark::State& state)
{
  const auto m = AprTone();
  for (auto _ : state)
    benchmark::DoNotOptimize(odl::hwlink::ParseApr(m.data(), 56));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAprTone);

void BM_ParseDat(benchmark::State& state)
{
  const auto m = Dat();
  for (auto _ : state)
    benchmark::DoNotOptimize(odl::hwlink::ParseBulkMessage(m.data(), 255));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDat);

// A port that takes everything: the cost measured is the program's.
struct NullPort : odl::hwlink::DirectMidiPort
{
  bool IsInputOpen() const override { return false; }
  bool IsOutputOpen() const override { return true; }
  bool Poll(std::vector<uint8_t>& m) override
  {
    m.clear();
    return false;
  }
  bool Send(const uint8_t* data, int32_t size) override
  {
    benchmark::DoNotOptimize(data);
    return size > 0;
  }
};

std::unique_ptr<odl::Ondrel> MakePlug()
{
  iplug::IPlugAPIBase::SetTimerFactory([](iplug::Timer::Callback cb, int ms)
                                       { return iplug::Timer::CreateManual(std::move(cb), ms); });
  auto plug = std::make_unique<odl::Ondrel>(iplug::InstanceInfo{});
  iplug::IPlugAPIBase::SetTimerFactory(nullptr);
  plug->SetSampleRate(48000.0);
  plug->OnReset();
  return plug;
}

void BM_ReceiveDeviceEdit(benchmark::State& state)
{
  auto plug = MakePlug();
  const auto m = Ipr(1);
  odl::ParamChange pc;
  for (auto _ : state)
  {
    plug->DirectSysEx(iplug::ISysEx(0, m.data(), static_cast<int>(m.size())));
    while (plug->ParamChangeQueue.Pop(pc))
      benchmark::DoNotOptimize(pc);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveDeviceEdit);

// Every parameter's editor-side change (the page record and the echo) once.
// Host route: a tick's worth of the line goes into the host ring (emptied
// outside the timing), the rest waits as one mark per parameter.
void BM_EchoBurst378Host(benchmark::State& state)
{
  auto plug = MakePlug();
  uint8_t sink[512];
  for (auto _ : state)
  {
    for (int i = 0; i < odl::kNumParams; ++i)
      plug->OnParamChangeUI(i, iplug::kUI);
    state.PauseTiming();
    while (plug->HostSysExOut.Pop(sink, sizeof(sink)) > 0)
    {
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * odl::kNumParams);
}
BENCHMARK(BM_EchoBurst378Host)->Unit(benchmark::kMicrosecond);

// Direct route: the clock stands still, so after a tick's worth of the line
// the rest waits as one mark per parameter; a fresh line each burst is had
// by moving the clock past the line time.
void BM_EchoBurst378Direct(benchmark::State& state)
{
  auto plug = MakePlug();
  plug->SetDirectMidiPort(std::make_unique<NullPort>());
  int64_t now = 0;
  plug->SetMks80Clock([&now] { return now; });
  for (auto _ : state)
  {
    for (int i = 0; i < odl::kNumParams; ++i)
      plug->OnParamChangeUI(i, iplug::kUI);
    state.PauseTiming();
    now += 10'000'000; // the line has carried the burst
    plug->SendMks80Sysex(nullptr, 0);
    const uint8_t flush[6] = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
    plug->SendMks80Sysex(flush, 6);
    now += 10'000'000;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * odl::kNumParams);
}
BENCHMARK(BM_EchoBurst378Direct)->Unit(benchmark::kMicrosecond);

} // namespace
