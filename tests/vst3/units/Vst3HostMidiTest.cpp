// MIDI that a VST3 host delivers through the hidden controller parameters,
// against the real instrument: every message a host sends reaches the engine
// and the MIDI output, even when it repeats what the parameter carried last
// (the engine merges the channels and also takes values from the page and
// the controller map); a host that hands back the value a hidden parameter
// reads (a restore, a reopened project) sends nothing, channel-mode
// controllers included.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "platform/IPlugAPIBase.h"
#include "platform/IPlugTimer.h"
#include "platform/vst3/Vst3Component.h"
#include "platform/vst3/Vst3ParamLayout.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "support/MidiTestSupport.h"
#include "support/PreparedPlugin.h"
#include "support/Vst3HostObjects.h"

namespace
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using iplug::Vst3ParamLayout;
using odl::test::EventList;
using odl::test::ParameterChanges;

// The instrument, with what the tests look at.
class ProbeOndrel : public odl::Ondrel
{
public:
  ProbeOndrel()
      : Ondrel(iplug::InstanceInfo{})
  {
  }
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override
  {
    ++reached;
    Ondrel::ProcessMidiMsg(msg);
  }
  // Voices of the upper layer that play a held key.
  int KeysDown() const
  {
    int n = 0;
    for (int i = 0; i < odl::dsp::LayerEngine::kNumVoices; ++i)
      n += UpperLayer().VoiceAssigned(i) ? 1 : 0;
    return n;
  }
  double PitchBend() const { return mPitchBend.load(); }
  double ModWheel() const { return mModWheel.load(); }
  double Volume() const { return mMidiVolume.load(); }
  int reached = 0; // messages that reached the engine (audio thread = the test's)
};

// A controller message on the host's event output, as "cc ch:number=value".
std::string Describe(const Event& e)
{
  if (e.type != Event::kLegacyMIDICCOutEvent)
    return "event " + std::to_string(e.type);
  return "cc " + std::to_string(e.midiCCOut.channel + 1) + ":" + std::to_string(e.midiCCOut.controlNumber) + "=" +
         std::to_string(e.midiCCOut.value);
}

class Vst3HostMidi : public ::testing::Test
{
public:
  void SetUp() override
  {
    // The idle tick runs when the test says (it is the link's thread here).
    auto plug = odl::test::MakeWithManualTimer<ProbeOndrel>();
    mPlug = plug.get();
    mComponent = new iplug::Vst3Component(std::move(plug), nullptr);
    ASSERT_EQ(mComponent->initialize(nullptr), kResultOk);
    ProcessSetup setup{kRealtime, kSample64, 256, 48000.0};
    ASSERT_EQ(mComponent->setupProcessing(setup), kResultOk);
    ASSERT_EQ(mComponent->setActive(true), kResultOk);
    Block();
    mPlug->OnIdle();
    mPlug->reached = 0;
  }
  void TearDown() override
  {
    mComponent->setActive(false);
    mComponent->terminate();
    mComponent->release();
  }

  // One block of 64 frames; returns the host's event output.
  std::vector<std::string> Block(ParameterChanges* changes = nullptr, EventList* in = nullptr)
  {
    std::vector<double> l(64), r(64);
    double* ch[2] = {l.data(), r.data()};
    AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers64 = ch;
    EventList events;
    ProcessData pd{};
    pd.symbolicSampleSize = kSample64;
    pd.numSamples = 64;
    pd.numOutputs = 1;
    pd.outputs = &out;
    pd.inputParameterChanges = changes;
    pd.inputEvents = in;
    pd.outputEvents = &events;
    EXPECT_EQ(mComponent->process(pd), kResultOk);
    std::vector<std::string> sent;
    for (const Event& e : events.mEvents)
      sent.push_back(Describe(e));
    return sent;
  }
  // The host sends one value of a hidden MIDI parameter (channel 0..15).
  std::vector<std::string> Host(int channel, int controller, double value)
  {
    ParameterChanges changes;
    changes.Add(Vst3ParamLayout::MidiParamId(channel, controller), 0, value);
    return Block(&changes);
  }
  // The page's wheels: a short message that the next block hands over.
  void Page(uint8_t status, uint8_t data1, uint8_t data2)
  {
    mPlug->SendMidiMsgFromUI(iplug::IMidiMsg(0, status, data1, data2));
    Block();
  }
  void NoteOn(int pitch)
  {
    EventList events;
    events.AddNoteOn(0, pitch, 0.8f);
    Block(nullptr, &events);
  }
  double Normalized(int paramIdx) const { return mPlug->GetParam(paramIdx)->GetNormalized(); }

