#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "fxedition/OndrelFx.h"
#include "standalone/AppHost.h"
#include "standalone/NullAudioDriver.h"
#include "support/FakeMidiBackend.h"
#include "support/ScopedTimerFactory.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;
using namespace odl::app;
using odl::test::FakeMidiBackend;
using odl::test::FakeMidiSystem;

namespace
{
// The instrument, counting what reaches it and echoing short messages to
// its MIDI output (as a pass-through would).
class CountingOndrel : public odl::Ondrel
{
public:
  CountingOndrel()
      : Ondrel(iplug::InstanceInfo{}, odl::Edition::Instrument)
  {
  }
  void ProcessMidiMsg(const iplug::IMidiMsg& msg) override
  {
    shortCount.fetch_add(1);
    lastStatus.store(msg.mStatus);
    SendMidiMsg(msg);
    Ondrel::ProcessMidiMsg(msg);
  }
  void ProcessSysEx(const iplug::ISysEx& msg) override
  {
    sysExBytes.store(msg.mSize);
    Ondrel::ProcessSysEx(msg);
  }
  std::atomic<int> shortCount{0}, lastStatus{0}, sysExBytes{0};
};

// A driver that never renders by itself: the test calls Render.
class IdleDriver : public AudioDriver
{
public:
  std::string Name() const override { return "idle"; }
  std::vector<std::string> OutputDevices() override { return {"out"}; }
  std::vector<std::string> InputDevices() override { return {}; }
  bool Start(const Stream& s, Render r, std::string& e) override
  {
    (void)r;
    (void)e;
    rate = s.sampleRate;
    running = true;
    // A name that is not there gets the default device, "out".
    device = s.outDevice == "out" || s.outDevice == "second" ? s.outDevice : "out";
    return true;
  }
  std::string OutputDeviceName() const override { return device; }
  void Stop() override { running = false; }
  bool IsRunning() const override { return running; }
  int SampleRate() const override { return rate; }
  int BufferSize() const override { return 512; }
  bool running = false;
  int rate = 0;
  std::string device;
};

std::string ReadAll(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AppHostTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // As in the program: the idle tick is driven by hand (here: never), so no
    // timer thread meets the test's subclass under construction.
    timers.emplace(odl::test::ScopedTimerFactory::Manual());
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("odl_apphost_" + std::string(info->name()) + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    midi.inputs = {"Keys A 20:0", "Keys B 21:0", "Pads 22:0"};
    midi.outputs = {"Synth 30:0", "Busy Out 31:0"};
  }
  void TearDown() override
  {
    host.reset();
    timers.reset();
    fs::remove_all(dir);
  }
  void Make(bool noIo = false, bool failingDriver = false)
  {
    AppHost::Options o;
    o.noIo = noIo;
    o.settingsPath = dir / "settings.ini";
    o.midi = &midiBackend;
    o.makePlugin = [this]
    {
      auto p = std::make_unique<CountingOndrel>();
      plugin = p.get();
      return p;
    };
    o.makeDriver = [this, failingDriver](int, std::string& error) -> std::unique_ptr<AudioDriver>
    {
      if (makeDriver)
        return makeDriver();
      if (failingDriver)
      {
        error = "no sound card";
        return nullptr;
      }
      return std::make_unique<IdleDriver>();
    };
    host = std::make_unique<AppHost>(std::move(o));
  }
  // The edition's real plug-in object (no counting), as the program makes it.
  void MakeEdition(odl::Edition edition)
  {
    AppHost::Options o;
    o.edition = edition;
    o.settingsPath = dir / "settings.ini";
    o.midi = &midiBackend;
    o.makePlugin = [edition]() -> std::unique_ptr<iplug::IPlugVST3>
    {
      if (edition == odl::Edition::Effect)
        return std::make_unique<odl::OndrelFx>(iplug::InstanceInfo{});
      return std::make_unique<odl::Ondrel>(iplug::InstanceInfo{}, edition);
    };
    o.makeDriver = [](int, std::string&) -> std::unique_ptr<AudioDriver> { return std::make_unique<IdleDriver>(); };
    host = std::make_unique<AppHost>(std::move(o));
  }
  // Everything queued for the MIDI output goes out when the host ends.
  std::vector<std::vector<uint8_t>> SentWhenTheHostEnds()
  {
    host.reset();
    return midi.SentCopy();
  }
  void Render()
  {
    std::vector<double> l(512), r(512);
    double* outs[2] = {l.data(), r.data()};
    host->Render(nullptr, outs, 512);
  }

  std::optional<odl::test::ScopedTimerFactory> timers;
  fs::path dir;
  std::shared_ptr<FakeMidiSystem> midiSystem = std::make_shared<FakeMidiSystem>();
  FakeMidiSystem& midi = *midiSystem;
  FakeMidiBackend midiBackend{midiSystem};
  CountingOndrel* plugin = nullptr;
  std::unique_ptr<AppHost> host;
  // When set, the drivers Make's host gets.
  std::function<std::unique_ptr<AudioDriver>()> makeDriver;
};

// A driver whose stream never opens: it lists `devices` (none: no sound
// card, no server) and refuses to start, as RtAudio does.
class RefusingDriver : public IdleDriver
{
public:
  explicit RefusingDriver(std::vector<std::string> devices)
      : mDevices(std::move(devices))
  {
  }
  std::vector<std::string> OutputDevices() override { return mDevices; }
  bool Start(const Stream&, Render, std::string& error) override
  {
    error = mDevices.empty() ? "no audio output device" : "connection refused";
    return false;
  }

private:
  std::vector<std::string> mDevices;
};

// What the user is told about the audio: the title's note, the Preferences
// dialog's "Now running" line, and whether to check the settings.
struct AudioStateCase
{
  const char* name;
  int driverType;
  bool noIo;
  int devices; // -1: the driver plays; 0 or 1: it lists that many and refuses to start
  bool noAudioDevice;
  const char* titleNote;
  const char* status;
};
class AudioStateTable : public AppHostTest, public testing::WithParamInterface<AudioStateCase>
{
};
} // namespace

