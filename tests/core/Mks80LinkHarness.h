#pragma once
// A plug-in object wired to a simulated MKS-80, on one fake clock. The device
// sits either on the host's MIDI (its messages reach ProcessSysEx, the
// plug-in's host System Exclusive reaches it after each block) or on the
// direct ports (a fake port that the idle tick polls and the senders use).
// Tick() is one 20 ms idle tick: the device's messages are delivered, OnIdle
// runs, a block is rendered and the host's output goes to the device.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "hwlink/DirectMidiPort.h"
#include "support/PreparedPlugin.h"
#include "support/HexBytes.h"
#include "support/RecordingWebViewBackend.h"
#include "support/SimulatedMks80.h"

namespace odl::test
{

struct FakeClock
{
  int64_t nowMicros = 1000000;
};

// The direct ports: an input queue the test fills and an output that hands
// each message to a listener. It checks that messages arrive whole and never
// faster than the device's line carries them (3125 bytes a second).
class FakeDirectPort : public hwlink::DirectMidiPort
{
public:
  struct Sent
  {
    std::vector<uint8_t> bytes;
    int64_t atMicros;
  };

  explicit FakeDirectPort(const FakeClock& clock)
      : mClock(clock)
  {
  }

  bool IsInputOpen() const override { return inputOpen; }
  bool IsOutputOpen() const override { return outputOpen; }
  bool Poll(std::vector<uint8_t>& message) override
  {
    message.clear();
    ++polls;
    if (!inputOpen || input.empty())
      return false;
    message = std::move(input.front());
    input.pop_front();
    return true;
  }
  bool Send(const uint8_t* data, int32_t size) override
  {
    if (!outputOpen || data == nullptr || size <= 0)
      return false;
    // The line carries 3125 bytes a second; the port may be at most one idle
    // tick (20 ms) ahead of it when it takes another message.
    const int64_t now = mClock.nowMicros;
    if (mLineFreeAt > now && mLineFreeAt - now > 20000)
      ++pacingViolations;
    mLineFreeAt = std::max(mLineFreeAt, now) + static_cast<int64_t>(size) * 1000000 / 3125;
    if (data[0] != 0xF0 || data[size - 1] != 0xF7)
      ++cutMessages;
    sent.push_back({std::vector<uint8_t>(data, data + size), mClock.nowMicros});
    if (onSend)
      onSend(sent.back().bytes);
    return true;
  }

  bool inputOpen = false;
  bool outputOpen = false;
  std::deque<std::vector<uint8_t>> input;
  std::vector<Sent> sent;
  int polls = 0;
  int pacingViolations = 0;
  int cutMessages = 0;
  std::function<void(const std::vector<uint8_t>&)> onSend;

private:
  const FakeClock& mClock;
  int64_t mLineFreeAt = INT64_MIN;
};

class LinkOndrel : public Ondrel
{
public:
  using Ondrel::mSendArmed;
  using Ondrel::mSendRunning;

  LinkOndrel()
      : Ondrel(iplug::InstanceInfo{})
  {
  }
};

class Mks80Link
{
public:
  enum class Route
  {
    kHost,
    kDirect
  };

  explicit Mks80Link(uint8_t deviceUnit = 0, Route route = Route::kHost)
      : device(deviceUnit)
      , route(route)
  {
    plug = MakePrepared<LinkOndrel>({});
    plug->SetMks80Clock([this] { return clock.nowMicros; });
    auto p = std::make_unique<FakeDirectPort>(clock);
    port = p.get();
    port->onSend = [this](const std::vector<uint8_t>& m)
    {
      if (this->route == Route::kDirect)
        device.Receive(m, clock.nowMicros);
    };
    plug->SetDirectMidiPort(std::move(p));
    SetRoute(route);
    page = RecordingWebViewBackend::OpenIn(*plug).get();
    Tick(); // the full resend after the reset
    page->mScripts.clear();
  }

  void SetRoute(Route r)
  {
    route = r;
    port->inputOpen = port->outputOpen = (r == Route::kDirect);
  }

  // The device's messages into the program, by the current route.
  void DeliverFromDevice()
  {
    for (auto& m : device.TakeOutgoing())
      FromDevice(m, route);
  }

  void FromDevice(const std::vector<uint8_t>& m, Route via)
  {
    if (via == Route::kDirect)
      port->input.push_back(m);
    else
      plug->ProcessSysEx(iplug::ISysEx(0, m.data(), static_cast<int>(m.size())));
  }

  // One block: the host's System Exclusive output goes to the device when
  // it is on the host's MIDI; returns what the block carried.
  std::vector<std::vector<uint8_t>> RenderBlock()
  {
    std::vector<double> l(64), r(64);
    double* outs[2] = {l.data(), r.data()};
    plug->ProcessBlock(nullptr, outs, 64);
    std::vector<std::vector<uint8_t>> out;
    for (int k = 0; k < plug->NOutgoingSysEx(); ++k)
    {
      const auto& s = plug->OutgoingSysEx(k);
      out.emplace_back(s.mData.begin(), s.mData.begin() + s.mSize);
      hostOut.push_back(out.back());
      if (route == Route::kHost)
        device.Receive(out.back(), clock.nowMicros);
    }
    plug->ClearOutgoingMidi();
    return out;
  }

  // Blocks until the host output queue is empty.
  void FlushHostOutput()
  {
    for (int k = 0; k < 1000 && plug->HostSysExOut.PeekSize() > 0; ++k)
      RenderBlock();
    RenderBlock();
  }

  void Tick()
  {
    clock.nowMicros += 20000;
    DeliverFromDevice();
    plug->OnIdle();
    FlushHostOutput();
  }

  // Messages sent towards the device by either route since the last call.
  std::vector<std::vector<uint8_t>> TakeSentToDevice()
  {
    std::vector<std::vector<uint8_t>> out;
    out.swap(hostOut);
    for (size_t k = portTaken; k < port->sent.size(); ++k)
      out.push_back(port->sent[k].bytes);
    portTaken = port->sent.size();
    return out;
  }

  int CountPageScripts(const std::string& prefix) const
  {
    int n = 0;
    for (const auto& s : page->mScripts)
      n += s.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  FakeClock clock;
  SimulatedMks80 device;
  Route route;
  std::unique_ptr<LinkOndrel> plug;
  FakeDirectPort* port = nullptr;
  RecordingWebViewBackend* page = nullptr;
  std::vector<std::vector<uint8_t>> hostOut;
  size_t portTaken = 0;
};

// Points the logger at a fresh folder for one test and reads back its lines.
class LogCapture
{
public:
  LogCapture()
  {
    namespace fs = std::filesystem;
    mDir = fs::temp_directory_path() / ("odl-mks80-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    const char* old = std::getenv("TEMP");
    if (old)
      mOldTemp = old;
    setenv("TEMP", mDir.c_str(), 1);
    Logger::Instance().ResetForTesting();
  }
  ~LogCapture()
  {
    Logger::Instance().ResetForTesting();
    if (mOldTemp)
      setenv("TEMP", mOldTemp->c_str(), 1);
    else
      unsetenv("TEMP");
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }

  // Lines whose message (after the time stamp) starts with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const
  {
    std::ifstream in(Logger::Instance().GetPath(), std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
    {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      const size_t start = line.find("] ");
      if (start == std::string::npos)
        continue;
      const std::string message = line.substr(start + 2);
      if (message.rfind(prefix, 0) == 0)
        out.push_back(message);
    }
    return out;
  }

private:
  std::filesystem::path mDir;
  std::optional<std::string> mOldTemp;
};

} // namespace odl::test