  odl::test::ScopedUserFolders mFolders;
  ProbeOndrel* mPlug = nullptr;
  iplug::Vst3Component* mComponent = nullptr;
};

constexpr double kBendCentre = 8192.0 / 16383.0;
constexpr int kCutoff = odl::kUpperTone + odl::kToneVcfCutoff;
constexpr int kResonance = odl::kUpperTone + odl::kToneVcfResonance;

struct RepeatCase
{
  const char* name;
  // What happens first (it sets the value the second message repeats), and
  // the second message, which must not be dropped.
  std::function<void(Vst3HostMidi&)> first;
  std::function<void(Vst3HostMidi&)> second;
  std::function<void(const Vst3HostMidi&)> check;
};

void PrintTo(const RepeatCase& c, std::ostream* os)
{
  *os << c.name;
}

class Vst3HostMidiRepeats : public Vst3HostMidi, public ::testing::WithParamInterface<RepeatCase>
{
};

TEST_P(Vst3HostMidiRepeats, TheSecondMessageReachesTheEngine)
{
  GetParam().first(*this);
  const int before = mPlug->reached;
  GetParam().second(*this);
  EXPECT_GE(mPlug->reached, before + 1);
  GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Vst3HostMidiRepeats,
    ::testing::Values(
        RepeatCase{"BendUpOnChannel1ThenCentreOnChannel2", [](Vst3HostMidi& t) { t.Host(0, kPitchBend, 1.0); },
                   [](Vst3HostMidi& t) { t.Host(1, kPitchBend, kBendCentre); },
                   [](const Vst3HostMidi& t) { EXPECT_EQ(t.mPlug->PitchBend(), 0.0); }},
        // A host that maps its wheel of -1..1 as (w + 1) / 2 sends exactly
        // 0.5 at the centre.
        RepeatCase{"BendUpOnChannel1ThenTheWheelsCentreOnChannel2", [](Vst3HostMidi& t) { t.Host(0, kPitchBend, 1.0); },
                   [](Vst3HostMidi& t) { t.Host(1, kPitchBend, 0.5); },
                   [](const Vst3HostMidi& t) { EXPECT_EQ(t.mPlug->PitchBend(), 0.0); }},
        RepeatCase{"PageVolumeAtZeroThenHostVolumeFull", [](Vst3HostMidi& t) { t.Page(0xB0, 7, 0); },
                   [](Vst3HostMidi& t) { t.Host(0, kCtrlVolume, 1.0); },
                   [](const Vst3HostMidi& t) { EXPECT_EQ(t.mPlug->Volume(), 1.0); }},
        RepeatCase{"PageModWheelUpThenHostModWheelAtZero", [](Vst3HostMidi& t) { t.Page(0xB0, 1, 127); },
                   [](Vst3HostMidi& t) { t.Host(0, kCtrlModWheel, 0.0); },
                   [](const Vst3HostMidi& t) { EXPECT_EQ(t.mPlug->ModWheel(), 0.0); }},
        RepeatCase{"PageBendHeldThenHostBendCentre", [](Vst3HostMidi& t) { t.Page(0xE0, 127, 127); },
                   [](Vst3HostMidi& t) { t.Host(0, kPitchBend, kBendCentre); },
                   [](const Vst3HostMidi& t) { EXPECT_EQ(t.mPlug->PitchBend(), 0.0); }},
        RepeatCase{"ModWheelFullOnChannel1ThenZeroOnChannel2", [](Vst3HostMidi& t) { t.Host(0, kCtrlModWheel, 1.0); },
                   [](Vst3HostMidi& t) { t.Host(1, kCtrlModWheel, 0.0); },
                   [](const Vst3HostMidi& t) { EXPECT_EQ(t.mPlug->ModWheel(), 0.0); }},
        // A button that always sends 127 learns one control, then a second.
        RepeatCase{"AButtonSendingAlways127LearnsASecondControl",
                   [](Vst3HostMidi& t)
                   {
                     t.mPlug->SetLearnActive(true);
                     t.mPlug->SetLearnTarget(kCutoff);
                     t.Host(0, 20, 1.0);
                     t.mPlug->OnIdle();
                     t.mPlug->SetLearnTarget(kResonance);
                   },
                   [](Vst3HostMidi& t)
                   {
                     t.Host(0, 20, 1.0);
                     t.mPlug->OnIdle();
                   },
                   [](const Vst3HostMidi& t)
                   {
                     EXPECT_EQ(t.mPlug->CcOfParam(kCutoff), 20);
                     EXPECT_EQ(t.mPlug->CcOfParam(kResonance), 20);
                   }},
        // Jump mode: the controller at 64, the page moves the knob, the
        // controller at 64 again takes it back.
        RepeatCase{"JumpModeTakesTheKnobBackAfterThePageMovedIt",
                   [](Vst3HostMidi& t)
                   {
                     t.mPlug->SetKnobMode(0);
                     t.mPlug->AssignMidiCc(kCutoff, 21);
                     t.Host(0, 21, 64.0 / 127.0);
                     t.mPlug->SetParameterValue(kCutoff, 0.1);
                     t.Block(); // the page's edit reaches the engine
                   },
                   [](Vst3HostMidi& t) { t.Host(0, 21, 64.0 / 127.0); },
                   [](const Vst3HostMidi& t) { EXPECT_NEAR(t.Normalized(kCutoff), 64.0 / 127.0, 1e-9); }}),
    [](const auto& info) { return std::string(info.param.name); });

