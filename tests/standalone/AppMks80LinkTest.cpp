// The MKS-80 link in the standalone program: its port names in
// "standalone-midi.json", the fallback to the program's own MIDI output while
// no direct output is open, and the explanation of a port the link holds.
// The plug-in object's direct ports and the program's ports share one
// scripted MIDI system, as they share the sequencer.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/Ondrel.h"
#include "hwlink/HeldMks80PortNames.h"
#include "standalone/AppHost.h"
#include "standalone/AppPlugin.h"
#include "support/FakeMidiBackend.h"
#include "support/MidiTestSupport.h"
#include "support/ScopedTimerFactory.h"

namespace fs = std::filesystem;
using namespace odl::app;
using odl::test::FakeMidiBackend;
using odl::test::FakeMidiSystem;
using Plugin = AppPlugin<odl::Ondrel>;

namespace
{
// Each test gets a new scripted MIDI system with three inputs and two outputs, where the MKS-80
// ports carry the same address (24:0) in both directions; Start must run before any test touches
// plug or host.
class AppMks80Link : public testing::Test
{
protected:
  void SetUp() override
  {
    // The manual timer factory is made before the host, and TearDown releases the host before it,
    // the reverse of the order they are made in.
    timers.emplace(odl::test::ScopedTimerFactory::Manual());
    midi->inputs = {"Keys A 20:0", "Keys B 21:0", "MKS-80 In 24:0"};
    midi->outputs = {"Synth 30:0", "MKS-80 Out 24:0"};
    portFile = folders.Root() / "standalone-midi.json";
  }
  void TearDown() override
  {
    host.reset();
    timers.reset();
  }

  // The program: its host with the settings' MIDI choices, then the port file.
  void Start(const std::string& midiSettings, const char* portFileText = nullptr)
  {
    // The settings file exists before the host is built from options that point at it; without a
    // port text no port file is written at all, which one test checks.
    std::ofstream(folders.Root() / "settings.ini") << midiSettings;
    if (portFileText)
      std::ofstream(portFile) << portFileText;
    AppHost::Options o;
    o.settingsPath = folders.Root() / "settings.ini";
    o.midi = &backend;
    // The host owns the plug-in object; plug is only a borrowed pointer, valid while host lives.
    o.makePlugin = [this]
    {
      auto p = std::make_unique<Plugin>(iplug::InstanceInfo{}, odl::Edition::Instrument);
      plug = p.get();
      return p;
    };
    host = std::make_unique<AppHost>(std::move(o));
    host->Init();
    // plug is dereferenced here, so makePlugin must have run by the end of Init.
    plug->LoadStandaloneMidi(portFile);
    // Messages for the program's own MIDI output go through the host, which is where the sound
    // goes while no direct MKS-80 output is open.
    plug->sendToMidiOutput = [this](const uint8_t* d, size_t n) { return host->SendFromUi(d, n); };
    plug->OnIdle();
  }

  nlohmann::json PortFile() const
  {
    std::ifstream in(portFile);
    // Parsing without exceptions turns a missing or malformed file into a discarded value, so a
    // comparison fails instead of the test aborting.
    return nlohmann::json::parse(in, nullptr, false);
  }

  // What reached the port `name`, once the sender thread has sent `count`.
  std::vector<std::vector<uint8_t>> SentTo(const std::string& name, size_t count)
  {
    // Polls every 2 ms for up to 5 s and returns whatever has arrived, possibly fewer than count,
    // so the caller's size check fails rather than hangs; with count 0 it returns the first copy
    // at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::vector<uint8_t>> got = midi->SentCopy(name);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      got = midi->SentCopy(name);
    }
    return got;
  }

  std::optional<odl::test::ScopedTimerFactory> timers; // manual, as in the program
  odl::test::ScopedUserFolders folders;
  // midi is declared before useMidi and backend because both are built from it.
  std::shared_ptr<FakeMidiSystem> midi = std::make_shared<FakeMidiSystem>();
  odl::test::UseMidiSystem useMidi{midi};
  FakeMidiBackend backend{midi};
  fs::path portFile;
  Plugin* plug = nullptr;
  std::unique_ptr<AppHost> host;
};
} // namespace

