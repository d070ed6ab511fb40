// The page's MIDI-map requests (MidiLearnRequest) as the dispatcher carries them
// out, and the port messages (MidiPortSelect, MidiPortRefresh): what each does to the map and what
// the page hears back.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "EditorTestSupport.h"
#include "core/MsgTag.h"
#include "support/MidiTestSupport.h"

namespace odl::test
{
namespace
{

// Walks the messages from the newest back and returns the first payload with this tag, parsed as
// JSON; with no such message it returns a null value, which the callers' object checks and
// comparisons then reject. A payload that is not JSON makes nlohmann's parse throw.
nlohmann::json LastOf(const std::vector<PageMessage>& messages, int tag)
{
  for (auto it = messages.rbegin(); it != messages.rend(); ++it)
    if (it->tag == tag)
      return nlohmann::json::parse(it->payload);
  return nlohmann::json();
}

struct RequestCase
{
  const char* name;
  std::string request;
  // A JSON object keyed by the parameter index as a string, each giving its controller number.
  const char* assignmentsAfter; // parameter 30 holds controller 9 before
};

class MidiLearnRequests : public EditorFixture, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P(MidiLearnRequests, ChangeTheMapAsTheRequestSaysAndSendTheState)
{
  auto& plug = Make();
  // Every case starts from one assignment, so a rejected request shows as the map left at
  // {"30":9}.
  Send(kMsgTagMidiLearnRequest, R"({"op":"assign","paramIdx":30,"cc":9})");
  ASSERT_EQ(plug.CcOfParam(30), 9);
  Scripts().clear();
  Send(kMsgTagMidiLearnRequest, GetParam().request);
  const nlohmann::json state = LastOf(Messages(), kMsgTagMidiLearnState);
  ASSERT_TRUE(state.is_object());
  // The state the page heard must agree with the state the plug-in builds on its own, so the reply
  // is not a stale copy.
  EXPECT_EQ(state["assignments"], nlohmann::json::parse(GetParam().assignmentsAfter));
  EXPECT_EQ(plug.BuildMidiMapState()["assignments"], state["assignments"]);
}

// Integers count only as JSON integers, checked in 64 bits before they are
// narrowed: 4294967316 is 20 in 32 bits, 4294967301 is 5.
INSTANTIATE_TEST_SUITE_P(
    Requests, MidiLearnRequests,
    ::testing::Values(RequestCase{"Assign", R"({"op":"assign","paramIdx":20,"cc":5})", R"({"20":5,"30":9})"},
                      RequestCase{"AssignFractionalCc", R"({"op":"assign","paramIdx":20,"cc":5.5})", R"({"30":9})"},
                      RequestCase{"AssignIndexWrittenAsFloat", R"({"op":"assign","paramIdx":20.0,"cc":5})",
                                  R"({"30":9})"},
                      RequestCase{"AssignHugeIndex", R"({"op":"assign","paramIdx":4294967316,"cc":5})", R"({"30":9})"},
                      RequestCase{"AssignHugeCc", R"({"op":"assign","paramIdx":20,"cc":4294967301})", R"({"30":9})"},
                      RequestCase{"AssignLargestUnsigned", R"({"op":"assign","paramIdx":18446744073709551615,"cc":5})",
                                  R"({"30":9})"},
                      RequestCase{"AssignNegative", R"({"op":"assign","paramIdx":-20,"cc":5})", R"({"30":9})"},
                      RequestCase{"AssignReservedUpper", R"({"op":"assign","paramIdx":17,"cc":5})", R"({"30":9})"},
                      RequestCase{"AssignReservedLower", R"({"op":"assign","paramIdx":66,"cc":5})", R"({"30":9})"},
                      RequestCase{"AssignCc128", R"({"op":"assign","paramIdx":20,"cc":128})", R"({"30":9})"},
                      RequestCase{"AssignAgainMoves", R"({"op":"assign","paramIdx":30,"cc":10})", R"({"30":10})"},
                      RequestCase{"ClearTarget", R"({"op":"clearTarget","paramIdx":30})", R"({})"},
                      RequestCase{"ClearHugeTarget", R"({"op":"clearTarget","paramIdx":4294967326})", R"({"30":9})"},
                      RequestCase{"ClearAll", R"({"op":"clearAll"})", R"({})"}),
    [](const auto& info) { return std::string(info.param.name); });

// setDefault answers ok with a file path that exists on disk; save and load, which have no dialog
// to show here, answer with nothing but their op and "cancel".
TEST_F(EditorFixture, MapFileRequestsAnswerWithTheirResult)
{
  Make();
  Send(kMsgTagMidiLearnRequest, R"({"op":"assign","paramIdx":40,"cc":41})");
  Scripts().clear();
  Send(kMsgTagMidiLearnRequest, R"({"op":"setDefault"})");
  const nlohmann::json reply = LastOf(Messages(), kMsgTagMidiLearnActionResult);
  EXPECT_EQ(reply["op"], "setDefault");
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_TRUE(std::filesystem::exists(reply["filePath"].get<std::string>()));
  Send(kMsgTagMidiLearnRequest, R"({"op":"save"})"); // no dialog to show: cancelled
  EXPECT_EQ(LastOf(Messages(), kMsgTagMidiLearnActionResult), (nlohmann::json{{"op", "save"}, {"status", "cancel"}}));
  Send(kMsgTagMidiLearnRequest, R"({"op":"load"})");
  EXPECT_EQ(LastOf(Messages(), kMsgTagMidiLearnActionResult), (nlohmann::json{{"op", "load"}, {"status", "cancel"}}));
}

// The page sends a control change for controller 74 while parameter 29 is selected; after the
// learn, the state shows 29 mapped to 74, the selection cleared to null and learning still active.
TEST_F(EditorFixture, AControllerLearnedOnTheAudioThreadReachesThePageAtTheNextTick)
{
  auto& plug = Make();
  Send(kMsgTagMidiLearnRequest, R"({"op":"setActive","active":true})");
  Send(kMsgTagMidiLearnRequest, R"({"op":"selectTarget","paramIdx":29})");
  Scripts().clear();
  // The page's own short MIDI travels to the audio thread like a host's.
  plug.OnMessageFromWebView(R"({"msg":"SMMFUI","statusByte":176,"dataByte1":74,"dataByte2":12})");
  iplug::IMidiMsg msg;
  // The editor's queue is drained into ProcessMidiMsg one message at a time, as the audio callback
  // would; the learned state does not reach the page until OnIdle runs.
  while (plug.PopMidiFromEditor(msg))
    plug.ProcessMidiMsg(msg);
  plug.OnIdle();
  const nlohmann::json state = LastOf(Messages(), kMsgTagMidiLearnState);
  EXPECT_EQ(state, nlohmann::json::parse(R"({"active":true,"assignments":{"29":74},"selectedParamIdx":null})"));
}

// Selecting a port that does not exist leaves selectedOut empty and names the failed port in
// openFailed. A later successful select, a refresh or an empty select each answer with a port list
// alone, and none of them repeats openFailed.
TEST_F(EditorFixture, PortMessagesAnswerWithThePortList)
{
  auto system = std::make_shared<FakeMidiSystem>();
  system->outputs = {"Synth 1", "Synth 2"};
  // The fake MIDI system is installed before Make, so the plug-in made by Make lists its two
  // outputs.
  UseMidiSystem use(system);
  Make();
  Send(kMsgTagMidiPortSelect, R"({"direction":"out","name":"Synth 3"})");
  EXPECT_EQ(LastOf(Messages(), kMsgTagMidiPortList),
            nlohmann::json::parse(R"({"inputs":[],"outputs":["Synth 1","Synth 2"],
      "selectedIn":"","selectedOut":"","openFailed":{"direction":"out","name":"Synth 3"}})"));
  Send(kMsgTagMidiPortSelect, R"({"direction":"out","name":"Synth 2"})");
  EXPECT_EQ(LastOf(Messages(), kMsgTagMidiPortList)["selectedOut"], "Synth 2");
  Scripts().clear();
  Send(kMsgTagMidiPortRefresh, "");
  Send(kMsgTagMidiPortSelect, "");
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  for (const auto& m : messages)
  {
    EXPECT_EQ(m.tag, kMsgTagMidiPortList);
    EXPECT_FALSE(nlohmann::json::parse(m.payload).contains("openFailed"));
  }
}

} // namespace
} // namespace odl::test

