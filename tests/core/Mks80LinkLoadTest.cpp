// The MKS-80 link under a sustained edit load far above what the device's
// line carries (3125 bytes a second, about 312 IPR messages), on a simulated
// clock, and then quiet. The device sits behind a line that takes 320
// microseconds a byte: on the direct port as the port hands it messages, on
// the host's MIDI as the host hands it each block's output. Once the edits
// stop, the last value of every parameter with a device counterpart must
// reach the device within the link's bound, nothing older may follow, and
// whatever else shares the line (a whole sound, a dump) arrives whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Mks80DumpSupport.h"
#include "core/ParamIndex.h"
#include "hwlink/Mks80Builders.h"

namespace odl::test
{
namespace
{

using Route = Mks80Link::Route;

constexpr int64_t kMicrosPerLineByte = 320; // 3125 bytes a second
constexpr int64_t kTickMicros = 20000;
constexpr int kIprBytes = 10;
constexpr int kEditsPerMillisecond = 4; // 4000 edits a second
// The host's blocks come every 512 frames at 48 kHz; only their MIDI output
// matters here, so each renders a few frames.
constexpr int64_t kBlockMicros = 512 * 1000000LL / 48000;
constexpr int kRenderedFrames = 16;
// The host takes this many System Exclusive messages from a block.
constexpr int kMessagesPerBlock = 16;

enum class Source
{
  kPage, // the editor: the link thread's own edits
  kHost  // the host's edit controller, handed over to the next tick
};

double Normalized(int32_t idx, void* self)
{
  return static_cast<Ondrel*>(self)->GetParam(idx)->GetNormalized();
}

// What the device is told a parameter is: level, group and number.
int DeviceKey(const uint8_t* ipr)
{
  return (ipr[5] << 16) | (ipr[6] << 8) | ipr[7];
}

// The value the device was last told of a parameter by an IPR, and when it
// first arrived (a repeat of the same value changes nothing).
struct Told
{
  uint8_t value = 0;
  int64_t atMicros = -1;
};

// The line to the device: each message arrives whole once the line has
// carried it, in the order it was handed over.
class DeviceLine
{
public:
  void Hand(std::vector<uint8_t> m, int64_t nowMicros)
  {
    mFreeAt = std::max(mFreeAt, nowMicros) + static_cast<int64_t>(m.size()) * kMicrosPerLineByte;
    mInFlight.push_back({std::move(m), mFreeAt});
  }
  // Every message that has arrived by `nowMicros`, to the device and to the
  // record of what it was last told of each parameter.
  void Arrive(int64_t nowMicros, SimulatedMks80& device, std::map<int, Told>& told)
  {
    while (!mInFlight.empty() && mInFlight.front().atMicros <= nowMicros)
    {
      const auto& m = mInFlight.front().bytes;
      const int64_t at = mInFlight.front().atMicros;
      device.Receive(m, at);
      stream.insert(stream.end(), m.begin(), m.end());
      if (m.size() == static_cast<size_t>(kIprBytes) && m[2] == 0x36)
      {
        Told& t = told[DeviceKey(m.data())];
        if (t.atMicros < 0 || t.value != m[8])
          t = Told{m[8], at};
      }
      mInFlight.pop_front();
    }
  }
  bool Empty() const { return mInFlight.empty(); }