TEST_P(AudioStateTable, TellsWhatPlaysAndAsksForSettingsOnlyWithoutADevice)
{
  const AudioStateCase& c = GetParam();
  std::ofstream(dir / "settings.ini") << "[audio]\ndriver=" << c.driverType << "\n";
  if (c.devices >= 0)
    makeDriver = [&c] {
      return std::make_unique<RefusingDriver>(std::vector<std::string>(static_cast<size_t>(c.devices), "PulseAudio"));
    };
  Make(c.noIo);
  host->Init();
  EXPECT_EQ(host->NoAudioDevice(), c.noAudioDevice);
  EXPECT_EQ(host->SilenceNote(), c.titleNote);
  EXPECT_EQ(host->AudioStatus(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, AudioStateTable,
    testing::Values(AudioStateCase{"Plays", 0, false, -1, false, "", "idle, out, 44100 Hz, 512 frames"},
                    AudioStateCase{"NoSoundCard", 0, false, 0, true, "no audio device (null driver, silent)",
                                   "Null driver (silent), 44100 Hz, 512 frames: PulseAudio has no audio device"},
                    AudioStateCase{"DeviceDoesNotOpen", 2, false, 1, false,
                                   "ALSA could not be opened (null driver, silent)",
                                   "Null driver (silent), 44100 Hz, 512 frames: ALSA could not be opened (connection "
                                   "refused)"},
                    AudioStateCase{"NullChosen", 3, false, -1, false, "null driver, silent",
                                   "Null driver (silent), 44100 Hz, 512 frames"},
                    AudioStateCase{"NoIo", 0, true, 0, false, "no audio or MIDI devices",
                                   "Null driver: no audio or MIDI devices in this run (--no-io)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppHostTest, FirstStartWritesTheDefaults)
{
  Make();
  host->Init();
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back, AppSettings{});
}

TEST_F(AppHostTest, AnAudioDeviceThatIsNotThereIsReplacedByTheDefaultInTheFile)
{
  std::ofstream(dir / "settings.ini") << "[audio]\ndriver=0\noutdev=Gone Card\n";
  Make();
  host->Init();
  EXPECT_FALSE(host->OnNullDriver());
  EXPECT_EQ(host->Settings().audioOutDev, "out");
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back.audioOutDev, "out");
  // A device that is there stays chosen.
  host->Settings().audioOutDev = "second";
  host->ChangeAudioDevices();
  EXPECT_EQ(host->Settings().audioOutDev, "second");
}

TEST_F(AppHostTest, MissingMidiKeysFallBackToOffAndAreWrittenBack)
{
  std::ofstream(dir / "settings.ini") << "[audio]\ndriver=0\n";
  Make();
  host->Init();
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back.midiInDev, "off");
  EXPECT_EQ(back.midiOutDev, "off");
}

// A rate no sound card has would size the engine's delay lines to gigabytes
// (or fail to) at every start, and the file written back kept it: the rate
// is checked first, the start runs at the default, and the file says so.
TEST_F(AppHostTest, AnUnusableRateInTheFileStartsAtTheDefaultAndIsReplaced)
{
  std::ofstream(dir / "settings.ini") << "[audio]\ndriver=0\nsr=2147483647\nbuffer=512\n";
  Make();
  host->Init();
  EXPECT_FALSE(host->OnNullDriver());
  EXPECT_EQ(plugin->GetSampleRate(), 44100.0);
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back.sampleRate, 44100);
  EXPECT_EQ(ReadAll(dir / "settings.ini").find("2147483647"), std::string::npos);
}

TEST_F(AppHostTest, NoIoOpensNothingAndNeverRewritesTheFile)
{
  const std::string text = "[audio]\ndriver=0\n[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\n";
  std::ofstream(dir / "settings.ini") << text;
  Make(true);
  host->Init();
  EXPECT_EQ(midi.Opens("Keys A 20:0"), 0);
  EXPECT_EQ(midi.Opens("Synth 30:0"), 0);
  EXPECT_TRUE(host->OnNullDriver());
  EXPECT_EQ(ReadAll(dir / "settings.ini"), text);
}

TEST_F(AppHostTest, AMissingSoundCardRunsOnTheNullDriverAndSaysWhy)
{
  Make(false, true);
  host->Init();
  EXPECT_TRUE(host->OnNullDriver());
  EXPECT_NE(host->AudioError().find("no sound card"), std::string::npos);
  // The wanted driver stays chosen for the next start.
  EXPECT_EQ(host->Settings().driverType, 0);
}

// The title tells a run without a device, and stops telling it once a
// working device is chosen (as the Preferences dialog does).
TEST_F(AppHostTest, TheTitleFollowsTheAudioDevice)
{
  bool deviceThere = false;
  AppHost::Options o;
  o.settingsPath = dir / "settings.ini";
  o.midi = &midiBackend;
  o.makePlugin = [] { return std::make_unique<CountingOndrel>(); };
  o.makeDriver = [&deviceThere](int, std::string& error) -> std::unique_ptr<AudioDriver>
  {
    if (deviceThere)
      return std::make_unique<IdleDriver>();
    error = "no sound card";
    return nullptr;
  };
  host = std::make_unique<AppHost>(std::move(o));
  std::vector<std::string> shown;
  host->SetAudioChangedListener([&] { shown.push_back(host->WindowTitle()); });
  host->Init();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back(), "Ondrel - PulseAudio could not be opened (null driver, silent)");

  deviceThere = true;
  host->ChangeAudioDevices();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), "Ondrel");

  deviceThere = false;
  host->ChangeAudioDevices();
  EXPECT_EQ(shown.back(), "Ondrel - PulseAudio could not be opened (null driver, silent)");
}

TEST_F(AppHostTest, WithoutDevicesTheTitleSaysSo)
{
  Make(true);
  host->Init();
  EXPECT_EQ(host->WindowTitle(), "Ondrel - no audio or MIDI devices");
}

TEST_F(AppHostTest, SavedInputsOpenAtStart)
{
  // Two TABs between the names: the empty piece is dropped.
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\t\tPads 22:0\noutdev=Synth 30:0\n";
  Make();
  host->Init();
  EXPECT_EQ(host->MergedInputNames(), (std::vector<std::string>{"Keys A 20:0", "Pads 22:0"}));
  EXPECT_EQ(midi.Opens("Synth 30:0"), 1);
}

// A MIDI system that fails (with a std::exception or anything else) never
// stops the program: MIDI is left off.
struct FailingMidiCase
{
  const char* name;
  FakeMidiSystem::Failure createInput, createOutput;
  bool failListing;
  size_t inputsOpen; // without an output object the inputs still play
};

class FailingMidiTable : public AppHostTest, public testing::WithParamInterface<FailingMidiCase>
{
};

TEST_P(FailingMidiTable, LeavesMidiOff)
{
  midi.createInput = GetParam().createInput;
  midi.createOutput = GetParam().createOutput;
  midi.failListing = GetParam().failListing;
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=all inputs (merged)\noutdev=Synth 30:0\n";
  Make();
  host->Init();
  host->ProbeMidiIO();
  EXPECT_EQ(host->MergedInputNames().size(), GetParam().inputsOpen);
  EXPECT_EQ(host->Settings().midiOutDev, "off");
  EXPECT_EQ(midi.Opens("Synth 30:0"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingMidiTable,
    testing::Values(
        FailingMidiCase{"inputError", FakeMidiSystem::Failure::kError, FakeMidiSystem::Failure::kNone, false, 0},
        FailingMidiCase{"inputUnknown", FakeMidiSystem::Failure::kUnknown, FakeMidiSystem::Failure::kNone, false, 0},
        FailingMidiCase{"outputUnknown", FakeMidiSystem::Failure::kNone, FakeMidiSystem::Failure::kUnknown, false, 3},
        FailingMidiCase{"listing", FakeMidiSystem::Failure::kNone, FakeMidiSystem::Failure::kNone, true, 0}),
    [](const testing::TestParamInfo<FailingMidiCase>& i) { return std::string(i.param.name); });

TEST_F(AppHostTest, ASendThatThrowsAnythingLosesOnlyThatMessage)
{
  midi.send = FakeMidiSystem::Failure::kUnknown;
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=off\noutdev=Synth 30:0\n";
  Make();
  host->Init();
  const uint8_t apr[4] = {0xF0, 0x41, 0x35, 0xF7};
  ASSERT_TRUE(host->SendFromUi(apr, 4));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  host.reset(); // the sender thread is still there to be stopped
  EXPECT_TRUE(midi.SentCopy().empty());
}

TEST_F(AppHostTest, MidiObjectsThatCannotBeMadeLeaveMidiOff)
{
  midi.createInput = midi.createOutput = FakeMidiSystem::Failure::kError;
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\n";
  Make();
  host->Init();
  EXPECT_TRUE(host->MergedInputNames().empty());
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back.midiOutDev, "off");
}

struct SelectCase
{
  const char* name;
  std::vector<std::string> wanted;
  std::vector<std::string> refused;
  std::vector<std::string> open;   // merged inputs afterwards
  std::vector<std::string> failed; // reported back to the dialog
  std::string setting;
};

class MergedSelectTable : public AppHostTest, public testing::WithParamInterface<SelectCase>
{
};

TEST_P(MergedSelectTable, OpensWhatItCanAndRemembersOnlyThat)
{
  const SelectCase& c = GetParam();
  for (const auto& r : c.refused)
    midi.busy.insert(r);
  Make();
  host->Init();
  const std::vector<std::string> failed = host->ApplyMidiInputChecks(c.wanted);
  EXPECT_EQ(host->MergedInputNames(), c.open);
  EXPECT_EQ(failed, c.failed);
  EXPECT_EQ(host->Settings().midiInDev, c.setting);
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back.midiInDev, c.setting);
  for (const auto& name : c.open)
    EXPECT_EQ(midi.Opens(name), 1) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergedSelectTable,
    testing::Values(
        SelectCase{"two", {"Keys A 20:0", "Pads 22:0"}, {}, {"Keys A 20:0", "Pads 22:0"}, {}, "Keys A 20:0\tPads 22:0"},
        SelectCase{"notFound", {"Gone 9:0"}, {}, {}, {"Gone 9:0"}, "off"},
        SelectCase{"oneRefused",
                   {"Keys A 20:0", "Keys B 21:0"},
                   {"Keys B 21:0"},
                   {"Keys A 20:0"},
                   {"Keys B 21:0"},
                   "Keys A 20:0"},
        SelectCase{"duplicates", {"Pads 22:0", "Pads 22:0"}, {}, {"Pads 22:0"}, {}, "Pads 22:0"},
        SelectCase{"virtualSkipped", {"virtual input", "Pads 22:0"}, {}, {"Pads 22:0"}, {"virtual input"}, "Pads 22:0"},
        SelectCase{"none", {}, {}, {}, {}, "off"}),
    [](const testing::TestParamInfo<SelectCase>& i) { return std::string(i.param.name); });

