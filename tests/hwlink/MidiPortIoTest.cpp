/*
 * Tests MidiPortIo against FakeMidiBackend. The shared FakeMidiSystem sets which ports each
 * direction lists and which calls fail and how. It also records opens, closes, local names and
 * sent bytes. Each fixture test fills the system before calling Make, because construction already
 * creates both per-direction objects and logs their failures. Log lines and the names in
 * HeldMks80PortNames are both process-wide, so SetUp clears them. Most checks count exact log
 * lines, so changing a message text breaks the matching test.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hwlink/HeldMks80PortNames.h"
#include "hwlink/MidiPortIo.h"
#include "support/FakeMidiBackend.h"
#include "tests/support/CaseName.h"

using odl::hwlink::HeldMks80PortNames;
using odl::hwlink::MidiPortIo;
using odl::test::FakeMidiBackend;
using odl::test::FakeMidiSystem;
using Failure = odl::test::FakeMidiSystem::Failure;

namespace
{
// A function-local static gives CaptureLog, a plain function pointer with no context, somewhere to
// write. Only SetUp empties it.
std::vector<std::string>& LogLines()
{
  static std::vector<std::string> lines;
  return lines;
}

// vsnprintf truncates past 1023 characters, so a longer message would never equal an expected
// line.
void CaptureLog(const char* format, va_list args)
{
  char buffer[1024];
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  LogLines().emplace_back(buffer);
}

// Counts whole-line matches, not substrings, so the once-per-open tests can tell a repeated
// message (2) from a suppressed one (1).
int CountLines(const std::string& text)
{
  int n = 0;
  for (const auto& l : LogLines())
    n += l == text ? 1 : 0;
  return n;
}

class MidiPortIoTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The held names are static, so without this reset a held-name check could see the previous
    // test's port.
    LogLines().clear();
    HeldMks80PortNames::SetInput("");
    HeldMks80PortNames::SetOutput("");
  }

  // The backend is a local wrapper; the shared system kept in the fixture is what carries the
  // settings made before this call into the constructor.
  std::unique_ptr<MidiPortIo> Make()
  {
    FakeMidiBackend backend(system);
    return std::make_unique<MidiPortIo>(backend, &CaptureLog);
  }

  std::shared_ptr<FakeMidiSystem> system = std::make_shared<FakeMidiSystem>();
};
} // namespace

// ---- Names ---------------------------------------------------------------

struct BaseNameCase
{
  const char* name;
  const char* base;
};

class MidiPortBaseNameTest : public ::testing::TestWithParam<BaseNameCase>
{
};

TEST_P(MidiPortBaseNameTest, StripsTheSequencerAddressAndThenATrailingNumber)
{
  EXPECT_EQ(MidiPortIo::MidiPortBaseName(GetParam().name), GetParam().base);
}

// A trailing "N:M" address is dropped first, then a number after a space: "UM-ONE:UM-ONE MIDI 1
// 24:0" loses " 24:0" and then " 1". Numbers joined to text ("Port-0", "12a") stay. So do numbers
// followed by a space ("Out 3 "), a name that is only a number ("7"), and text not in address form
// ("1:2x", ":3").
INSTANTIATE_TEST_SUITE_P(
    Names, MidiPortBaseNameTest,
    ::testing::Values(BaseNameCase{"Interface 2", "Interface"}, BaseNameCase{"Interface", "Interface"},
                      BaseNameCase{"UM-ONE:UM-ONE MIDI 1 24:0", "UM-ONE:UM-ONE MIDI"},
                      BaseNameCase{"Midi Through:Midi Through Port-0 14:0", "Midi Through:Midi Through Port-0"},
                      BaseNameCase{"Out 12a", "Out 12a"}, BaseNameCase{"Out 3 ", "Out 3 "}, BaseNameCase{"7", "7"},
                      BaseNameCase{"Synth 1:2x", "Synth 1:2x"}, BaseNameCase{"Synth :3", "Synth :3"},
                      BaseNameCase{"", ""}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::SpelledName(c.name);
    });

struct FindCase
{
  const char* label;
  std::vector<std::string> ports;
  std::string wanted;
  int32_t expected;
};

class FindPortTest : public MidiPortIoTest, public ::testing::WithParamInterface<FindCase>
{
};

TEST_P(FindPortTest, ExactThenUniqueMatchWithoutAddressThenUniqueBaseName)
{
  system->inputs = GetParam().ports;
  FakeMidiBackend backend(system);
  // Its client name, Ondrel, is the prefix the search treats as our own, so ports starting with
  // "Ondrel:" are skipped.
  auto object = backend.CreateInput("Ondrel", 100);
  auto io = Make();
  // The result is the index in the object's listing, or -1 when neither the exact name nor a
  // unique looser match exists.
  EXPECT_EQ(io->FindPort(*object, GetParam().wanted), GetParam().expected) << GetParam().label;
}

// The cases walk the fallbacks in order. First an exact name, then the same name at another
// address, then a base-name match either way round ("Interface" and "Interface 2"). Two "Out"
// ports give -1 because no base name is unique. Leaving out "Ondrel:Synth 2" makes "Synth 2 20:0"
// the only candidate for "Synth 2 21:0".
INSTANTIATE_TEST_SUITE_P(
    Ports, FindPortTest,
    ::testing::Values(
        FindCase{"exact",
                 {"Midi Through:Midi Through Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 24:0"},
                 "UM-ONE:UM-ONE MIDI 1 24:0",
                 1},
        FindCase{"plugged in again at another client number",
                 {"Midi Through:Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 28:0"},
                 "UM-ONE:UM-ONE MIDI 1 24:0",
                 1},
        FindCase{"second port of a device at a new address",
                 {"Foo:Foo MIDI 1 28:0", "Foo:Foo MIDI 2 28:1"},
                 "Foo:Foo MIDI 2 24:1",
                 1},
        FindCase{"renumbered by the system", {"Other", "Interface 2"}, "Interface", 1},
        FindCase{"renumbered back", {"Interface"}, "Interface 2", 0},
        FindCase{"no unique base name", {"Out 1", "Out 2"}, "Out 3", -1}, FindCase{"absent", {"A", "B"}, "C", -1},
        FindCase{"our own port is never found", {"Ondrel:UM-ONE 130:0"}, "Ondrel:UM-ONE 130:0", -1},
        FindCase{
            "our own port does not spoil a unique match", {"Ondrel:Synth 2 130:0", "Synth 2 20:0"}, "Synth 2 21:0", 1}),
    [](const auto& info)
    {
      std::string s = info.param.label;
      for (char& c : s)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return s;
    });

TEST_F(MidiPortIoTest, ListsNeverShowOurOwnPorts)
{
  // Left out for its "Ondrel:" prefix, although the rest of its name matches the third port.
  system->inputs = {"Midi Through:Port-0 14:0", "Ondrel:UM-ONE MIDI 1 24:0 130:0", "UM-ONE:UM-ONE MIDI 1 24:0"};
  system->outputs = {"Ondrel:Out 131:0"};
  auto io = Make();
  EXPECT_EQ(io->ListInputs(), (std::vector<std::string>{"Midi Through:Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 24:0"}));
  EXPECT_TRUE(io->ListOutputs().empty());
}

TEST_F(MidiPortIoTest, AListingFailureGivesAnEmptyList)
{
  system->inputs = {"A"};
  // With no listing the name cannot be found, so the open logs "port not found" and no separate
  // listing error.
  system->failListing = true;
  auto io = Make();
  EXPECT_TRUE(io->ListInputs().empty());
  EXPECT_FALSE(io->OpenInput("A"));
  EXPECT_EQ(CountLines("MidiPortIo[in]: open 'A' FAILED (port not found)"), 1);
}

// ---- Open, close and their failures ---------------------------------------

TEST_F(MidiPortIoTest, OpensByNameKeepsTheActualNameAndHoldsIt)
{
  system->inputs = {"Through 14:0", "UM-ONE:UM-ONE MIDI 1 28:0"};
  auto io = Make();
  // Address 24:0 is absent, so the base-name fallback opens port 1 at 28:0, and that actual name
  // is what gets stored and held.
  ASSERT_TRUE(io->OpenInput("UM-ONE:UM-ONE MIDI 1 24:0"));
  EXPECT_TRUE(io->IsInputOpen());
  EXPECT_EQ(io->InputName(), "UM-ONE:UM-ONE MIDI 1 28:0");
  EXPECT_EQ(HeldMks80PortNames::Input(), "UM-ONE:UM-ONE MIDI 1 28:0");
  // The local port is named after the requested name, not the matched one.
  EXPECT_EQ(system->localNames.back(), "UM-ONE:UM-ONE MIDI 1 24:0");
  EXPECT_EQ(CountLines("MidiPortIo: 'UM-ONE:UM-ONE MIDI 1 24:0' not found, matched by base name -> port 1"), 1);
  EXPECT_EQ(CountLines("MidiPortIo[in]: opened 'UM-ONE:UM-ONE MIDI 1 28:0' (port 1)"), 1);
}

TEST_F(MidiPortIoTest, TheSameNameAgainDoesNotReopen)
{
  system->outputs = {"Synth"};
  auto io = Make();
  ASSERT_TRUE(io->OpenOutput("Synth"));
  // Reopening the open name returns true with no second open and no close.
  ASSERT_TRUE(io->OpenOutput("Synth"));
  EXPECT_EQ(system->opens, 1);
  EXPECT_EQ(system->closes, 0);
}

TEST_F(MidiPortIoTest, AnEmptyNameClosesTheOpenPort)
{
  system->outputs = {"Synth"};
  auto io = Make();
  ASSERT_TRUE(io->OpenOutput("Synth"));
  // An empty name closes the port and returns false, since nothing is open afterwards.
  EXPECT_FALSE(io->OpenOutput(""));
  EXPECT_FALSE(io->IsOutputOpen());
  EXPECT_EQ(io->OutputName(), "");
  EXPECT_EQ(HeldMks80PortNames::Output(), "");
  EXPECT_EQ(CountLines("MidiPortIo[out]: closed 'Synth'"), 1);
}

TEST_F(MidiPortIoTest, AFailedOpenClosesThePortClearsTheHeldNameAndLogs)
{
  system->inputs = {"Free", "Busy"};
  system->busy = {"Busy"};
  auto io = Make();
  ASSERT_TRUE(io->OpenInput("Free"));
  // The earlier port is not kept: after the failed open nothing is open and both names are empty.
  EXPECT_FALSE(io->OpenInput("Busy"));
  EXPECT_FALSE(io->IsInputOpen());
  EXPECT_EQ(io->InputName(), "");
  EXPECT_EQ(HeldMks80PortNames::Input(), "");
  EXPECT_EQ(
      CountLines("MidiPortIo[in]: open 'Busy' FAILED: Device or resource busy (port busy? held by DAW/other app?)"), 1);
  EXPECT_FALSE(io->OpenInput("Gone"));
  EXPECT_EQ(CountLines("MidiPortIo[in]: open 'Gone' FAILED (port not found)"), 1);
}

TEST_F(MidiPortIoTest, WithoutItsObjectADirectionSkipsEveryOpenAndListsNothing)
{
  system->inputs = {"A"};
  system->outputs = {"B"};
  // kError puts the exception's message into the log line; kUnknown gives a fixed
  // unknown-exception text.
  system->createInput = Failure::kError;
  system->createOutput = Failure::kUnknown;
  auto io = Make();
  EXPECT_EQ(CountLines("MidiPortIo: RtMidiIn creation FAILED: MidiInAlsa::initialize: error creating ALSA sequencer "
                       "client object."),
            1);
  EXPECT_EQ(CountLines("MidiPortIo: RtMidiOut creation FAILED (unknown exception)"), 1);
  EXPECT_FALSE(io->InputAvailable());
  EXPECT_TRUE(io->ListInputs().empty());
  EXPECT_TRUE(io->ListOutputs().empty());
  EXPECT_FALSE(io->OpenInput("A"));
  EXPECT_FALSE(io->OpenOutput("B"));
  EXPECT_EQ(CountLines("MidiPortIo[in]: open 'A' skipped (RtMidiIn unavailable)"), 1);
  EXPECT_EQ(CountLines("MidiPortIo[out]: open 'B' skipped (RtMidiOut unavailable)"), 1);
  // Starts non-empty to show Poll clears it even without an input object.
  std::vector<uint8_t> m{1};
  EXPECT_FALSE(io->Poll(m));
  EXPECT_TRUE(m.empty());
  const uint8_t b[] = {0xF0, 0xF7};
  EXPECT_FALSE(io->Send(b, 2));
}

TEST_F(MidiPortIoTest, ACloseFailureIsLoggedAndThePortCountsAsClosed)
{
  system->outputs = {"Synth"};
  // Only the close fails; the name is still cleared and the failure logged.
  system->close = Failure::kError;
  auto io = Make();
  ASSERT_TRUE(io->OpenOutput("Synth"));
  io->CloseOutput();
  EXPECT_EQ(io->OutputName(), "");
  EXPECT_EQ(CountLines("MidiPortIo[out]: close 'Synth' FAILED: close failed (handle may leak!)"), 1);
}

TEST_F(MidiPortIoTest, DestructionClosesBothPortsAndClearsTheHeldNames)
{
  system->inputs = {"In"};
  system->outputs = {"Out"};
  {
    auto io = Make();
    ASSERT_TRUE(io->OpenInput("In"));
    ASSERT_TRUE(io->OpenOutput("Out"));
    EXPECT_EQ(HeldMks80PortNames::Output(), "Out");
  }
  EXPECT_EQ(system->closes, 2);
  EXPECT_EQ(HeldMks80PortNames::Input(), "");
  EXPECT_EQ(HeldMks80PortNames::Output(), "");
}

// ---- Poll and send ---------------------------------------------------------

TEST_F(MidiPortIoTest, PollTakesQueuedMessagesInOrder)
{
  system->inputs = {"In"};
  system->arriving["In"] = {{0xF0, 0x41, 0xF7}, {0x90, 60, 100}};
  auto io = Make();
  std::vector<uint8_t> m;
  EXPECT_FALSE(io->Poll(m)); // closed
  ASSERT_TRUE(io->OpenInput("In"));
  ASSERT_TRUE(io->Poll(m));
  EXPECT_EQ(m, (std::vector<uint8_t>{0xF0, 0x41, 0xF7}));
  ASSERT_TRUE(io->Poll(m));
  EXPECT_EQ(m.size(), 3u);
  EXPECT_FALSE(io->Poll(m));
  EXPECT_TRUE(m.empty());
}

TEST_F(MidiPortIoTest, PollFailuresAreLoggedOncePerOpen)
{
  system->inputs = {"In", "Other"};
  // Every poll on an open port fails; only the first failure after each open is logged.
  system->poll = Failure::kError;
  auto io = Make();
  ASSERT_TRUE(io->OpenInput("In"));
  std::vector<uint8_t> m;
  EXPECT_FALSE(io->Poll(m));
  EXPECT_FALSE(io->Poll(m));
  const std::string line = "MidiPortIo[in]: poll FAILED on 'In': input queue broken (further errors suppressed)";
  EXPECT_EQ(CountLines(line), 1);
  // Any reopen resets the suppression, even back to the same name, so the same text appears a
  // second time.
  ASSERT_TRUE(io->OpenInput("Other"));
  ASSERT_TRUE(io->OpenInput("In"));
  EXPECT_FALSE(io->Poll(m));
  EXPECT_EQ(CountLines(line), 2);
  system->poll = Failure::kUnknown;
  ASSERT_TRUE(io->OpenInput("Other"));
  EXPECT_FALSE(io->Poll(m));
  EXPECT_FALSE(io->Poll(m));
  EXPECT_EQ(CountLines("MidiPortIo[in]: poll FAILED on 'Other' (unknown exception, suppressed)"), 1);
}

TEST_F(MidiPortIoTest, SendRefusesBadInputAndLogsFailuresOncePerOpen)
{
  system->outputs = {"Out"};
  auto io = Make();
  const uint8_t msg[] = {0xF0, 0x41, 0x35, 0xF7};
  EXPECT_FALSE(io->Send(msg, 4)); // closed
  ASSERT_TRUE(io->OpenOutput("Out"));
  // A null buffer, size 0 and a negative size are refused, so only the valid send below reaches
  // the recorded list.
  EXPECT_FALSE(io->Send(nullptr, 4));
  EXPECT_FALSE(io->Send(msg, 0));
  EXPECT_FALSE(io->Send(msg, -1));
  ASSERT_TRUE(io->Send(msg, 4));
  ASSERT_EQ(system->sent.size(), 1u);
  EXPECT_EQ(system->sent[0].second.size(), 4u);
  system->send = Failure::kError;
  EXPECT_FALSE(io->Send(msg, 4));
  EXPECT_FALSE(io->Send(msg, 4));
  const std::string line = "MidiPortIo[out]: send FAILED on 'Out': output broken (further errors suppressed)";
  EXPECT_EQ(CountLines(line), 1);
  io->CloseOutput();
  ASSERT_TRUE(io->OpenOutput("Out"));
  EXPECT_FALSE(io->Send(msg, 4));
  EXPECT_EQ(CountLines(line), 2);
}
