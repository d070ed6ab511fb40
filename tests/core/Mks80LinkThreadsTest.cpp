// The MKS-80 link under the threads of a real host: the host's edit
// controller changes parameters on its own thread while the plug-in's own
// timer ticks on another (a host that offers no run loop, the editor closed),
// answering the device's messages, and the audio thread renders. The device
// sits on the direct ports (the link paces its line in real time) or on the
// host's MIDI. Every message must reach the device whole, and the last edit
// of every parameter must arrive. Run under ThreadSanitizer by the test
// script.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/Ondrel.h"
#include "hwlink/DirectMidiPort.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80Parsers.h"
#include "platform/IPlugTimer.h"
#include "support/PreparedPlugin.h"

namespace odl::test
{
namespace
{

// The plug-in's own timer thread, started only once the test has wired the
// plug-in up (the real timer starts ticking at construction).
class LaterThreadTimer : public iplug::Timer
{
public:
  LaterThreadTimer(Callback cb, int ms)
      : Timer(std::move(cb), ms)
  {
  }
  void Start() { mThread = Timer::CreateThreaded(mCallback, mIntervalMs); }
  void Stop() override
  {
    if (mThread)
      mThread->Stop();
    mThread.reset();
  }

private:
  std::unique_ptr<Timer> mThread;
};

// The device's end of the direct ports: the output records what the link
// hands it (from any thread, so that only the plug-in's own races show); the
// input, when open, brings an EOF on every other poll, which the link answers
// with an ACK from its own tick.
class DevicePort : public hwlink::DirectMidiPort
{
public:
  explicit DevicePort(bool open)
      : mOpen(open)
  {
  }
  bool IsInputOpen() const override { return mOpen; }
  bool IsOutputOpen() const override { return mOpen; }
  bool Poll(std::vector<uint8_t>& message) override
  {
    message.clear();
    if (!mOpen || (mPolls++ % 2) != 0)
      return false;
    message = {0xF0, 0x41, 0x45, 0x00, 0x20, 0xF7};
    return true;
  }
  bool Send(const uint8_t* data, int32_t size) override
  {
    if (!mOpen)
      return false;
    std::lock_guard<std::mutex> lock(mMutex);
    mSent.emplace_back(data, data + size);
    return true;
  }
  std::vector<std::vector<uint8_t>> Sent() const
  {
    std::lock_guard<std::mutex> lock(mMutex);
    return mSent;
  }

private:
  const bool mOpen;
  int mPolls = 0;
  mutable std::mutex mMutex;
  std::vector<std::vector<uint8_t>> mSent;
};

enum class Route
{
  kDirect, // the direct MIDI output port
  kHost    // the host's MIDI output, through the audio thread
};

// The device's parameter of an IPR: its level, group and number (bytes 5 to 7).
int DeviceParamOf(const uint8_t* ipr)
{
  return (ipr[5] << 16) | (ipr[6] << 8) | ipr[7];
}

double Normalized(int32_t idx, void* self)
{
  return static_cast<Ondrel*>(self)->GetParam(idx)->GetNormalized();
}

const std::vector<uint8_t> kAck = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};

// A whole message: the ACK, or an IPR (10 bytes from F0 to F7, nothing but
// data bytes between, and the device's parser takes it).
bool IsWhole(const std::vector<uint8_t>& m)
{
  if (m == kAck)
    return true;
  if (m.size() != static_cast<size_t>(hwlink::kIprBuiltBytes) || m.front() != 0xF0 || m.back() != 0xF7)
    return false;
  for (size_t k = 1; k + 1 < m.size(); ++k)
    if (m[k] >= 0x80)
      return false;
  return hwlink::ParseIpr(m.data(), static_cast<int32_t>(m.size())).ok;
}

class Mks80LinkThreads : public ::testing::TestWithParam<Route>
{
};

TEST_P(Mks80LinkThreads, HostEditsWhileTheOwnTimerTicksLeaveWholeAndTheLastOneArrives)
{
  const Route route = GetParam();
  std::unique_ptr<Ondrel> plug;
  {
    odl::test::ScopedTimerFactory timers([](iplug::Timer::Callback cb, int ms)
                                         { return std::make_unique<LaterThreadTimer>(std::move(cb), ms); });
    plug = std::make_unique<Ondrel>(iplug::InstanceInfo{});
  }
  odl::test::Prepare(*plug);
  auto portOwned = std::make_unique<DevicePort>(route == Route::kDirect);
  DevicePort* port = portOwned.get();
  plug->SetDirectMidiPort(std::move(portOwned));
  // Parameters with a device counterpart of their own (level, group and
  // number: bytes 5 to 7 of the IPR) that the device's parser reads.
  std::vector<int> params;
  std::set<int> deviceParams;
  for (int i = 0; i < kNumSynthParams && params.size() < 16; ++i)
  {
    uint8_t ipr[hwlink::kIprBuiltBytes];
    if (hwlink::BuildIpr(i, 0, Normalized, plug.get(), ipr, sizeof(ipr)) == hwlink::kIprBuiltBytes &&
        hwlink::ParseIpr(ipr, sizeof(ipr)).ok && deviceParams.insert(DeviceParamOf(ipr)).second)
      params.push_back(i);
  }
  ASSERT_EQ(params.size(), 16u);

  // The audio thread: renders and takes the block's System Exclusive; on
  // the host's route the device's EOF arrives there now and then (every 5 ms
  // at most: the device's line carries no more than 3125 bytes a second, and
  // the ACKs that answer them share the line with the edits).
  std::atomic<bool> audioStop{false};
  std::mutex hostOutMutex;
  std::vector<std::vector<uint8_t>> hostOut;
  std::thread audio(
      [&]
      {
        std::vector<double> l(64), r(64);
        double* outs[2] = {l.data(), r.data()};
        const uint8_t eof[6] = {0xF0, 0x41, 0x45, 0x00, 0x20, 0xF7};
        auto nextEof = std::chrono::steady_clock::now();
        while (!audioStop.load())
        {
          if (route == Route::kHost && std::chrono::steady_clock::now() >= nextEof)
          {
            plug->ProcessSysEx(iplug::ISysEx(0, eof, sizeof(eof)));
            nextEof = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
          }
          plug->ProcessBlock(nullptr, outs, 64);
          {
            std::lock_guard<std::mutex> lock(hostOutMutex);
            for (int k = 0; k < plug->NOutgoingSysEx(); ++k)
            {
              const auto& s = plug->OutgoingSysEx(k);
              hostOut.emplace_back(s.mData.begin(), s.mData.begin() + s.mSize);
            }
          }
          plug->ClearOutgoingMidi();
          std::this_thread::yield();
        }
      });
  static_cast<LaterThreadTimer*>(plug->GetTimer())->Start();

  // The host's edit controller, on a thread of its own.
  constexpr int kEdits = 1500;
  std::thread host(
      [&]
      {
        for (int n = 0; n < kEdits; ++n)
        {
          const int idx = params[static_cast<size_t>(n) % params.size()];
          plug->SetParameterFromHostController(idx, ((n * 7) % 128) / 127.0);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      });
  host.join();

  // What each parameter's last edit must reach the device as.
  std::map<int, std::vector<uint8_t>> expectedLast;
  for (int idx : params)
  {
    uint8_t ipr[hwlink::kIprBuiltBytes];
    ASSERT_EQ(hwlink::BuildIpr(idx, 0, Normalized, plug.get(), ipr, sizeof(ipr)), hwlink::kIprBuiltBytes);
    expectedLast[DeviceParamOf(ipr)] = std::vector<uint8_t>(ipr, ipr + sizeof(ipr));
  }
  auto sentSoFar = [&]
  {
    if (route == Route::kDirect)
      return port->Sent();
    std::lock_guard<std::mutex> lock(hostOutMutex);
    return hostOut;
  };
  // The last message of every edited parameter is its last edit.
  auto lastArrived = [&]
  {
    std::map<int, std::vector<uint8_t>> lastByParam;
    for (const auto& m : sentSoFar())
      if (m.size() == static_cast<size_t>(hwlink::kIprBuiltBytes))
        lastByParam[DeviceParamOf(m.data())] = m;
    for (const auto& [key, m] : expectedLast)
    {
      const auto it = lastByParam.find(key);
      if (it == lastByParam.end() || it->second != m)
        return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!lastArrived() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  plug->StopTimer();
  audioStop.store(true);
  audio.join();

  const auto sent = sentSoFar();
  EXPECT_TRUE(lastArrived()) << sent.size() << " messages";
  int cut = 0;
  for (const auto& m : sent)
    cut += IsWhole(m) ? 0 : 1;
  EXPECT_EQ(cut, 0) << "of " << sent.size() << " messages";
  // The tick sent messages of its own meanwhile: both producers were there.
  EXPECT_GT(std::count(sent.begin(), sent.end(), kAck), 0);
  // The other route carried nothing.
  if (route == Route::kDirect)
    EXPECT_TRUE(hostOut.empty());
  else
    EXPECT_TRUE(port->Sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, Mks80LinkThreads, ::testing::Values(Route::kDirect, Route::kHost),
                         [](const auto& info) { return info.param == Route::kDirect ? "Direct" : "HostMidi"; });

} // namespace
} // namespace odl::test