TEST_F(AppHostTest, RepeatingASelectionClosesAndOpensNothing)
{
  Make();
  host->Init();
  host->ApplyMidiInputChecks({"Keys A 20:0", "Keys B 21:0"});
  host->ApplyMidiInputChecks({"Keys A 20:0", "Keys B 21:0"});
  EXPECT_EQ(midi.Opens("Keys A 20:0"), 1);
  EXPECT_EQ(midi.Closes("Keys A 20:0"), 0);
  // Dropping one closes only that one.
  host->ApplyMidiInputChecks({"Keys B 21:0"});
  EXPECT_EQ(midi.Closes("Keys A 20:0"), 1);
  EXPECT_EQ(midi.Closes("Keys B 21:0"), 0);
  EXPECT_EQ(midi.Opens("Keys B 21:0"), 1);
}

TEST_F(AppHostTest, AllInputs)
{
  Make();
  host->Init();
  EXPECT_TRUE(host->SelectMIDIDevice(MidiDir::In, kAllInputs));
  EXPECT_EQ(host->MergedInputNames().size(), 3u);
  // "off" closes them all.
  EXPECT_TRUE(host->SelectMIDIDevice(MidiDir::In, "off"));
  EXPECT_TRUE(host->MergedInputNames().empty());
  EXPECT_EQ(midi.Closes("Pads 22:0"), 1);
}

TEST_F(AppHostTest, AllInputsWithoutPortsKeepsTheSetting)
{
  midi.inputs.clear();
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=all inputs (merged)\noutdev=off\n";
  Make();
  host->Init();
  EXPECT_EQ(host->Settings().midiInDev, kAllInputs);
}

TEST_F(AppHostTest, AllInputsAllRefusedTurnsOff)
{
  midi.busy = {"Keys A 20:0", "Keys B 21:0", "Pads 22:0"};
  Make();
  host->Init();
  host->Settings().midiInDev = kAllInputs;
  EXPECT_FALSE(host->SelectMIDIDevice(MidiDir::In, kAllInputs));
  EXPECT_EQ(host->Settings().midiInDev, "off");
}

TEST_F(AppHostTest, OutputPorts)
{
  Make();
  host->Init();
  EXPECT_EQ(host->GetMIDIPortNumber(MidiDir::Out, "off"), 0);
  EXPECT_EQ(host->GetMIDIPortNumber(MidiDir::Out, "Busy Out 31:0"), 2);
  EXPECT_EQ(host->GetMIDIPortNumber(MidiDir::Out, "Nope"), -1);
  EXPECT_TRUE(host->SelectMIDIDevice(MidiDir::Out, "Synth 30:0"));
  midi.busy.insert("Busy Out 31:0");
  host->Settings().midiOutDev = "Busy Out 31:0";
  EXPECT_FALSE(host->SelectMIDIDevice(MidiDir::Out, "Busy Out 31:0"));
  EXPECT_EQ(host->Settings().midiOutDev, "off");
  AppSettings back;
  ASSERT_TRUE(back.Read(dir / "settings.ini"));
  EXPECT_EQ(back.midiOutDev, "off");
}

TEST_F(AppHostTest, TwoPortsWithOneNameOpenTheFirst)
{
  midi.outputs = {"Twin", "Twin"};
  Make();
  host->Init();
  EXPECT_EQ(host->GetMIDIPortNumber(MidiDir::Out, "Twin"), 1);
}

TEST_F(AppHostTest, InputsReachThePluginAndItsOutputReachesThePort)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\n";
  Make();
  host->Init();
  ASSERT_EQ(midi.Fire({0x90, 60, 100}), 1);
  std::vector<uint8_t> sysex(512, 0x11);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  midi.Fire(sysex);
  Render();
  EXPECT_EQ(plugin->shortCount.load(), 1);
  EXPECT_EQ(plugin->lastStatus.load(), 0x90);
  EXPECT_EQ(plugin->sysExBytes.load(), 512);
  // The echo goes out through the sender thread.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (midi.SentCopy().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_FALSE(midi.SentCopy().empty());
  EXPECT_EQ(midi.SentCopy().front(), (std::vector<uint8_t>{0x90, 60, 100}));
  // The UI thread's messages (System Exclusive for the MKS-80) go out too.
  const uint8_t apr[4] = {0xF0, 0x41, 0x35, 0xF7};
  EXPECT_TRUE(host->SendFromUi(apr, 4));
}

// Every length through the MIDI system's callback to the plug-in: 1 to 3
// bytes are short messages, 4 to 512 System Exclusive, the rest is dropped.
struct InputSizeCase
{
  size_t size;
  int shortMessages;
  int sysExBytes;
};

class InputSizeTable : public AppHostTest, public testing::WithParamInterface<InputSizeCase>
{
};

TEST_P(InputSizeTable, ReachesThePluginByLength)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=off\n";
  Make();
  host->Init();
  const size_t n = GetParam().size;
  std::vector<uint8_t> message(n, 0x11);
  if (n >= 4)
  {
    message.front() = 0xF0;
    message.back() = 0xF7;
  }
  else if (n > 0)
    message.front() = n == 1 ? 0xFE : 0xB0;
  ASSERT_EQ(midi.Fire(message), 1);
  Render();
  EXPECT_EQ(plugin->shortCount.load(), GetParam().shortMessages);
  EXPECT_EQ(plugin->sysExBytes.load(), GetParam().sysExBytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, InputSizeTable,
                         testing::Values(InputSizeCase{0, 0, 0}, InputSizeCase{1, 1, 0}, InputSizeCase{3, 1, 0},
                                         InputSizeCase{4, 0, 4}, InputSizeCase{512, 0, 512}, InputSizeCase{513, 0, 0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Bytes", c.size);
                         });

TEST_F(AppHostTest, TheInputChannelFilterKeepsOneChannel)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=off\ninchan=2\n";
  Make();
  host->Init();
  midi.Fire({0x90, 60, 100}); // channel 1: filtered
  midi.Fire({0x91, 61, 100}); // channel 2: kept
  midi.Fire({0xF8});          // not a channel message: kept
  Render();
  EXPECT_EQ(plugin->shortCount.load(), 2);
}

// The effect edition has no MIDI output: what arrives at its inputs is not
// passed on, whatever the settings say.
TEST_F(AppHostTest, TheEffectEditionSendsNoMidi)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\n";
  MakeEdition(odl::Edition::Effect);
  host->Init();
  ASSERT_EQ(midi.Opens("Synth 30:0"), 1);
  ASSERT_EQ(midi.Fire({0x90, 60, 100}), 1);
  ASSERT_EQ(midi.Fire({0xB0, 1, 64}), 1);
  Render();
  EXPECT_TRUE(SentWhenTheHostEnds().empty());
}

