// What one process() call hands the plug-in object, and in which order:
// automation first, then host MIDI by offset, then the page's MIDI, then the
// transport, then the block. A recording plug-in stands in for the real one.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/IPlugVST3.h"
#include "platform/IPlugAPIBase.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3IdleTimer.h"
#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "support/ScopedTimerFactory.h"
#include "support/Vst3HostObjects.h"

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using odl::test::EventList;
using odl::test::ParameterChanges;

// Three parameters, no audio input and two outputs ("0-2"), with MIDI in and out, so every kind of
// input a process call carries can reach the plug-in.
iplug::Config RecordingConfig()
{
  iplug::Config c;
  c.nParams = 3;
  c.channelIOStr = "0-2";
  c.pluginName = "Recorder";
  c.plugType = iplug::kInstrument;
  c.plugDoesMidiIn = true;
  c.plugDoesMidiOut = true;
  return c;
}

// Logs every call; renders a ramp that continues across blocks so that
// pieces and conversions can be checked sample by sample.
class RecordingPlug : public iplug::IPlugVST3
{
public:
  RecordingPlug()
      : IPlugVST3(RecordingConfig())
  {
    // Names the parameters P0, P1, P2, each defaulting to 0.5 in the range 0 to 1.
    for (int i = 0; i < NParams(); ++i)
    {
      // Formatted into a buffer: g++ 12 at -O3 reports a false -Wrestrict
      // for "P" + std::to_string(i) inlined here.
      char name[16];
      std::snprintf(name, sizeof(name), "P%d", i);
      GetParam(i)->InitDouble(name, 0.5, 0.0, 1.0, 0.001);
    }
  }
  ~RecordingPlug() override { StopTimer(); }

  // Only changes from the host are logged, so the test log shows just what process() delivered.
  void OnParamChange(int paramIdx, iplug::EParamSource source, int sampleOffset) override
  {
    if (source == iplug::kHost)
      mLog.push_back("param " + std::to_string(paramIdx) + "@" + std::to_string(sampleOffset));
  }
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override
  {
    mLog.push_back("midi " + std::to_string(msg.mStatus) + "@" + std::to_string(msg.mOffset));
  }
  void ProcessSysEx(const iplug::ISysEx& msg) override
  {
    mLog.push_back("sysex " + std::to_string(msg.mSize) + "@" + std::to_string(msg.mOffset));
  }
  // The rate is truncated to an integer, so 96000.0 logs as "reset 96000".
  void OnReset() override { mLog.push_back("reset " + std::to_string(static_cast<int>(GetSampleRate()))); }
  // mSamples continues across calls, so sample n of the whole run is n on the left and -n on the
  // right. A piece that starts at frame 64 of a host block therefore writes 64 first, and a seam
  // or gap shows up as a wrong value.
  void ProcessBlock(iplug::sample**, iplug::sample** outputs, int nFrames) override
  {
    const iplug::ITimeInfo& t = GetTimeInfo();
    mTimes.push_back(t);
    mLog.push_back("block " + std::to_string(nFrames) + " tempo " + std::to_string(static_cast<int>(t.mTempo)) +
                   " ppq " + std::to_string(static_cast<int>(t.mPPQPos)) + (t.mTransportIsRunning ? " playing" : ""));
    for (int i = 0; i < nFrames; ++i)
    {
      outputs[0][i] = static_cast<double>(mSamples + i);
      outputs[1][i] = -static_cast<double>(mSamples + i);
    }
    mSamples += nFrames;
  }

  std::vector<std::string> mLog;
  std::vector<iplug::ITimeInfo> mTimes; // the transport each block saw
  long mSamples = 0;
};

// As in the module: the plug-in base makes Vst3IdleTimers, started by the
// wrapper once the plug-in is complete.
iplug::IPlugAPIBase::TimerFactory TheModulesTimers()
{
  return [](iplug::Timer::Callback cb, int ms) -> std::unique_ptr<iplug::Timer>
  { return std::make_unique<iplug::Vst3IdleTimer>(std::move(cb), ms); };
}

class Vst3ComponentOrder : public ::testing::Test
{
protected:
  // The raw pointer is taken before the plug-in is moved into the component, which owns it from
  // then on.
  void SetUp() override
  {
    std::unique_ptr<RecordingPlug> plug;
    {
      odl::test::ScopedTimerFactory timers(TheModulesTimers());
      plug = std::make_unique<RecordingPlug>();
    }
    mPlug = plug.get();
    mComponent = new iplug::Vst3Component(std::move(plug), nullptr);
    ASSERT_EQ(mComponent->initialize(nullptr), kResultOk);
  }
  // Runs whether or not Setup activated the component.
  void TearDown() override
  {
    mComponent->setActive(false);
    mComponent->terminate();
    mComponent->release();
  }
  // The log is cleared after activation so that the "reset" entry from setupProcessing does not
  // appear in later expectations.
  void Setup(int32 sampleSize, int32 maxBlock)
  {
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, 48000.0};
    ASSERT_EQ(mComponent->setupProcessing(setup), kResultOk);
    ASSERT_EQ(mComponent->setActive(true), kResultOk);
    mPlug->mLog.clear();
  }

  RecordingPlug* mPlug = nullptr;
  iplug::Vst3Component* mComponent = nullptr;
};