TEST_F(AppMks80Link, AFileWithOnlyAnOutputRestoresOnlyThatPort)
{
  // With both settings ports off, only the port file can open anything; its empty "in" opens no
  // input.
  Start("[midi]\nindev=off\noutdev=off\n", R"({"in": "", "out": "MKS-80 Out 24:0"})");
  EXPECT_TRUE(plug->GetMidiPortIo()->IsOutputOpen());
  EXPECT_FALSE(plug->GetMidiPortIo()->IsInputOpen());
  EXPECT_EQ(midi->Opens("MKS-80 Out 24:0"), 1);
}

TEST_F(AppMks80Link, ANonStringNameIsEmpty)
{
  // A number where a name belongs reads as an empty name, and the output in the same file still
  // loads.
  Start("[midi]\nindev=off\noutdev=off\n", R"({"in": 5, "out": "MKS-80 Out 24:0"})");
  EXPECT_EQ(plug->KeptMidiPorts().in, "");
  EXPECT_FALSE(plug->GetMidiPortIo()->IsInputOpen());
}

TEST_F(AppMks80Link, ThePagesChoicesAreWrittenAndReleasingWritesAnEmptyName)
{
  Start("[midi]\nindev=off\noutdev=off\n");
  // The file appears only once the page makes a choice; releasing writes "" for that direction and
  // keeps the other key.
  EXPECT_FALSE(fs::exists(portFile));
  plug->MidiPortSelect(R"({"direction": "in", "name": "MKS-80 In 24:0"})");
  plug->MidiPortSelect(R"({"direction": "out", "name": "MKS-80 Out 24:0"})");
  EXPECT_EQ(PortFile(), nlohmann::json({{"in", "MKS-80 In 24:0"}, {"out", "MKS-80 Out 24:0"}}));
  plug->MidiPortSelect(R"({"direction": "in", "name": ""})");
  EXPECT_EQ(PortFile(), nlohmann::json({{"in", ""}, {"out", "MKS-80 Out 24:0"}}));
}

TEST_F(AppMks80Link, ARestoreThatFindsThePortAtAnotherAddressRewritesTheFile)
{
  // The output now sits at 28:0 while the file names 24:0, so the restore matches the port at its
  // new address and saves that name back.
  midi->outputs = {"Synth 30:0", "MKS-80 Out 28:0"};
  Start("[midi]\nindev=off\noutdev=off\n", R"({"in": "", "out": "MKS-80 Out 24:0"})");
  ASSERT_TRUE(plug->GetMidiPortIo()->IsOutputOpen());
  EXPECT_EQ(PortFile(), nlohmann::json({{"in", ""}, {"out", "MKS-80 Out 28:0"}}));
}

TEST_F(AppMks80Link, WithoutADirectOutputTheSoundGoesToTheProgramsMidiOutput)
{
  // No port file, so no direct output: the dump's five SysEx messages, each F0 … F7, reach Synth
  // through sendToMidiOutput.
  Start("[midi]\nindev=off\noutdev=Synth 30:0\n");
  const nlohmann::json reply = plug->DumpCurrentToMidi();
  EXPECT_EQ(reply.value("status", ""), "ok");
  const auto sent = SentTo("Synth 30:0", 5);
  ASSERT_EQ(sent.size(), 5u);
  for (const auto& m : sent)
  {
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m.front(), 0xF0);
    EXPECT_EQ(m.back(), 0xF7);
  }
}

TEST_F(AppMks80Link, WithTheOutputOffTheMessagesGoNowhereWithoutAnError)
{
  Start("[midi]\nindev=off\noutdev=off\n");
  EXPECT_EQ(plug->DumpCurrentToMidi().value("status", ""), "ok");
  // The sender thread gets 20 ms to send; nothing must reach any port.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(midi->SentCopy().empty());
}

TEST_F(AppMks80Link, ADirectOutputTakesTheMessagesInstead)
{
  Start("[midi]\nindev=off\noutdev=Synth 30:0\n", R"({"in": "", "out": "MKS-80 Out 24:0"})");
  ASSERT_TRUE(plug->GetMidiPortIo()->IsOutputOpen());
  plug->DumpCurrentToMidi();
  // The idle calls drive the paced sending over about half a second; Synth, checked with count 0,
  // must get none of it.
  for (int i = 0; i < 100; ++i)
  {
    // The direct output is paced to the device's line.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    plug->OnIdle();
  }
  EXPECT_EQ(SentTo("MKS-80 Out 24:0", 5).size(), 5u);
  EXPECT_TRUE(SentTo("Synth 30:0", 0).empty());
}