// The output channel: every channel message the instrument passes on leaves
// on it ("all": on its own channel), and so does its end when it still holds
// at the end (a note's off, a wheel's rest).
struct OutChannelCase
{
  const char* name;
  int outChan;
  std::vector<uint8_t> in;
  std::vector<uint8_t> out;
  std::vector<uint8_t> endAtQuit; // empty: nothing held
};

void PrintTo(const OutChannelCase& c, std::ostream* os)
{
  *os << c.name;
}

class OutChannelTable : public AppHostTest, public testing::WithParamInterface<OutChannelCase>
{
};

TEST_P(OutChannelTable, PassThroughLeavesOnTheOutputChannel)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\noutchan=" << GetParam().outChan
                                      << "\n";
  MakeEdition(odl::Edition::Instrument);
  host->Init();
  ASSERT_EQ(midi.Fire(GetParam().in), 1);
  Render();
  std::vector<std::vector<uint8_t>> sent{GetParam().out};
  if (!GetParam().endAtQuit.empty())
    sent.push_back(GetParam().endAtQuit);
  EXPECT_EQ(SentWhenTheHostEnds(), sent);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OutChannelTable,
    testing::Values(OutChannelCase{"AllKeepsTheChannel", 0, {0x93, 60, 100}, {0x93, 60, 100}, {0x83, 60, 0}},
                    OutChannelCase{"NoteOnToChannel5", 5, {0x90, 60, 100}, {0x94, 60, 100}, {0x84, 60, 0}},
                    OutChannelCase{"NoteOffToChannel5", 5, {0x82, 60, 0}, {0x84, 60, 0}, {}},
                    OutChannelCase{"ControllerToChannel5", 5, {0xB2, 1, 64}, {0xB4, 1, 64}, {0xB4, 1, 0}},
                    OutChannelCase{"PitchBendToChannel16", 16, {0xE0, 0, 64}, {0xEF, 0, 64}, {}},
                    OutChannelCase{"ProgramChangeToChannel1", 1, {0xC7, 5}, {0xC0, 5}, {}},
                    OutChannelCase{"OutOfRangeKeepsTheChannel", 17, {0x93, 60, 100}, {0x93, 60, 100}, {0x83, 60, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A new output channel takes effect with the next block (the Preferences
// apply it as it is chosen); at the end each note is ended on its channel.
TEST_F(AppHostTest, TheOutputChannelTakesEffectAtOnce)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\n";
  MakeEdition(odl::Edition::Instrument);
  host->Init();
  midi.Fire({0x90, 60, 100});
  Render();
  host->Settings().midiOutChan = 3;
  host->ApplyMidiChannels();
  midi.Fire({0x90, 62, 100});
  Render();
  EXPECT_EQ(SentWhenTheHostEnds(),
            (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x92, 62, 100}, {0x80, 60, 0}, {0x82, 62, 0}}));
}

// The output channel changed while a note is held: what belongs to the note
// (its off, its polyphonic pressure) and the release of a hold pedal leave
// on the channel they started on, so the receiving device ends them; what
// starts after the change takes the new channel (and is ended there when it
// still holds at the end).
struct HeldChannelCase
{
  const char* name;
  int outBefore, outAfter;
  std::vector<std::vector<uint8_t>> before, after;
  std::vector<std::vector<uint8_t>> sent;
};

void PrintTo(const HeldChannelCase& c, std::ostream* os)
{
  *os << c.name;
}

class HeldChannelTable : public AppHostTest, public testing::WithParamInterface<HeldChannelCase>
{
};

TEST_P(HeldChannelTable, WhatEndsAHeldNoteLeavesOnTheChannelItStartedOn)
{
  const HeldChannelCase& c = GetParam();
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=Keys A 20:0\noutdev=Synth 30:0\noutchan=" << c.outBefore
                                      << "\n";
  MakeEdition(odl::Edition::Instrument);
  host->Init();
  for (const auto& m : c.before)
    ASSERT_EQ(midi.Fire(m), 1);
  Render();
  host->Settings().midiOutChan = c.outAfter;
  host->ApplyMidiChannels();
  for (const auto& m : c.after)
    ASSERT_EQ(midi.Fire(m), 1);
  Render();
  EXPECT_EQ(SentWhenTheHostEnds(), c.sent);
}

using Bytes = std::vector<std::vector<uint8_t>>;
INSTANTIATE_TEST_SUITE_P(
    Sequences, HeldChannelTable,
    testing::Values(
        HeldChannelCase{"NoteOff", 5, 7, Bytes{{0x90, 0x3C, 0x64}}, Bytes{{0x80, 0x3C, 0x00}},
                        Bytes{{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}}},
        HeldChannelCase{"NoteOnWithVelocityZero", 5, 7, Bytes{{0x90, 0x3C, 0x64}}, Bytes{{0x90, 0x3C, 0x00}},
                        Bytes{{0x94, 0x3C, 0x64}, {0x94, 0x3C, 0x00}}},
        HeldChannelCase{"PolyPressureThenOff", 5, 7, Bytes{{0x90, 0x3C, 0x64}},
                        Bytes{{0xA0, 0x3C, 0x20}, {0x80, 0x3C, 0x00}},
                        Bytes{{0x94, 0x3C, 0x64}, {0xA4, 0x3C, 0x20}, {0x84, 0x3C, 0x00}}},
        HeldChannelCase{"ANewNoteTakesTheNewChannel", 5, 7, Bytes{{0x90, 0x3C, 0x64}},
                        Bytes{{0x90, 0x3E, 0x64}, {0x80, 0x3E, 0x00}, {0x80, 0x3C, 0x00}},
                        Bytes{{0x94, 0x3C, 0x64}, {0x96, 0x3E, 0x64}, {0x86, 0x3E, 0x00}, {0x84, 0x3C, 0x00}}},
        HeldChannelCase{"AReleasedKeyPlayedAgainTakesTheNewChannel", 5, 7,
                        Bytes{{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}}, Bytes{{0x90, 0x3C, 0x64}},
                        Bytes{{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}, {0x96, 0x3C, 0x64}, {0x86, 0x3C, 0x00}}},
        HeldChannelCase{"SustainPedal", 5, 7, Bytes{{0xB0, 0x40, 0x7F}}, Bytes{{0xB0, 0x40, 0x00}},
                        Bytes{{0xB4, 0x40, 0x7F}, {0xB4, 0x40, 0x00}}},
        HeldChannelCase{"SostenutoPedal", 5, 7, Bytes{{0xB0, 0x42, 0x7F}}, Bytes{{0xB0, 0x42, 0x00}},
                        Bytes{{0xB4, 0x42, 0x7F}, {0xB4, 0x42, 0x00}}},
        HeldChannelCase{"SoftPedal", 5, 7, Bytes{{0xB0, 0x43, 0x7F}}, Bytes{{0xB0, 0x43, 0x00}},
                        Bytes{{0xB4, 0x43, 0x7F}, {0xB4, 0x43, 0x00}}},
        HeldChannelCase{"OtherMessagesTakeTheNewChannel", 5, 7, Bytes{{0x90, 0x3C, 0x64}},
                        Bytes{{0xB0, 0x01, 0x40}, {0xE0, 0x00, 0x50}, {0x80, 0x3C, 0x00}},
                        Bytes{{0x94, 0x3C, 0x64},
                              {0xB6, 0x01, 0x40},
                              {0xE6, 0x00, 0x50},
                              {0x84, 0x3C, 0x00},
                              {0xE6, 0x00, 0x40},
                              {0xB6, 0x01, 0x00}}},
        HeldChannelCase{"FromAllToAChannel", 0, 7, Bytes{{0x93, 0x3C, 0x64}}, Bytes{{0x83, 0x3C, 0x00}},
                        Bytes{{0x93, 0x3C, 0x64}, {0x83, 0x3C, 0x00}}},
        HeldChannelCase{"FromAChannelToAll", 5, 0, Bytes{{0x93, 0x3C, 0x64}},
                        Bytes{{0x83, 0x3C, 0x00}, {0x93, 0x3E, 0x64}},
                        Bytes{{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}, {0x93, 0x3E, 0x64}, {0x83, 0x3E, 0x00}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The MIDI settings changed while notes sound (inputs, input channel, output
// channel, output port), or the program quits: every note, pedal and wheel
// that reached the instrument, or left on a channel of a port, ends there.
// The instrument falls silent once the keys and pedals are up (or the input
// they came through closed), and each port gets the off of every on it got,
// on the on's channel, the release of every pedal and the rest of every
// wheel; what the old input channel sends that starts nothing new stays out,
// and a panic reaches every channel that still holds something.
struct SettingStep
{
  enum Kind
  {
    kPlay,    // bytes arrive at the input `port` (empty: at the one open)
    kInChan,  // the input channel becomes `channel`
    kOutChan, // the output channel becomes `channel`
    kOutPort, // the output port becomes `port`
    kInputs,  // the MIDI input setting becomes `port` ("off", names with TAB)
    kLearn,   // MIDI learn is armed with the watched parameter as its target
    kQuit     // the program ends
  };
  Kind kind;
  std::vector<uint8_t> bytes;
  int channel = 0;
  std::string port;
  bool block = true; // a block is rendered after the step
};

// The step, and the next one before the audio thread's next block.
SettingStep BeforeTheNextBlock(SettingStep step)
{
  step.block = false;
  return step;
}

SettingStep Play(std::vector<uint8_t> bytes)
{
  return {SettingStep::kPlay, std::move(bytes), 0, {}};
}

SettingStep PlayAt(std::string port, std::vector<uint8_t> bytes)
{
  return {SettingStep::kPlay, std::move(bytes), 0, std::move(port)};
}

SettingStep Inputs(std::string setting)
{
  return {SettingStep::kInputs, {}, 0, std::move(setting)};
}

SettingStep Quit()
{
  return {SettingStep::kQuit, {}, 0, {}};
}

SettingStep InChan(int channel)
{
  return {SettingStep::kInChan, {}, channel, {}};
}

SettingStep OutChan(int channel)
{
  return {SettingStep::kOutChan, {}, channel, {}};
}

SettingStep OutPort(std::string port)
{
  return {SettingStep::kOutPort, {}, 0, std::move(port)};
}

SettingStep ArmLearn()
{
  return {SettingStep::kLearn, {}, 0, {}};
}

using PortBytes = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
constexpr const char* kFirstPort = "Synth 30:0";
constexpr const char* kSecondPort = "Other 32:0";
constexpr const char* kInputA = "Keys A 20:0";
constexpr const char* kInputB = "Keys B 21:0";

// The parameter a controller may be learned to: the upper VCF cutoff.
constexpr int kWatchedParam = odl::kUpperTone + odl::kToneVcfCutoff;

struct SettingChangeCase
{
  const char* name;
  int inChan, outChan;
  std::vector<SettingStep> steps;
  PortBytes sent; // in the order sent
  // The controller the watched parameter is learned to before the steps, in
  // the "jump" take-over mode (-1: none), and the parameter's normalized
  // value after them (absent: the value it started with). Once the steps
  // are over the parameter holds this controller and no other, whatever
  // learn was armed for.
  int learnedCc = -1;
  std::optional<double> watchedValue = std::nullopt;
};

void PrintTo(const SettingChangeCase& c, std::ostream* os)
{
  *os << c.name;
}

class MidiSettingChangeTable : public AppHostTest, public testing::WithParamInterface<SettingChangeCase>
{
};

TEST_P(MidiSettingChangeTable, EveryNoteAndPedalEndsWhereItBegan)
{
  const SettingChangeCase& c = GetParam();
  midi.outputs = {kFirstPort, kSecondPort};
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=" << kInputA << "\noutdev=" << kFirstPort
                                      << "\ninchan=" << c.inChan << "\noutchan=" << c.outChan << "\n";
  MakeEdition(odl::Edition::Instrument);
  host->Init();
  auto& ondrel = static_cast<odl::Ondrel&>(host->Plugin());
  const double watchedAtStart = ondrel.GetParam(kWatchedParam)->GetNormalized();
  if (c.learnedCc >= 0)
  {
    ondrel.SetKnobMode(odl::hwlink::kKnobJump);
    ondrel.AssignMidiCc(kWatchedParam, c.learnedCc);
  }
  std::vector<double> l(512), r(512);
  double* outs[2] = {l.data(), r.data()};
  for (const SettingStep& s : c.steps)
  {
    switch (s.kind)
    {
    case SettingStep::kPlay:
      ASSERT_EQ(s.port.empty() ? midi.Fire(s.bytes) : midi.FireAt(s.port, s.bytes), 1);
      break;
    case SettingStep::kInChan:
      host->Settings().midiInChan = s.channel;
      host->ApplyMidiChannels();
      break;
    case SettingStep::kOutChan:
      host->Settings().midiOutChan = s.channel;
      host->ApplyMidiChannels();
      break;
    case SettingStep::kOutPort:
      host->Settings().midiOutDev = s.port;
      ASSERT_TRUE(host->SelectMIDIDevice(MidiDir::Out, s.port));
      break;
    case SettingStep::kInputs:
      host->Settings().midiInDev = s.port;
      ASSERT_TRUE(host->SelectMIDIDevice(MidiDir::In, s.port));
      break;
    case SettingStep::kLearn:
      ondrel.SetLearnActive(true);
      ondrel.SetLearnTarget(kWatchedParam);
      break;
    case SettingStep::kQuit:
      host.reset();
      break;
    }
    if (!host)
      break;
    if (s.block)
      host->Render(nullptr, outs, 512);
  }
  if (host)
  {
    // Two seconds for the release to fade, then the last block's level.
    for (int i = 0; i < 2 * 44100 / 512; ++i)
      host->Render(nullptr, outs, 512);
    double sum = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
      sum += l[i] * l[i] + r[i] * r[i];
    EXPECT_LT(std::sqrt(sum / (2.0 * static_cast<double>(l.size()))), 1e-5);
    // What the audio thread learned becomes an assignment at the idle tick.
    ondrel.ProcessLearnEvents();
    EXPECT_EQ(ondrel.CcOfParam(kWatchedParam), c.learnedCc);
    EXPECT_DOUBLE_EQ(ondrel.GetParam(kWatchedParam)->GetNormalized(), c.watchedValue.value_or(watchedAtStart));
    host.reset();
  }
  EXPECT_EQ(midi.sent, c.sent);
}

PortBytes OnFirst(std::vector<std::vector<uint8_t>> messages)
{
  PortBytes out;
  for (auto& m : messages)
    out.emplace_back(kFirstPort, std::move(m));
  return out;
}

PortBytes Then(PortBytes first, const PortBytes& more)
{
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

PortBytes OnSecond(std::vector<std::vector<uint8_t>> messages)
{
  PortBytes out;
  for (auto& m : messages)
    out.emplace_back(kSecondPort, std::move(m));
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, MidiSettingChangeTable,
    testing::Values(
        // The input channel changes while a key is held: its off still
        // comes in on the old channel.
        SettingChangeCase{"InChanNoteOffOnTheOldChannel",
                          1,
                          0,
                          {Play({0x90, 0x3C, 0x64}), InChan(2), Play({0x80, 0x3C, 0x00})},
                          OnFirst({{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}})},
        SettingChangeCase{"InChanFromAllToOne",
                          0,
                          0,
                          {Play({0x92, 0x3C, 0x64}), InChan(1), Play({0x92, 0x3C, 0x00})},
                          OnFirst({{0x92, 0x3C, 0x64}, {0x92, 0x3C, 0x00}})},
        SettingChangeCase{"InChanPedalsReleasedOnTheOldChannel",
                          1,
                          0,
                          {Play({0xB0, 0x40, 0x7F}), Play({0xB0, 0x42, 0x7F}), Play({0xB0, 0x43, 0x7F}),
                           Play({0x90, 0x3C, 0x64}), Play({0x80, 0x3C, 0x00}), InChan(2), Play({0xB0, 0x40, 0x00}),
                           Play({0xB0, 0x42, 0x00}), Play({0xB0, 0x43, 0x00})},
                          OnFirst({{0xB0, 0x40, 0x7F},
                                   {0xB0, 0x42, 0x7F},
                                   {0xB0, 0x43, 0x7F},
                                   {0x90, 0x3C, 0x64},
                                   {0x80, 0x3C, 0x00},
                                   {0xB0, 0x40, 0x00},
                                   {0xB0, 0x42, 0x00},
                                   {0xB0, 0x43, 0x00}})},
        SettingChangeCase{"InChanKeyStruckTwice",
                          1,
                          0,
                          {Play({0x90, 0x3C, 0x64}), Play({0x90, 0x3C, 0x5A}), InChan(2), Play({0x80, 0x3C, 0x00}),
                           Play({0x80, 0x3C, 0x00}), Play({0x80, 0x3C, 0x00})},
                          OnFirst({{0x90, 0x3C, 0x64}, {0x90, 0x3C, 0x5A}, {0x80, 0x3C, 0x00}, {0x80, 0x3C, 0x00}})},
        // A new note, a controller, pitch bend, a pedal never pressed and
        // the off of a key never let in stay out.
        SettingChangeCase{"InChanOldChannelStartsNothingNew",
                          1,
                          0,
                          {Play({0x90, 0x3C, 0x64}), InChan(2), Play({0x90, 0x3E, 0x64}), Play({0xB0, 0x01, 0x40}),
                           Play({0xE0, 0x00, 0x50}), Play({0xB0, 0x40, 0x00}), Play({0x80, 0x3E, 0x00}),
                           Play({0x80, 0x3C, 0x00})},
                          OnFirst({{0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}})},
        // A panic on the new channel ends every note at the instrument and
        // on every channel that holds one; a late off is then let in no more.
        SettingChangeCase{
            "InChanPanicEndsTheOldChannelsNotes",
            1,
            0,
            {Play({0x90, 0x3C, 0x64}), Play({0x90, 0x3E, 0x64}), InChan(2), Play({0x80, 0x3E, 0x00}),
             Play({0xB1, 0x7B, 0x00}), Play({0x80, 0x3C, 0x00})},
            OnFirst(
                {{0x90, 0x3C, 0x64}, {0x90, 0x3E, 0x64}, {0x80, 0x3E, 0x00}, {0xB1, 0x7B, 0x00}, {0xB0, 0x7B, 0x00}})},
        // The output channel changes after a key was struck twice: both offs
        // leave on the channel of both ons.
        SettingChangeCase{"OutChanKeyStruckTwice",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), Play({0x90, 0x3C, 0x5A}), OutChan(7), Play({0x80, 0x3C, 0x00}),
                           Play({0x80, 0x3C, 0x00})},
                          OnFirst({{0x94, 0x3C, 0x64}, {0x94, 0x3C, 0x5A}, {0x84, 0x3C, 0x00}, {0x84, 0x3C, 0x00}})},
        // A panic after the change reaches the old channel too and ends its
        // notes there (its pedal stays down until released): the key struck
        // again starts on the new channel.
        SettingChangeCase{"OutChanPanicReachesTheOldChannel",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), Play({0xB0, 0x40, 0x7F}), OutChan(7), Play({0xB0, 0x7B, 0x00}),
                           Play({0x90, 0x3C, 0x64}), Play({0xB0, 0x40, 0x00}), Play({0x80, 0x3C, 0x00})},
                          OnFirst({{0x94, 0x3C, 0x64},
                                   {0xB4, 0x40, 0x7F},
                                   {0xB6, 0x7B, 0x00},
                                   {0xB4, 0x7B, 0x00},
                                   {0x96, 0x3C, 0x64},
                                   {0xB4, 0x40, 0x00},
                                   {0x86, 0x3C, 0x00}})},
        // Reset all controllers releases the old channel's pedal there.
        SettingChangeCase{"OutChanResetControllersReachesTheOldChannel",
                          0,
                          5,
                          {Play({0xB0, 0x40, 0x7F}), OutChan(7), Play({0xB0, 0x79, 0x00}), Play({0xB0, 0x40, 0x00})},
                          OnFirst({{0xB4, 0x40, 0x7F}, {0xB6, 0x79, 0x00}, {0xB4, 0x79, 0x00}, {0xB6, 0x40, 0x00}})},
        // The output port changes while keys and pedals are held: the old
        // port gets their ends before it closes.
        SettingChangeCase{"OutPortHeldNotesAndPedals",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), Play({0x90, 0x3C, 0x5A}), Play({0xB0, 0x40, 0x7F}),
                           Play({0xB0, 0x42, 0x7F}), Play({0xB0, 0x43, 0x7F}), OutPort(kSecondPort),
                           Play({0x80, 0x3C, 0x00}), Play({0x80, 0x3C, 0x00}), Play({0xB0, 0x40, 0x00}),
                           Play({0xB0, 0x42, 0x00}), Play({0xB0, 0x43, 0x00})},
                          Then(OnFirst({{0x94, 0x3C, 0x64},
                                        {0x94, 0x3C, 0x5A},
                                        {0xB4, 0x40, 0x7F},
                                        {0xB4, 0x42, 0x7F},
                                        {0xB4, 0x43, 0x7F},
                                        {0x84, 0x3C, 0x00},
                                        {0x84, 0x3C, 0x00},
                                        {0xB4, 0x40, 0x00},
                                        {0xB4, 0x42, 0x00},
                                        {0xB4, 0x43, 0x00}}),
                               OnSecond({{0x84, 0x3C, 0x00},
                                         {0x84, 0x3C, 0x00},
                                         {0xB4, 0x40, 0x00},
                                         {0xB4, 0x42, 0x00},
                                         {0xB4, 0x43, 0x00}}))},
        SettingChangeCase{
            "OutPortAfterAnOutChanChange",
            0,
            5,
            {Play({0x90, 0x3C, 0x64}), OutChan(7), Play({0x90, 0x3E, 0x64}), OutPort(kSecondPort),
             Play({0x80, 0x3C, 0x00}), Play({0x80, 0x3E, 0x00})},
            Then(OnFirst({{0x94, 0x3C, 0x64}, {0x96, 0x3E, 0x64}, {0x84, 0x3C, 0x00}, {0x86, 0x3E, 0x00}}),
                 OnSecond({{0x84, 0x3C, 0x00}, {0x86, 0x3E, 0x00}}))},
        SettingChangeCase{"OutPortOff",
                          0,
                          0,
                          {Play({0x93, 0x3C, 0x64}), OutPort("off"), Play({0x83, 0x3C, 0x00})},
                          OnFirst({{0x93, 0x3C, 0x64}, {0x83, 0x3C, 0x00}})},
        // What a panic ended needs no off at the switch; the pedal does.
        SettingChangeCase{
            "OutPortAfterAPanic",
            0,
            5,
            {Play({0x90, 0x3C, 0x64}), Play({0xB0, 0x40, 0x7F}), Play({0xB0, 0x7B, 0x00}), OutPort(kSecondPort),
             Play({0xB0, 0x40, 0x00}), Play({0x80, 0x3C, 0x00})},
            Then(OnFirst({{0x94, 0x3C, 0x64}, {0xB4, 0x40, 0x7F}, {0xB4, 0x7B, 0x00}, {0xB4, 0x40, 0x00}}),
                 OnSecond({{0xB4, 0x40, 0x00}, {0x84, 0x3C, 0x00}}))},
        // The input closes while a key is held (another input chosen, or
        // none): the key's off comes in for it.
        SettingChangeCase{"InputSwitchedWithAKeyHeld",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), Inputs(kInputB)},
                          OnFirst({{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}})},
        // The key struck and the input closed before the next block: the
        // key's on reaches the instrument first, then its off.
        SettingChangeCase{"InputSwitchedBeforeTheKeyReachedTheInstrument",
                          0,
                          5,
                          {BeforeTheNextBlock(Play({0x90, 0x3C, 0x64})), Inputs(kInputB)},
                          OnFirst({{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}})},
        SettingChangeCase{"InputOffWithAKeyHeld",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), Play({0x90, 0x3C, 0x5A}), Inputs("off")},
                          OnFirst({{0x94, 0x3C, 0x64}, {0x94, 0x3C, 0x5A}, {0x84, 0x3C, 0x00}, {0x84, 0x3C, 0x00}})},
        // The pedal pressed through the input that closes is released for
        // it, also on a channel the input channel no longer keeps.
        SettingChangeCase{
            "InputSwitchedWithTheSustainPedalDown",
            1,
            5,
            {Play({0xB0, 0x40, 0x7F}), Play({0x90, 0x3C, 0x64}), Play({0x80, 0x3C, 0x00}), InChan(2), Inputs(kInputB)},
            OnFirst({{0xB4, 0x40, 0x7F}, {0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}, {0xB4, 0x40, 0x00}})},
        SettingChangeCase{"InputSwitchedWithTheSoftPedalDown",
                          0,
                          5,
                          {Play({0xB0, 0x43, 0x7F}), Inputs(kInputB)},
                          OnFirst({{0xB4, 0x43, 0x7F}, {0xB4, 0x43, 0x00}})},
        SettingChangeCase{"InputOffWithEveryPedalDown",
                          0,
                          5,
                          {Play({0xB0, 0x40, 0x7F}), Play({0xB0, 0x42, 0x7F}), Play({0xB0, 0x43, 0x7F}), Inputs("off")},
                          OnFirst({{0xB4, 0x40, 0x7F},
                                   {0xB4, 0x42, 0x7F},
                                   {0xB4, 0x43, 0x7F},
                                   {0xB4, 0x40, 0x00},
                                   {0xB4, 0x42, 0x00},
                                   {0xB4, 0x43, 0x00}})},
        // Two inputs merged, one removed: only what came in through it ends;
        // the other's key sounds on until its own off.
        SettingChangeCase{"TwoInputsMergedAndOneRemoved",
                          0,
                          5,
                          {Inputs(std::string(kInputA) + "\t" + kInputB), PlayAt(kInputA, {0x90, 0x3C, 0x64}),
                           PlayAt(kInputB, {0x90, 0x40, 0x64}), PlayAt(kInputB, {0xB0, 0x40, 0x7F}), Inputs(kInputB),
                           PlayAt(kInputB, {0x80, 0x40, 0x00}), PlayAt(kInputB, {0xB0, 0x40, 0x00})},
                          OnFirst({{0x94, 0x3C, 0x64},
                                   {0x94, 0x40, 0x64},
                                   {0xB4, 0x40, 0x7F},
                                   {0x84, 0x3C, 0x00},
                                   {0x84, 0x40, 0x00},
                                   {0xB4, 0x40, 0x00}})},
        // The wheels left off rest on an input that closes go back to rest.
        SettingChangeCase{"InputSwitchedWithTheWheelsOffRest",
                          0,
                          5,
                          {Play({0xE0, 0x00, 0x60}), Play({0xB0, 0x01, 0x7F}), Inputs(kInputB)},
                          OnFirst({{0xE4, 0x00, 0x60}, {0xB4, 0x01, 0x7F}, {0xE4, 0x00, 0x40}, {0xB4, 0x01, 0x00}})},
        // The ends played for an input that closes are no player's moves: a
        // parameter learned to the wheel or pedal keeps the value they gave
        // it, and learn armed since then learns nothing.
        SettingChangeCase{"InputSwitchedWithALearnedModWheelOffRest",
                          0,
                          5,
                          {Play({0xB0, 0x01, 0x5A}), Inputs(kInputB)},
                          OnFirst({{0xB4, 0x01, 0x5A}, {0xB4, 0x01, 0x00}}),
                          1,
                          90.0 / 127.0},
        SettingChangeCase{"InputSwitchedWithALearnedSustainPedalDown",
                          0,
                          5,
                          {Play({0xB0, 0x40, 0x7F}), Inputs(kInputB)},
                          OnFirst({{0xB4, 0x40, 0x7F}, {0xB4, 0x40, 0x00}}),
                          64,
                          1.0},
        SettingChangeCase{"InputSwitchedWithTheModWheelOffRestWhileLearnIsArmed",
                          0,
                          5,
                          {Play({0xB0, 0x01, 0x5A}), ArmLearn(), Inputs(kInputB)},
                          OnFirst({{0xB4, 0x01, 0x5A}, {0xB4, 0x01, 0x00}})},
        SettingChangeCase{"InputOffWithTheSustainPedalDownWhileLearnIsArmed",
                          0,
                          5,
                          {Play({0xB0, 0x40, 0x7F}), ArmLearn(), Inputs("off")},
                          OnFirst({{0xB4, 0x40, 0x7F}, {0xB4, 0x40, 0x00}})},
        // A wheel moved on a channel the input channel no longer keeps comes
        // back to rest through it; moving it away, or again once at rest,
        // stays out.
        SettingChangeCase{"InChanPitchBendReturnsToCentreOnTheOldChannel",
                          1,
                          0,
                          {Play({0xE0, 0x00, 0x60}), InChan(2), Play({0xE0, 0x00, 0x50}), Play({0xE0, 0x00, 0x70}),
                           Play({0xE0, 0x00, 0x40}), Play({0xE0, 0x00, 0x50})},
                          OnFirst({{0xE0, 0x00, 0x60}, {0xE0, 0x00, 0x50}, {0xE0, 0x00, 0x40}})},
        SettingChangeCase{"InChanModWheelReturnsToRestOnTheOldChannel",
                          1,
                          0,
                          {Play({0xB0, 0x01, 0x7F}), InChan(2), Play({0xB0, 0x01, 0x40}), Play({0xB0, 0x01, 0x00}),
                           Play({0xB0, 0x01, 0x10})},
                          OnFirst({{0xB0, 0x01, 0x7F}, {0xB0, 0x01, 0x40}, {0xB0, 0x01, 0x00}})},
        // A wheel moved before the output channel changed comes back to rest
        // on the channel it left rest on; its next move takes the new one.
        SettingChangeCase{"OutChanWheelsReturnToRestOnTheOldChannel",
                          0,
                          5,
                          {Play({0xE0, 0x00, 0x60}), Play({0xB0, 0x01, 0x7F}), OutChan(7), Play({0xE0, 0x00, 0x50}),
                           Play({0xE0, 0x00, 0x40}), Play({0xB0, 0x01, 0x00}), Play({0xB0, 0x01, 0x20}),
                           Play({0xB0, 0x01, 0x00})},
                          OnFirst({{0xE4, 0x00, 0x60},
                                   {0xB4, 0x01, 0x7F},
                                   {0xE4, 0x00, 0x50},
                                   {0xE4, 0x00, 0x40},
                                   {0xB4, 0x01, 0x00},
                                   {0xB6, 0x01, 0x20},
                                   {0xB6, 0x01, 0x00}})},
        // Quitting with keys, pedals or wheels held: the output port gets
        // their ends before it closes.
        SettingChangeCase{"QuitWithAKeyHeld",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), Quit()},
                          OnFirst({{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}})},
        SettingChangeCase{"QuitWithTheSustainPedalDown",
                          0,
                          5,
                          {Play({0xB0, 0x40, 0x7F}), Play({0x90, 0x3C, 0x64}), Play({0x80, 0x3C, 0x00}), Quit()},
                          OnFirst({{0xB4, 0x40, 0x7F}, {0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}, {0xB4, 0x40, 0x00}})},
        SettingChangeCase{"QuitWithTheSoftPedalDown",
                          0,
                          5,
                          {Play({0xB0, 0x43, 0x7F}), Quit()},
                          OnFirst({{0xB4, 0x43, 0x7F}, {0xB4, 0x43, 0x00}})},
        SettingChangeCase{"QuitWithTheWheelsOffRest",
                          0,
                          5,
                          {Play({0xE0, 0x00, 0x60}), Play({0xB0, 0x01, 0x7F}), Quit()},
                          OnFirst({{0xE4, 0x00, 0x60}, {0xB4, 0x01, 0x7F}, {0xE4, 0x00, 0x40}, {0xB4, 0x01, 0x00}})},
        SettingChangeCase{"QuitAfterAnOutPortChange",
                          0,
                          5,
                          {Play({0x90, 0x3C, 0x64}), OutPort(kSecondPort), Play({0x90, 0x3E, 0x64}), Quit()},
                          Then(OnFirst({{0x94, 0x3C, 0x64}, {0x84, 0x3C, 0x00}}),
                               OnSecond({{0x94, 0x3E, 0x64}, {0x84, 0x3E, 0x00}}))}),
    [](const auto& info) { return std::string(info.param.name); });