namespace odl::test
{
namespace
{
struct KnobModeCase
{
  const char* name;
  std::string prefs;
  bool jumps;   // the first controller value (64) moves the parameter at once
  double after; // the parameter after the second value (120)
};

class KnobModeFromPrefs : public EditorFixture, public ::testing::WithParamInterface<KnobModeCase>
{
};

// Parameter 118 sits at 0.9 when controller 20 sends 64 and then 120; the mode from the
// preferences decides whether 64 moves it and where 120 leaves it.
TEST_P(KnobModeFromPrefs, DecidesHowTheFirstControllerValueActs)
{
  auto& plug = Make();
  Send(kMsgTagUIPrefs, GetParam().prefs);
  Send(kMsgTagMidiLearnRequest, R"({"op":"assign","paramIdx":118,"cc":20})");
  plug.GetParam(118)->Set(0.9);
  iplug::IMidiMsg m;
  m.MakeControlChangeMsg(20, 64);
  plug.ProcessMidiMsg(m);
  if (GetParam().jumps)
    EXPECT_NEAR(plug.GetParam(118)->GetNormalized(), 64 / 127.0, 1e-12);
  else
    EXPECT_EQ(plug.GetParam(118)->GetNormalized(), 0.9);
  m.MakeControlChangeMsg(20, 120);
  plug.ProcessMidiMsg(m);
  EXPECT_NEAR(plug.GetParam(118)->GetNormalized(), GetParam().after, 1e-9);
}

// The mode names match case by case: "Pickup" with a capital, no preferences at all and a number
// in place of a name all give the scaling result. In pickup mode 0.9 of 127 is 114.3, so 64 leaves
// the parameter alone and 120, past it, takes over.
INSTANTIATE_TEST_SUITE_P(
    Prefs, KnobModeFromPrefs,
    ::testing::Values(KnobModeCase{"Jump", R"({"knobMode":"jump"})", true, 120 / 127.0},
                      // 120 passes the parameter's 114.3: caught.
                      KnobModeCase{"Pickup", R"({"knobMode":"pickup"})", false, 120 / 127.0},
                      // Scaling: 0.9 + 56 / 63 of the remaining 0.1.
                      KnobModeCase{"Scaling", R"({"knobMode":"scaling"})", false, 0.9 + 56 / 630.0},
                      KnobModeCase{"CapitalPScales", R"({"knobMode":"Pickup"})", false, 0.9 + 56 / 630.0},
                      KnobModeCase{"NoPrefs", "", false, 0.9 + 56 / 630.0},
                      KnobModeCase{"NotAString", R"({"knobMode":0})", false, 0.9 + 56 / 630.0}),
    [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace odl::test