// A port the user picks for playing while the link holds it: refused, with
// the text that says so; a port another program holds: the other text.
struct HeldCase
{
  const char* name;
  MidiDir dir;
  std::string linkHolds; // "" for none
  std::string chosen;
  std::string busy; // held by another program
  // Whether the chosen port is expected to open; mks80Text picks which explanation a refusal must
  // begin with.
  bool opens;
  bool mks80Text;
};

class HeldPortTable : public AppMks80Link, public testing::WithParamInterface<HeldCase>
{
};

TEST_P(HeldPortTable, ChoosesTheExplanation)
{
  const HeldCase& c = GetParam();
  // Ports held elsewhere are marked busy before Start, so the host already sees them that way.
  if (!c.busy.empty())
    midi->busy.insert(c.busy);
  Start("[midi]\nindev=off\noutdev=off\n");
  // The link takes its port through the page's choice, as a user would.
  if (!c.linkHolds.empty())
  {
    const std::string dir = c.dir == MidiDir::In ? "in" : "out";
    plug->MidiPortSelect(nlohmann::json({{"direction", dir}, {"name", c.linkHolds}}).dump());
  }
  bool opened = false;
  std::string text;
  if (c.dir == MidiDir::Out)
  {
    // The chosen name goes into the settings first; on refusal the host must have set it back to
    // "off".
    host->Settings().midiOutDev = c.chosen;
    opened = host->SelectMIDIDevice(MidiDir::Out, c.chosen);
    if (!opened)
    {
      EXPECT_EQ(host->Settings().midiOutDev, "off");
      text = PortConflictText(HeldByMks80(MidiDir::Out, c.chosen));
    }
  }
  else
  {
    // Inputs are chosen as a list; only the chosen one may fail, and the settings keep the one
    // that opened.
    const std::vector<std::string> failed = host->ApplyMidiInputChecks({"Keys A 20:0", c.chosen});
    opened = failed.empty();
    if (!opened)
    {
      EXPECT_EQ(failed, std::vector<std::string>{c.chosen});
      EXPECT_EQ(host->Settings().midiInDev, "Keys A 20:0");
      text = PortConflictText(HeldByMks80(MidiDir::In, failed.front()));
    }
  }
  EXPECT_EQ(opened, c.opens);
  if (!c.opens)
  {
    // rfind at position 0 returning 0 is a prefix check on the explanation.
    EXPECT_EQ(text.rfind(c.mks80Text ? "This port is in use by Ondrel's MKS-80 connection\n"
                                     : "The MIDI port could not be selected because it is already in use.\n",
                         0),
              0u)
        << text;
  }
}

// In outputBusyElsewhere the link holds the MKS-80 output while another program holds Synth, so
// the refusal takes the general text; inputBusyElsewhere holds nothing in the link.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldPortTable,
    testing::Values(
        HeldCase{"outputHeldByTheLink", MidiDir::Out, "MKS-80 Out 24:0", "MKS-80 Out 24:0", "", false, true},
        HeldCase{"outputBusyElsewhere", MidiDir::Out, "MKS-80 Out 24:0", "Synth 30:0", "Synth 30:0", false, false},
        HeldCase{"outputFree", MidiDir::Out, "MKS-80 Out 24:0", "Synth 30:0", "", true, false},
        HeldCase{"inputHeldByTheLink", MidiDir::In, "MKS-80 In 24:0", "MKS-80 In 24:0", "", false, true},
        HeldCase{"inputBusyElsewhere", MidiDir::In, "", "Keys B 21:0", "Keys B 21:0", false, false},
        HeldCase{"inputFree", MidiDir::In, "MKS-80 In 24:0", "Keys B 21:0", "", true, false}),
    [](const testing::TestParamInfo<HeldCase>& i) { return std::string(i.param.name); });

TEST_F(AppMks80Link, AReleasedPortCanBeChosenForPlaying)
{
  Start("[midi]\nindev=off\noutdev=off\n", R"({"in": "", "out": "MKS-80 Out 24:0"})");
  // The port file gave the link this output, so the program cannot take it; after release the held
  // name is empty and the same selection succeeds.
  EXPECT_FALSE(host->SelectMIDIDevice(MidiDir::Out, "MKS-80 Out 24:0"));
  plug->MidiPortSelect(R"({"direction": "out", "name": ""})");
  EXPECT_EQ(odl::hwlink::HeldMks80PortNames::Output(), "");
  EXPECT_TRUE(host->SelectMIDIDevice(MidiDir::Out, "MKS-80 Out 24:0"));
}