// The notes a port holds after it was sent `sent`, in order, by channel and
// key: an on counts, an off (or an on at velocity 0) ends one of its key's
// ons on its channel, all notes off (123) ends the channel's notes.
std::map<int, int> HeldAfter(const std::vector<std::vector<uint8_t>>& sent)
{
  std::map<int, int> held;
  for (const auto& m : sent)
  {
    if (m.size() < 3 || m[0] < 0x80 || m[0] >= 0xC0)
      continue;
    const int kind = m[0] & 0xF0;
    const int channel = m[0] & 0x0F;
    int& ons = held[channel * 128 + m[1]];
    if (kind == 0x90 && m[2] > 0)
      ++ons;
    else if ((kind == 0x80 || kind == 0x90) && ons > 0)
      --ons;
    else if (kind == 0xB0 && m[1] == 0x7B)
      for (int key = 0; key < 128; ++key)
        held[channel * 128 + key] = 0;
  }
  for (auto it = held.begin(); it != held.end();)
    it = it->second == 0 ? held.erase(it) : std::next(it);
  return held;
}

// The inputs change while keys are played on them from the inputs' own
// threads and the audio thread renders: whatever came in ends, at the
// instrument and on the output port, whenever in between the input closed.
// Each round also strikes a key on every open input and leaves it down.
TEST_F(AppHostTest, InputsSwitchedWhileTheyPlayLeaveNothingHeld)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=" << kInputA << "\noutdev=" << kFirstPort << "\n";
  midi.outputs = {kFirstPort};
  MakeEdition(odl::Edition::Instrument);
  host->Init();
  std::atomic<bool> stop{false};
  std::atomic<size_t> delivered{0};
  std::thread audio(
      [&]
      {
        std::vector<double> l(512), r(512);
        double* outs[2] = {l.data(), r.data()};
        while (!stop.load())
          host->Render(nullptr, outs, 512);
      });
  auto waitFor = [](const std::function<bool()>& done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
  };
  const std::vector<std::string> settings = {kInputB, std::string(kInputA) + "\t" + kInputB, kInputA, "off",
                                             std::string(kInputA) + "\t" + kInputB};
  for (int round = 0; round < 60; ++round)
  {
    for (const std::string& port : {std::string(kInputA), std::string(kInputB)})
      delivered += static_cast<size_t>(midi.FireAt(port, {0x90, static_cast<uint8_t>(100 + round % 20), 0x40}));
    std::vector<std::thread> players;
    for (int p = 0; p < 2; ++p)
      players.emplace_back(
          [&, p]
          {
            const std::string port = p == 0 ? kInputA : kInputB;
            for (int i = 0; i < 30; ++i)
            {
              const uint8_t key = static_cast<uint8_t>(40 + 30 * p + i % 10);
              delivered += static_cast<size_t>(midi.FireAt(port, {0x90, key, 0x50}));
              delivered += static_cast<size_t>(midi.FireAt(port, {0x80, key, 0x00}));
            }
          });
    const std::string& setting = settings[static_cast<size_t>(round) % settings.size()];
    host->Settings().midiInDev = setting;
    host->SelectMIDIDevice(MidiDir::In, setting);
    for (auto& player : players)
      player.join();
    // The rings stay far from full: each round waits for what came in.
    if (!waitFor([&] { return midi.SentCopy().size() >= delivered.load(); }))
    {
      ADD_FAILURE() << "round " << round << ": what came in did not reach the output";
      break;
    }
  }
  host->Settings().midiInDev = "off";
  host->SelectMIDIDevice(MidiDir::In, "off");
  EXPECT_TRUE(waitFor([&] { return HeldAfter(midi.SentCopy(kFirstPort)).empty(); }))
      << HeldAfter(midi.SentCopy(kFirstPort)).size() << " keys held";
  stop.store(true);
  audio.join();
  std::vector<double> l(512), r(512);
  double* outs[2] = {l.data(), r.data()};
  for (int i = 0; i < 2 * 44100 / 512; ++i)
    host->Render(nullptr, outs, 512);
  double sum = 0.0;
  for (size_t i = 0; i < l.size(); ++i)
    sum += l[i] * l[i] + r[i] * r[i];
  EXPECT_LT(std::sqrt(sum / (2.0 * static_cast<double>(l.size()))), 1e-5);
}

