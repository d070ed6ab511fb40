// The direct MIDI ports of the plug-in object: the page's choice
// (MidiPortSelect, answered with MidiPortList), the reopening after a
// restored state, and the MKS-80 heard and played through them.

#include <gtest/gtest.h>

#include "Mks80LinkHarness.h"
#include "core/MsgTag.h"
#include "support/MidiTestSupport.h"
#include "hwlink/HeldMks80PortNames.h"

using odl::hwlink::HeldMks80PortNames;
using odl::test::FakeMidiSystem;
using odl::test::LogCapture;
using odl::test::MidiOndrel;
using odl::test::ScopedUserFolders;
using odl::test::UseMidiSystem;

namespace
{
class MidiPortSelectTest : public ::testing::Test
{
protected:
  // Two inputs and three outputs. "Busy Port" is listed but refuses to open, as a port held by
  // another program would.
  MidiPortSelectTest()
  {
    system->inputs = {"Midi Through:Midi Through Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 28:0"};
    system->outputs = {"Out 1", "Out 2", "Busy Port"};
    system->busy = {"Busy Port"};
  }

  // The fake system is installed only while the instance is made. UseMidiSystem's destructor puts
  // back an empty default, and the instance keeps the backend built from `system`.
  std::unique_ptr<MidiOndrel> Make()
  {
    UseMidiSystem use(system);
    return MidiOndrel::Make();
  }

  // Returns the latest MidiPortList message, or a null json when none was sent.
  nlohmann::json LastList(const MidiOndrel& p) const
  {
    const auto lists = p.Json(odl::kMsgTagMidiPortList);
    return lists.empty() ? nlohmann::json() : lists.back();
  }

  ScopedUserFolders folders;
  LogCapture log;
  // Shared with every backend that Make builds, so edits to its port lists after an instance
  // exists are seen by that instance, as the restore test relies on.
  std::shared_ptr<FakeMidiSystem> system = std::make_shared<FakeMidiSystem>();
};
} // namespace

TEST_F(MidiPortSelectTest, AnInputFoundAtAnotherAddressOpensAndTheListShowsItsActualName)
{
  auto plug = Make();
  // The requested address 24:0 is not listed. The listed 28:0 port with the same name before the
  // address opens instead, and selectedIn reports the name actually opened.
  plug->MidiPortSelect(R"({"direction":"in","name":"UM-ONE:UM-ONE MIDI 1 24:0"})");
  EXPECT_EQ(LastList(*plug), nlohmann::json::parse(R"({
      "inputs": ["Midi Through:Midi Through Port-0 14:0", "UM-ONE:UM-ONE MIDI 1 28:0"],
      "outputs": ["Out 1", "Out 2", "Busy Port"],
      "selectedIn": "UM-ONE:UM-ONE MIDI 1 28:0", "selectedOut": ""})"));
  // The log records the name as requested, not the one opened.
  EXPECT_EQ(log.Lines("MidiPortSelect[in]: 'UM-ONE:UM-ONE MIDI 1 24:0' -> open=1").size(), 1u);
  // The host hears of the change, so the project is saved with the port.
  EXPECT_EQ(plug->hostEdits.size(), static_cast<size_t>(odl::kNumParams));
}

struct SelectCase
{
  // Test-name suffix.
  const char* label;
  // The JSON text handed to MidiPortSelect.
  const char* payload;
  // The output expected as selected afterwards.
  const char* selectedOut;
  nlohmann::json openFailed; // null: none
};

class MidiPortSelectTableTest : public MidiPortSelectTest, public ::testing::WithParamInterface<SelectCase>
{
};

TEST_P(MidiPortSelectTableTest, AnswersWithThePortList)
{
  // Out 2 is opened first and the messages are cleared, so each payload is judged against an open
  // port and only its own reply is counted.
  auto plug = Make();
  plug->MidiPortSelect(R"({"direction":"out","name":"Out 2"})");
  plug->messages.clear();
  // Every payload, even one that cannot be read, is answered with exactly one port list.
  plug->MidiPortSelect(GetParam().payload);
  const auto lists = plug->Json(odl::kMsgTagMidiPortList);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]["selectedOut"], GetParam().selectedOut);
  // openFailed appears only when an open was tried and failed.
  if (GetParam().openFailed.is_null())
    EXPECT_FALSE(lists[0].contains("openFailed")) << lists[0].dump();
  else
    EXPECT_EQ(lists[0]["openFailed"], GetParam().openFailed);
}