  std::vector<uint8_t> stream; // every byte the device received, in order

private:
  std::deque<SimulatedMks80::Received> mInFlight;
  int64_t mFreeAt = INT64_MIN;
};

// Splits the byte stream into messages: how many do not run from F0 to F7
// with nothing but data bytes between.
int CountMalformed(const std::vector<uint8_t>& stream, int& messages)
{
  int malformed = 0;
  messages = 0;
  size_t k = 0;
  while (k < stream.size())
  {
    size_t end = k + 1;
    while (end < stream.size() && stream[end] < 0x80)
      ++end;
    ++messages;
    const bool whole = stream[k] == 0xF0 && end < stream.size() && stream[end] == 0xF7;
    malformed += whole ? 0 : 1;
    k = whole ? end + 1 : end;
  }
  return malformed;
}

// The program, the device and their line on one clock, a millisecond a step.
class LinkUnderLoad
{
public:
  LinkUnderLoad(Route route, Source source)
      : mRoute(route)
      , mSource(source)
  {
    plug = MakePrepared<LinkOndrel>({});
    plug->SetMks80Clock([this] { return clock.nowMicros; });
    auto portOwned = std::make_unique<FakeDirectPort>(clock);
    port = portOwned.get();
    port->inputOpen = port->outputOpen = route == Route::kDirect;
    port->onSend = [this](const std::vector<uint8_t>& m) { line.Hand(m, clock.nowMicros); };
    plug->SetDirectMidiPort(std::move(portOwned));
    mNextTick = mNextBlock = clock.nowMicros;
    // Every parameter with a device counterpart of its own.
    std::set<int> keys;
    for (int i = 0; i < kNumParams; ++i)
    {
      uint8_t ipr[kIprBytes];
      if (hwlink::BuildIpr(i, 0, Normalized, plug.get(), ipr, sizeof(ipr)) != kIprBytes)
        continue;
      EXPECT_TRUE(keys.insert(DeviceKey(ipr)).second) << "parameter " << i << " shares its device parameter";
      mapped.push_back(i);
    }
    edited = mapped;
  }

  // The bound after the last edit: the tick that takes the host's edits,
  // what the line may hold ahead (a tick and one message), one IPR for each
  // parameter; on the host's route also the wait for its next block and one
  // block of messages that waited in its ring.
  int64_t Bound() const
  {
    int64_t bound = kTickMicros + kTickMicros + kIprBytes * kMicrosPerLineByte +
                    static_cast<int64_t>(mapped.size()) * kIprBytes * kMicrosPerLineByte;
    if (mRoute == Route::kHost)
      bound += kBlockMicros + kMessagesPerBlock * kIprBytes * kMicrosPerLineByte;
    return bound;
  }

  // Milliseconds of edits (round the parameters in `edited`), ticks, blocks
  // (unless the host pauses them) and the line.
  void Run(int64_t micros, int editsPerMillisecond)
  {
    const int64_t end = clock.nowMicros + micros;
    while (clock.nowMicros < end)
      Step(editsPerMillisecond);
  }