TEST_F(AppHostTest, TeardownWhileInputsFire)
{
  std::ofstream(dir / "settings.ini") << "[midi]\nindev=all inputs (merged)\noutdev=Synth 30:0\n";
  Make();
  host->Init();
  ASSERT_EQ(host->MergedInputNames().size(), 3u);
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; ++t)
    senders.emplace_back(
        [&]
        {
          std::vector<uint8_t> sysex(40, 0x22);
          sysex.front() = 0xF0;
          sysex.back() = 0xF7;
          while (!stop.load())
          {
            midi.Fire({0x90, 60, 1});
            midi.Fire(sysex);
          }
        });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  host.reset();
  stop.store(true);
  for (auto& s : senders)
    s.join();
  EXPECT_EQ(midi.Fire({0x90, 1, 1}), 0); // nothing is listening any more
}

TEST(NullAudioDriver, RendersPacedUntilStopped)
{
  NullAudioDriver driver;
  std::atomic<int> calls{0};
  std::atomic<int> frames{0};
  AudioDriver::Stream s;
  s.sampleRate = 48000;
  s.bufferSize = 480; // 10 ms
  std::string error;
  ASSERT_TRUE(driver.Start(
      s,
      [&](double** in, double** out, int n)
      {
        EXPECT_EQ(in, nullptr);
        out[0][0] = 0.0;
        out[1][n - 1] = 0.0;
        frames.store(n);
        calls.fetch_add(1);
      },
      error));
  EXPECT_TRUE(driver.IsRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  driver.Stop();
  const int after = calls.load();
  EXPECT_GE(after, 2);
  EXPECT_LE(after, 40); // paced, not as fast as it can
  EXPECT_EQ(frames.load(), 480);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls.load(), after);
  EXPECT_FALSE(driver.IsRunning());
  s.bufferSize = 0;
  EXPECT_FALSE(driver.Start(
      s, [](double**, double**, int) {}, error));
  EXPECT_FALSE(error.empty());
}

TEST_F(AppHostTest, ListsTheDevicesOfAnotherDriverWithoutOpeningIt)
{
  Make();
  host->Init();
  EXPECT_EQ(host->OutputDevicesOf(0), std::vector<std::string>{"out"});
  EXPECT_EQ(host->OutputDevicesOf(static_cast<int>(AudioDriverType::Null)), std::vector<std::string>{"Null output"});
  EXPECT_FALSE(host->OnNullDriver()); // the running driver is untouched
}