// A failing open ("Out 3", "Busy Port") reports openFailed and leaves no output selected, so Out 2
// is not kept. An empty or non-string name closes the output without reporting a failure, and the
// same name keeps Out 2. A payload that is not JSON, names an unknown direction or is not an
// object changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MidiPortSelectTableTest,
    ::testing::Values(SelectCase{"no_unique_base_name",
                                 R"({"direction":"out","name":"Out 3"})",
                                 "",
                                 {{"direction", "out"}, {"name", "Out 3"}}},
                      SelectCase{"port_in_use",
                                 R"({"direction":"out","name":"Busy Port"})",
                                 "",
                                 {{"direction", "out"}, {"name", "Busy Port"}}},
                      SelectCase{"empty_name_closes", R"({"direction":"out","name":""})", "", nullptr},
                      SelectCase{"name_not_a_string_closes", R"({"direction":"out","name":5})", "", nullptr},
                      SelectCase{"same_name", R"({"direction":"out","name":"Out 2"})", "Out 2", nullptr},
                      SelectCase{"not_json", "hello", "Out 2", nullptr},
                      SelectCase{"unknown_direction", R"({"direction":"sideways","name":"Out 1"})", "Out 2", nullptr},
                      SelectCase{"not_an_object", R"(["out","Out 1"])", "Out 2", nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MidiPortSelectTest, APortInUseIsLoggedAndNoLongerHeld)
{
  auto plug = Make();
  plug->MidiPortSelect(R"({"direction":"out","name":"Out 1"})");
  // The held output name follows the open port.
  EXPECT_EQ(HeldMks80PortNames::Output(), "Out 1");
  plug->MidiPortSelect(R"({"direction":"out","name":"Busy Port"})");
  // After the failed open nothing is held; the earlier Out 1 is not kept as a fallback.
  EXPECT_EQ(HeldMks80PortNames::Output(), "");
  EXPECT_EQ(
      log.Lines("MidiPortIo[out]: open 'Busy Port' FAILED: Device or resource busy (port busy? held by DAW/other app?)")
          .size(),
      1u);
  // The selection is logged with open=0.
  EXPECT_EQ(log.Lines("MidiPortSelect[out]: 'Busy Port' -> open=0").size(), 1u);
}

TEST_F(MidiPortSelectTest, SelectingTheOpenPortAgainChangesNothing)
{
  auto plug = Make();
  plug->MidiPortSelect(R"({"direction":"out","name":"Out 1"})");
  plug->MidiPortSelect(R"({"direction":"out","name":"Out 1"})");
  // Selecting the open port again neither reopens nor closes it: the fake counts one open and no
  // close.
  EXPECT_EQ(system->opens, 1);
  EXPECT_EQ(system->closes, 0);
  EXPECT_EQ(LastList(*plug)["selectedOut"], "Out 1");
}

TEST_F(MidiPortSelectTest, WithoutASequencerEverySelectionIsSkippedAndListsAreEmpty)
{
  // Both backend creations fail, as when there is no sequencer to reach.
  system->createInput = FakeMidiSystem::Failure::kError;
  system->createOutput = FakeMidiSystem::Failure::kError;
  auto plug = Make();
  // The failure is logged while the instance is made.
  EXPECT_EQ(log.Lines("MidiPortIo: RtMidiIn creation FAILED: ").size(), 1u);
  plug->MidiPortSelect(R"({"direction":"in","name":"UM-ONE:UM-ONE MIDI 1 28:0"})");
  // The open is skipped with its reason rather than tried.
  EXPECT_EQ(log.Lines("MidiPortIo[in]: open 'UM-ONE:UM-ONE MIDI 1 28:0' skipped (RtMidiIn unavailable)").size(), 1u);
  // The lists are empty, and the skipped request is reported as an openFailed.
  EXPECT_EQ(LastList(*plug), nlohmann::json::parse(R"({"inputs": [], "outputs": [], "selectedIn": "",
      "selectedOut": "", "openFailed": {"direction": "in", "name": "UM-ONE:UM-ONE MIDI 1 28:0"}})"));
  plug->OnIdle(); // the link runs on without ports
}

TEST_F(MidiPortSelectTest, ARestoredStateReopensItsPortsAtTheNextTick)
{
  // The chunk outlives the first instance, so the second restores from it.
  iplug::IByteChunk chunk;
  {
    auto plug = Make();
    plug->MidiPortSelect(R"({"direction":"in","name":"UM-ONE:UM-ONE MIDI 1 28:0"})");
    plug->MidiPortSelect(R"({"direction":"out","name":"Out 2"})");
    ASSERT_TRUE(plug->SerializeState(chunk));
  }
  EXPECT_EQ(HeldMks80PortNames::Input(), ""); // destroying the instance closed its ports
  EXPECT_EQ(HeldMks80PortNames::Output(), "");

  system->inputs = {"UM-ONE:UM-ONE MIDI 1 32:0"}; // plugged in again meanwhile
  auto plug = Make();
  // UnserializeState returns more than 0 when it read the chunk.
  ASSERT_GT(plug->UnserializeState(chunk, 0), 0);
  EXPECT_FALSE(plug->GetMidiPortIo()->IsInputOpen()); // not before the tick
  // The first idle tick reopens both ports by their saved names, finding the input at its new
  // address.
  plug->OnIdle();
  EXPECT_TRUE(plug->GetMidiPortIo()->IsInputOpen());
  EXPECT_TRUE(plug->GetMidiPortIo()->IsOutputOpen());
  // The log shows the saved names, while the list below shows the address actually opened.
  EXPECT_EQ(log.Lines("MidiPortRestore: in='UM-ONE:UM-ONE MIDI 1 28:0' -> open=1, out='Out 2' -> open=1").size(), 1u);
  // The list is sent after the restore and shows the new 32:0 address.
  EXPECT_EQ(LastList(*plug)["selectedIn"], "UM-ONE:UM-ONE MIDI 1 32:0");
  EXPECT_FALSE(LastList(*plug).contains("openFailed"));
  plug->messages.clear();
  plug->OnIdle();
  EXPECT_TRUE(plug->Json(odl::kMsgTagMidiPortList).empty()); // once per restore

  // Saved again: the open ports' actual names; a port that did not open is saved empty.
  plug->MidiPortSelect(R"({"direction":"out","name":"Out 9"})");
  iplug::IByteChunk again;
  ASSERT_TRUE(plug->SerializeState(again));
  auto third = Make();
  ASSERT_GT(third->UnserializeState(again, 0), 0);
  std::string in, out;
  // Reads the ports the third instance will reopen: the input's actual address, and an empty
  // output for the one that failed.
  third->GetWantedPorts(in, out);
  EXPECT_EQ(in, "UM-ONE:UM-ONE MIDI 1 32:0");
  EXPECT_EQ(out, "");
}

TEST_F(MidiPortSelectTest, TheDeviceIsHeardAndPlayedThroughTheChosenPorts)
{
  odl::test::SimulatedMks80 device;
  // Only messages sent to Out 1 reach the simulated device; anything sent to another port is
  // dropped.
  system->onSend = [&](const std::string& port, const std::vector<uint8_t>& bytes)
  {
    if (port == "Out 1")
      device.Receive(bytes, 0);
  };
  auto plug = Make();
  plug->MidiPortSelect(R"({"direction":"in","name":"UM-ONE:UM-ONE MIDI 1 28:0"})");
  plug->MidiPortSelect(R"({"direction":"out","name":"Out 1"})");

  device.PanelEditTone(2, 24, 25); // lower "VCF Cutoff"
  // The device's messages are queued as arriving on the chosen input, and the next idle tick reads
  // them.
  for (auto& m : device.TakeOutgoing())
    system->arriving["UM-ONE:UM-ONE MIDI 1 28:0"].push_back(m);
  plug->OnIdle();
  // The panel value 25 is read into param 78 as 0.25.
  EXPECT_DOUBLE_EQ(plug->GetParam(78)->GetNormalized(), 0.25);

  // Setting the value to 0.5 is sent to the device as 50.
  plug->SetParameterValue(29, 0.5); // upper "VCF Cutoff" from the page
  EXPECT_EQ(device.Tone(1, 24), 50);
  EXPECT_TRUE(device.Refused().empty());
  // Exactly one message was sent, on the chosen output.
  ASSERT_EQ(system->sent.size(), 1u);
  EXPECT_EQ(system->sent[0].first, "Out 1");
}