  // Whether the device was last told every edited parameter's present
  // value, and by `deadline`.
  void ExpectLastValuesArrivedBy(int64_t deadline)
  {
    int wrong = 0, late = 0;
    int64_t latest = INT64_MIN;
    for (int idx : edited)
    {
      uint8_t ipr[kIprBytes];
      ASSERT_EQ(hwlink::BuildIpr(idx, 0, Normalized, plug.get(), ipr, sizeof(ipr)), kIprBytes);
      const auto it = told.find(DeviceKey(ipr));
      if (it == told.end() || it->second.value != ipr[8])
      {
        ++wrong;
        continue;
      }
      latest = std::max(latest, it->second.atMicros);
      late += it->second.atMicros > deadline ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "of " << edited.size() << " parameters hold another value";
    EXPECT_EQ(late, 0) << "of " << edited.size() << " parameters got their last value " << latest - deadline
                       << " us after the deadline";
  }

  void ExpectWholeMessages()
  {
    EXPECT_TRUE(line.Empty());
    int messages = 0;
    EXPECT_EQ(CountMalformed(line.stream, messages), 0) << "of " << messages << " messages";
    EXPECT_GT(messages, 0);
    EXPECT_TRUE(device.Refused().empty());
    EXPECT_EQ(port->pacingViolations, 0);
    EXPECT_EQ(port->cutMessages, 0);
  }

  FakeClock clock;
  SimulatedMks80 device;
  DeviceLine line;
  std::map<int, Told> told;
  std::unique_ptr<LinkOndrel> plug;
  FakeDirectPort* port = nullptr;
  std::vector<int> mapped;
  std::vector<int> edited;
  bool hostPaused = false;
  int64_t lastEdit = 0;

private:
  void Step(int edits)
  {
    clock.nowMicros += 1000;
    for (int e = 0; e < edits && !edited.empty(); ++e, ++mEdits)
    {
      const int idx = edited[mEdits % edited.size()];
      const double value = static_cast<double>((mEdits * 37 + static_cast<uint64_t>(idx) * 11) % 101) / 100.0;
      if (mSource == Source::kPage)
        plug->SetParameterValue(idx, value);
      else
        plug->SetParameterFromHostController(idx, value);
      lastEdit = clock.nowMicros;
    }
    if (clock.nowMicros >= mNextTick)
    {
      plug->OnIdle();
      mNextTick += kTickMicros;
    }
    RunHostBlocks();
    line.Arrive(clock.nowMicros, device, told);
    // The device's own messages (its answers in a dump) reach the program at once.
    for (auto& m : device.TakeOutgoing())
    {
      if (mRoute == Route::kDirect)
        port->input.push_back(m);
      else
        plug->ProcessSysEx(iplug::ISysEx(0, m.data(), static_cast<int>(m.size())));
    }
  }

  // The host's blocks hand their System Exclusive to the device's line.
  void RunHostBlocks()
  {
    for (; mNextBlock <= clock.nowMicros; mNextBlock += kBlockMicros)
    {
      if (mRoute != Route::kHost || hostPaused)
        continue;
      double* outs[2] = {mLeft.data(), mRight.data()};
      plug->ProcessBlock(nullptr, outs, kRenderedFrames);
      EXPECT_LE(plug->NOutgoingSysEx(), kMessagesPerBlock);
      for (int k = 0; k < plug->NOutgoingSysEx(); ++k)
      {
        const auto& s = plug->OutgoingSysEx(k);
        line.Hand(std::vector<uint8_t>(s.mData.begin(), s.mData.begin() + s.mSize), mNextBlock);
      }
      plug->ClearOutgoingMidi();
    }
  }

  const Route mRoute;
  const Source mSource;
  uint64_t mEdits = 0;
  int64_t mNextTick = 0;
  int64_t mNextBlock = 0;
  std::vector<double> mLeft = std::vector<double>(kRenderedFrames);
  std::vector<double> mRight = std::vector<double>(kRenderedFrames);
};

const char* RouteName(Route r)
{
  return r == Route::kDirect ? "DirectPort" : "HostMidi";
}

struct LoadCase
{
  Route route;
  Source source;
};

class Mks80LinkLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(Mks80LinkLoad, EveryParametersLastValueArrivesWithinTheBoundAndNothingOlderFollows)
{
  LinkUnderLoad link(GetParam().route, GetParam().source);
  ASSERT_GT(link.mapped.size(), 100u);
  link.Run(60 * 1000000LL, kEditsPerMillisecond);
  const int64_t lastEdit = link.lastEdit;
  // Five quiet seconds, so that anything older would arrive.
  link.Run(5 * 1000000LL, 0);
  link.ExpectLastValuesArrivedBy(lastEdit + link.Bound());
  link.ExpectWholeMessages();
}

INSTANTIATE_TEST_SUITE_P(Cases, Mks80LinkLoad,
                         ::testing::Values(LoadCase{Route::kDirect, Source::kPage},
                                           LoadCase{Route::kDirect, Source::kHost},
                                           LoadCase{Route::kHost, Source::kPage},
                                           LoadCase{Route::kHost, Source::kHost}),
                         [](const auto& info)
                         {
                           return std::string(RouteName(info.param.route)) +
                                  (info.param.source == Source::kPage ? "PageEdits" : "HostEdits");
                         });

class Mks80LinkLoadRoute : public ::testing::TestWithParam<Route>
{
};

// A patch loaded while edits keep the line busy: the whole sound reaches the
// device, and the edits made after it win over its values.
TEST_P(Mks80LinkLoadRoute, AWholeSoundSentMeanwhileArrivesWholeAndLaterEditsWin)
{
  LinkUnderLoad link(GetParam(), Source::kPage);
  // Values that only the whole sound carries: the load leaves them alone.
  const std::vector<int> loaded = {kUpperTone + kToneVcfCutoff, kLowerTone + kToneVcfCutoff, kPortamento};
  link.edited.erase(std::remove_if(link.edited.begin(), link.edited.end(),
                                   [&](int i) { return std::count(loaded.begin(), loaded.end(), i) > 0; }),
                    link.edited.end());
  link.Run(5 * 1000000LL, kEditsPerMillisecond);
  for (size_t k = 0; k < loaded.size(); ++k)
    link.plug->SetParamFromDocument(loaded[k], 0.2 + 0.3 * static_cast<double>(k));
  EXPECT_EQ(link.plug->SendCurrentSoundToMks80(), 5);
  link.Run(2 * 1000000LL, kEditsPerMillisecond);
  const int64_t lastEdit = link.lastEdit;
  link.Run(5 * 1000000LL, 0);

  EXPECT_EQ(link.device.CountReceived(0x34), 1);
  EXPECT_EQ(link.device.CountReceived(0x35), 4);
  EXPECT_EQ(link.device.Program(), 0);
  // VCF Cutoff is tone parameter 24 on the device, Portamento patch parameter 8.
  EXPECT_EQ(link.device.Tone(1, 24), 20);
  EXPECT_EQ(link.device.Tone(2, 24), 50);
  EXPECT_EQ(link.device.Patch(1, 8), 80);
  link.ExpectLastValuesArrivedBy(lastEdit + link.Bound());
  link.ExpectWholeMessages();
}

// A dump sent to the device while edits keep the line busy: every frame goes
// whole, one per ACK, and the transfer completes.
TEST_P(Mks80LinkLoadRoute, ADumpSentMeanwhileArrivesWholeFrameByFrame)
{
  LinkUnderLoad link(GetParam(), Source::kPage);
  link.Run(5 * 1000000LL, kEditsPerMillisecond);
  EXPECT_TRUE(link.plug->StartMidFileDump(Frames64(16)).is_null());
  link.device.RequestDumpFromProgram();
  link.Run(5 * 1000000LL, kEditsPerMillisecond);
  const int64_t lastEdit = link.lastEdit;
  link.Run(5 * 1000000LL, 0);

  ASSERT_EQ(link.device.FramesFromProgram().size(), 16u);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(link.device.FramesFromProgram()[static_cast<size_t>(k)], Dat(0, k)) << k;
  EXPECT_TRUE(link.device.DumpFromProgramComplete());
  EXPECT_FALSE(link.plug->mSendRunning.load());
  link.ExpectLastValuesArrivedBy(lastEdit + link.Bound());
  link.ExpectWholeMessages();
}

// Parameters that change without pause keep no other waiting: a single edit
// of another parameter reaches the device within the bound while the load
// goes on.
TEST_P(Mks80LinkLoadRoute, AnEditAmongParametersThatChangeWithoutPauseArrivesWithinTheBound)
{
  LinkUnderLoad link(GetParam(), Source::kPage);
  const int single = link.mapped.back();
  link.edited.assign(link.mapped.begin(), link.mapped.begin() + 40);
  link.Run(5 * 1000000LL, kEditsPerMillisecond);
  link.plug->SetParameterValue(single, 0.77);
  const int64_t edit = link.clock.nowMicros;
  link.Run(2 * 1000000LL, kEditsPerMillisecond);
  uint8_t ipr[kIprBytes];
  ASSERT_EQ(hwlink::BuildIpr(single, 0, Normalized, link.plug.get(), ipr, sizeof(ipr)), kIprBytes);
  const auto it = link.told.find(DeviceKey(ipr));
  ASSERT_NE(it, link.told.end());
  EXPECT_EQ(it->second.value, ipr[8]);
  EXPECT_LE(it->second.atMicros - edit, link.Bound());
}

INSTANTIATE_TEST_SUITE_P(BothRoutes, Mks80LinkLoadRoute, ::testing::Values(Route::kDirect, Route::kHost),
                         [](const auto& info) { return std::string(RouteName(info.param)); });

// A host that stops calling for blocks (a track switched off) while the
// edits go on: what waits for it is the newest value of each parameter, so
// once its blocks resume the device has them all within the bound.
TEST(Mks80LinkLoadHostPause, EditsMadeWhileTheHostTakesNoBlocksArriveAsTheirNewestValues)
{
  LinkUnderLoad link(Route::kHost, Source::kPage);
  link.Run(2 * 1000000LL, kEditsPerMillisecond);
  link.hostPaused = true;
  link.Run(10 * 1000000LL, kEditsPerMillisecond);
  link.hostPaused = false;
  const int64_t resumed = link.clock.nowMicros;
  link.Run(5 * 1000000LL, 0);
  link.ExpectLastValuesArrivedBy(resumed + link.Bound());
  link.ExpectWholeMessages();
}

} // namespace
} // namespace odl::test