// "All notes off" from the host ends the notes and goes to the output every
// time, however often it came before.
TEST_F(Vst3HostMidi, AllNotesOffFromTheHostWorksEveryTime)
{
  for (int round = 0; round < 3; ++round)
  {
    NoteOn(60 + round);
    ASSERT_EQ(mPlug->KeysDown(), 1);
    EXPECT_EQ(Host(0, kCtrlAllNotesOff, 0.0), std::vector<std::string>{"cc 1:123=0"}) << round;
    EXPECT_EQ(mPlug->KeysDown(), 0) << round;
  }
}

// A host handing back what every hidden parameter reads (in double or in
// single precision) on every channel: nothing reaches the engine or the
// MIDI output, and a held note keeps sounding.
TEST_F(Vst3HostMidi, HandingBackWhatTheHiddenParametersReadSendsNothing)
{
  NoteOn(64);
  mPlug->reached = 0;
  for (bool single : {false, true})
  {
    ParameterChanges changes;
    for (int channel = 0; channel < Vst3ParamLayout::kMidiChannels; ++channel)
      for (int controller = 0; controller < Vst3ParamLayout::kMidiControllers; ++controller)
      {
        const ParamID id = Vst3ParamLayout::MidiParamId(channel, controller);
        const double read = mComponent->getParamNormalized(id);
        changes.Add(id, 0, single ? static_cast<float>(read) : read);
      }
    EXPECT_TRUE(Block(&changes).empty()) << single;
  }
  EXPECT_EQ(mPlug->reached, 0);
  EXPECT_EQ(mPlug->KeysDown(), 1);
  EXPECT_EQ(mPlug->PitchBend(), 0.0);
  EXPECT_EQ(mPlug->Volume(), 1.0);
}

} // namespace