TEST_F(Vst3ComponentOrder, SetUpResetsThePlugInAtTheHostsRate)
{
  // A sample rate of 0 is refused without resetting the plug-in, which is why the log stays empty.
  ProcessSetup refused{kRealtime, kSample64, 256, 0.0};
  EXPECT_NE(mComponent->setupProcessing(refused), kResultOk);
  EXPECT_TRUE(mPlug->mLog.empty());
  ProcessSetup setup{kRealtime, kSample64, 256, 96000.0};
  ASSERT_EQ(mComponent->setupProcessing(setup), kResultOk);
  EXPECT_EQ(mPlug->mLog, std::vector<std::string>{"reset 96000"});
}

TEST_F(Vst3ComponentOrder, AutomationThenHostMidiByOffsetThenPageMidiThenTheBlock)
{
  Setup(kSample64, 256);
  ParameterChanges changes;
  changes.Add(iplug::Vst3ParamLayout::MidiParamId(0, 7), 10, 0.5); // controller 7 at 10
  changes.Add(2, 30, 0.25);                                        // automation of P2
  EventList events;
  events.AddNoteOn(20, 60, 1.f);
  events.AddSysEx(5, {0xF0, 0x41, 0x10, 0x00, 0x00, 0xF7});
  // A message from the UI side, with offset 0. The expectations show that it reaches the plug-in
  // after all host MIDI in the same call.
  mPlug->SendMidiMsgFromUI(iplug::IMidiMsg(0, 0xB0, 1, 2));
  ProcessContext context{};
  context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid | ProcessContext::kPlaying;
  context.tempo = 100.0;
  context.projectTimeMusic = 8.0;

  std::vector<double> l(256), r(256);
  double* ch[2] = {l.data(), r.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers64 = ch;
  ProcessData pd{};
  pd.symbolicSampleSize = kSample64;
  pd.numSamples = 256;
  pd.numOutputs = 1;
  pd.outputs = &out;
  pd.inputParameterChanges = &changes;
  pd.inputEvents = &events;
  pd.processContext = &context;
  ASSERT_EQ(mComponent->process(pd), kResultOk);

  // Automation comes first even though its offset is 30. Host MIDI follows, sorted by offset: the
  // sysex at 5, then controller 176 (0xB0) at 10, then note-on 144 (0x90) at 20. The UI's 176@0
  // comes after them despite its offset 0, and the block comes last.
  const std::vector<std::string> expected = {"param 2@30",  "sysex 6@5",  "midi 176@10",
                                             "midi 144@20", "midi 176@0", "block 256 tempo 100 ppq 8 playing"};
  EXPECT_EQ(mPlug->mLog, expected);
  EXPECT_NEAR(mPlug->GetParam(2)->Value(), 0.25, 1e-12);
}

TEST_F(Vst3ComponentOrder, FloatBlocksLargerThanAnnouncedAreRenderedInPiecesWithoutASeam)
{
  // With 200 frames and 64 announced, the plug-in is called with pieces of 64, 64, 64 and 8. The
  // buffers are prefilled with 7 so that any frame left unwritten fails the checks.
  Setup(kSample32, 64);
  std::vector<float> l(200, 7.f), r(200, 7.f);
  float* ch[2] = {l.data(), r.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers32 = ch;
  ProcessData pd{};
  pd.symbolicSampleSize = kSample32;
  pd.numSamples = 200;
  pd.numOutputs = 1;
  pd.outputs = &out;
  ASSERT_EQ(mComponent->process(pd), kResultOk);
  for (int i = 0; i < 200; ++i)
  {
    ASSERT_EQ(l[static_cast<size_t>(i)], static_cast<float>(i));
    ASSERT_EQ(r[static_cast<size_t>(i)], -static_cast<float>(i));
  }
  // With no ProcessContext given, each piece sees tempo 120 and ppq -1.
  const std::vector<std::string> expected = {"block 64 tempo 120 ppq -1", "block 64 tempo 120 ppq -1",
                                             "block 64 tempo 120 ppq -1", "block 8 tempo 120 ppq -1"};
  EXPECT_EQ(mPlug->mLog, expected);
}

class Vst3ComponentPieces : public Vst3ComponentOrder, public ::testing::WithParamInterface<bool>
{
};

// A block larger than announced reaches the plug-in in pieces, written in
// place into the host's buffers; each piece sees the transport where it
// begins while it plays, and the block's own transport while it is stopped.
TEST_P(Vst3ComponentPieces, EachPieceSeesTheTransportWhereItBegins)
{
  const bool playing = GetParam();
  Setup(kSample64, 64);
  std::vector<double> l(200, 7.0), r(200, 7.0);
  double* ch[2] = {l.data(), r.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers64 = ch;
  ProcessContext context{};
  context.state = ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid |
                  ProcessContext::kBarPositionValid | ProcessContext::kTimeSigValid |
                  (playing ? ProcessContext::kPlaying : 0);
  // At 600 bpm and 48 kHz, one 64-frame piece advances 64 * 600 / (60 * 48000) = 0.01333 quarter
  // notes.
  context.tempo = 600.0; // 0.2 quarter notes per 16 samples at 48 kHz
  context.projectTimeMusic = 7.99;
  context.barPositionMusic = 4.0;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;
  context.projectTimeSamples = 1000;
  ProcessData pd{};
  pd.symbolicSampleSize = kSample64;
  pd.numSamples = 200;
  pd.numOutputs = 1;
  pd.outputs = &out;
  pd.processContext = &context;
  ASSERT_EQ(mComponent->process(pd), kResultOk);

  for (int i = 0; i < 200; ++i)
  {
    ASSERT_EQ(l[static_cast<size_t>(i)], static_cast<double>(i));
    ASSERT_EQ(r[static_cast<size_t>(i)], -static_cast<double>(i));
  }
  ASSERT_EQ(mPlug->mTimes.size(), 4u);
  for (size_t k = 0; k < 4; ++k)
  {
    const iplug::ITimeInfo& t = mPlug->mTimes[k];
    // Piece k starts at frame 0, 64, 128 or 192 while playing. While stopped, every piece sees the
    // block's own start.
    const double start = playing ? 64.0 * static_cast<double>(k) : 0.0;
    // For example, piece 1 while playing: 7.99 + 0.01333 = 8.00333.
    EXPECT_NEAR(t.mPPQPos, 7.99 + start * 600.0 / (60.0 * 48000.0), 1e-12) << k;
    EXPECT_EQ(t.mSamplePos, 1000.0 + start) << k;
    // In 4/4 with the bar at 4, piece 0 at 7.99 is still in that bar. Once playing has moved past
    // ppq 8, pieces 1 to 3 report the bar at 8.
    EXPECT_EQ(t.mLastBar, playing && k > 0 ? 8.0 : 4.0) << k;
    EXPECT_EQ(t.mTempo, 600.0);
    EXPECT_EQ(t.mTransportIsRunning, playing);
  }
}

INSTANTIATE_TEST_SUITE_P(Transport, Vst3ComponentPieces, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Playing" : "Stopped"); });

TEST_F(Vst3ComponentOrder, ZeroFramesStillReachThePlugInAsAnEmptyBlock)
{
  Setup(kSample64, 128);
  ParameterChanges changes;
  // A change at offset 0 with zero frames is still delivered before the empty block.
  changes.Add(0, 0, 0.9);
  ProcessData pd{};
  pd.symbolicSampleSize = kSample64;
  pd.numSamples = 0;
  pd.inputParameterChanges = &changes;
  ASSERT_EQ(mComponent->process(pd), kResultOk);
  const std::vector<std::string> expected = {"param 0@0", "block 0 tempo 120 ppq -1"};
  EXPECT_EQ(mPlug->mLog, expected);
}

TEST_F(Vst3ComponentOrder, BypassedBlocksAreRenderedButSilent)
{
  Setup(kSample64, 128);
  ASSERT_EQ(mComponent->setParamNormalized(iplug::Vst3ParamLayout::kBypassParamId, 1.0), kResultOk);
  std::vector<double> l(128, 3.0), r(128, 3.0);
  double* ch[2] = {l.data(), r.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers64 = ch;
  ProcessData pd{};
  pd.symbolicSampleSize = kSample64;
  pd.numSamples = 128;
  pd.numOutputs = 1;
  pd.outputs = &out;
  ASSERT_EQ(mComponent->process(pd), kResultOk);
  // The buffers were prefilled with 3, so zeros here show the bypass overwrote them.
  EXPECT_EQ(l, std::vector<double>(128, 0.0));
  EXPECT_EQ(r, std::vector<double>(128, 0.0));
  // 3 sets bit 0 and bit 1: both output channels are flagged silent.
  EXPECT_EQ(out.silenceFlags, 3u);
  // 128 shows that ProcessBlock still ran for the whole bypassed block.
  EXPECT_EQ(mPlug->mSamples, 128);
}

} // namespace
