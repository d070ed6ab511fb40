// The dispatcher of the page's tagged messages: one table of tag and payload
// against the result, the messages the page gets back and the log line.

#include <cstring>

#include <nlohmann/json.hpp>

#include "EditorTestSupport.h"
#include "core/MsgTag.h"
#include "editor/UIPrefsFile.h"

namespace odl::test
{
namespace
{

// One row of the dispatcher table. Send gets the tag and payload, and its return value must equal
// result. The tags of everything sent back must match replies in order. The first reply's JSON and
// a log substring are checked only when their strings are non-empty.
struct MessageCase
{
  // Becomes the gtest case name through the instantiation's name generator, so it has to be a
  // valid identifier and unique across the table.
  const char* name;
  int tag;
  std::string payload;
  // The value Send must return. It is false for the tags the page is not meant to send (its own
  // outgoing tag, a reply tag, the unknown 999) and for a resize payload of only seven bytes.
  // Handled tags return true even when their payload is rejected.
  bool result;
  std::vector<int> replies;   // tags of the messages sent back, in order
  std::string firstReplyJson; // the first reply's payload as JSON ("" = not checked)
  std::string logLine;        // a text the log must hold ("" = none)
};

// Builds the payload byte by byte, narrowing each int to char. Zero bytes stay inside the returned
// string; a string literal or c_str would end at the first one.
std::string Bytes(std::initializer_list<int> bytes)
{
  std::string s;
  for (int b : bytes)
    s += static_cast<char>(b);
  return s;
}

// Gives each table row a fresh EditorFixture, so no state carries from one row to the next.
class OnMessageTable : public EditorFixture, public ::testing::WithParamInterface<MessageCase>
{
};

TEST_P(OnMessageTable, GivesItsResultRepliesAndLogLine)
{
  const MessageCase& c = GetParam();
  // A fresh instance per row, so earlier rows leave no MIDI map, prefs or bank state behind.
  Make();
  // As after the page's load: its library listed.
  ListLibrary();
  // Only the return value is compared here; whether the payload was acted on shows in the replies
  // and the log.
  EXPECT_EQ(Send(c.tag, c.payload), c.result);
  std::vector<int> tags;
  // Only the tag sequence is compared. Payloads past the first reply are never inspected.
  for (const auto& m : Messages())
    tags.push_back(m.tag);
  EXPECT_EQ(tags, c.replies);
  // Both sides go through the JSON parser, so member order and whitespace in the reply do not
  // matter, only values.
  if (!c.firstReplyJson.empty())
  {
    // ASSERT rather than EXPECT, so an empty reply list stops the test before Messages()[0] is
    // read.
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(nlohmann::json::parse(Messages()[0].payload), nlohmann::json::parse(c.firstReplyJson));
  }
  if (!c.logLine.empty())
  {
    // On failure the whole log is printed, to show which line came out instead.
    EXPECT_NE(Log().find(c.logLine), std::string::npos) << Log();
  }
}

// A complete keydown event. It is accepted silently, as is the unparsable "{" in the following
// row: neither produces a reply.
const std::string kKey = R"({"type":"keydown","key":"a","code":"KeyA","keyCode":65,"repeat":false})";

// One test per row. Rows worth noting: an upper-case "HTTPS" scheme is refused, the same as ftp.
// Only the first eight of twelve resize bytes count, while seven are too few and return false. A
// manual payload starting with "ja" picks the Japanese file, and a single "j" or an empty payload
// falls back to English.
INSTANTIATE_TEST_SUITE_P(
    Tags, OnMessageTable,
    ::testing::Values(
        MessageCase{"RequestInitPushesTheWholeState",
                    kMsgTagRequestInit,
                    "",
                    true,
                    {kMsgTagParamDescription, kMsgTagPluginVariant, kMsgTagParamRealValue, kMsgTagPresetLibrary,
                     kMsgTagUIPrefs, kMsgTagMidiPortList, kMsgTagMidiLearnState},
                    "",
                    "OnMessage[RequestInit]: re-sending initial state to UI"},
        MessageCase{"BankStateIsKeptWithoutAnswer", kMsgTagBankState, R"({"expandedTones":true})", true, {}, "", ""},
        MessageCase{"EmptyPresetActionGetsTheErrorReply",
                    kMsgTagPresetAction,
                    "",
                    true,
                    {kMsgTagPresetActionResult},
                    R"({"operation":"unknown","status":"error","message":"Preset action payload is empty"})",
                    ""},
        MessageCase{"UnparsablePresetAction",
                    kMsgTagPresetAction,
                    "{oops",
                    true,
                    {kMsgTagPresetActionResult},
                    R"({"operation":"unknown","status":"error","message":"Failed to parse preset action JSON"})",
                    ""},
        MessageCase{"UnknownPresetActionIsUnsupported",
                    kMsgTagPresetAction,
                    R"({"operation":"noSuchAction"})",
                    true,
                    {kMsgTagPresetActionResult},
                    R"({"operation":"noSuchAction","status":"error","message":"Unsupported preset action"})",
                    ""},
        // No file dialog is attached here: saving is cancelled, not refused.
        MessageCase{"PresetActionReachesTheDocuments",
                    kMsgTagPresetAction,
                    R"({"operation":"savePatch"})",
                    true,
                    {kMsgTagPresetActionResult},
                    R"({"operation":"savePatch","status":"cancelled"})",
                    ""},
        // The page holds the listing; a changed one would follow from the idle tick.
        MessageCase{"RefreshLibraryOfAnUnchangedLibrarySendsNothingMore",
                    kMsgTagPresetAction,
                    R"({"operation":"refreshLibrary"})",
                    true,
                    {},
                    "",
                    ""},
        MessageCase{"UIPrefsAreKept", kMsgTagUIPrefs, R"({"lang":"en"})", true, {}, "", ""},
        MessageCase{"ClipboardWrite", kMsgTagClipboardWrite, "text", true, {}, "", ""},
        MessageCase{"ClipboardReadAnswersWithText",
                    kMsgTagClipboardReadRequest,
                    "",
                    true,
                    {kMsgTagClipboardReadResult},
                    "",
                    ""},
        MessageCase{"MidiLearnSetActiveSendsTheState",
                    kMsgTagMidiLearnRequest,
                    R"({"op":"setActive","active":true})",
                    true,
                    {kMsgTagMidiLearnState},
                    R"({"active":true,"selectedParamIdx":null,"assignments":{}})",
                    ""},
        MessageCase{"MidiLearnThatDoesNotParseIsIgnored", kMsgTagMidiLearnRequest, "{op", true, {}, "", ""},
        MessageCase{
            "MidiLearnWithAnUnknownOpDoesNothing", kMsgTagMidiLearnRequest, R"({"op":"SetActive"})", true, {}, "", ""},
        MessageCase{"EmptyPortSelectActsAsRefresh", kMsgTagMidiPortSelect, "", true, {kMsgTagMidiPortList}, "", ""},
        MessageCase{"PortRefresh", kMsgTagMidiPortRefresh, "", true, {kMsgTagMidiPortList}, "", ""},
        MessageCase{"KeyEvent", kMsgTagForwardKeyEvent, kKey, true, {}, "", ""},
        MessageCase{"KeyEventThatDoesNotParse", kMsgTagForwardKeyEvent, "{", true, {}, "", ""},
        MessageCase{"FtpUrlIsRefused",
                    kMsgTagOpenUrl,
                    "ftp://example.com/",
                    true,
                    {},
                    "",
                    "OnMessage[OpenUrl]: rejected non-http(s) url"},
        MessageCase{"CapitalSchemeIsRefused",
                    kMsgTagOpenUrl,
                    "HTTPS://example.com/",
                    true,
                    {},
                    "",
                    "OnMessage[OpenUrl]: rejected non-http(s) url"},
        MessageCase{"ResizeOfSevenBytesIsRefused",
                    kMsgTagResizeEditor,
                    Bytes({0, 4, 0, 0, 0, 3, 0}),
                    false,
                    {},
                    "",
                    "OnMessage[ResizeEditor]: bad payload (size=7)"},
        MessageCase{"ResizeOfTwelveBytesUsesTheFirstEight",
                    kMsgTagResizeEditor,
                    Bytes({0, 4, 0, 0, 0, 3, 0, 0, 1, 2, 3, 4}),
                    true,
                    {},
                    "",
                    ""},
        MessageCase{"ManualWithoutLanguageIsEnglish",
                    kMsgTagOpenManualPdf,
                    "",
                    true,
                    {},
                    "",
                    "OnMessage[OpenManualPdf]: manual PDF not found (Ondrel-Manual-en.pdf)"},
        MessageCase{"ManualJaPlusLettersIsJapanese",
                    kMsgTagOpenManualPdf,
                    "jax",
                    true,
                    {},
                    "",
                    "OnMessage[OpenManualPdf]: manual PDF not found (Ondrel-Manual-ja.pdf)"},
        MessageCase{"ManualOneLetterIsEnglish",
                    kMsgTagOpenManualPdf,
                    "j",
                    true,
                    {},
                    "",
                    "OnMessage[OpenManualPdf]: manual PDF not found (Ondrel-Manual-en.pdf)"},
        MessageCase{"OwnOutgoingTagFromThePageIsIgnored", kMsgTagParamRealValue, "abc", false, {}, "", ""},
        MessageCase{"ReplyTagFromThePageIsIgnored", kMsgTagPresetActionResult, "{}", false, {}, "", ""},
        MessageCase{"UnknownTag", 999, "x", false, {}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Page messages nested 200,000 deep around members that would otherwise act
// (clear the MIDI map, close a port, load a patch): each is refused as a
// whole, and the instance carries on.
TEST_F(EditorFixture, PageMessagesNestedTooDeeplyAreRefusedWhole)
{
  // 200,000 '[' followed by 200,000 ']' is 400,000 bytes of well-formed JSON nested 200,000 levels
  // deep. It is placed as the value of "x" after the members that would act, so a parser that gave
  // up late would already have seen them.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  auto& plug = Make();
  // The baseline: parameter 20 mapped to CC 5. The refused clearAll must leave it.
  plug.AssignMidiCc(20, 5);
  // Sets the knob mode to jump first, so a refused pickup message can be seen leaving it at jump.
  Send(205, R"({"knobMode":"jump"})");
  // Emptied so that Messages() afterwards holds only what the deeply nested messages produce.
  Scripts().clear();

  // Send returns true because the tag itself is handled; it is the payload as a whole that is
  // refused.
  EXPECT_TRUE(Send(218, R"({"op":"clearAll","x":)" + deep + "}"));
  EXPECT_EQ(plug.CcOfParam(20), 5);
  EXPECT_TRUE(Send(212, R"({"type":"keydown","key":"a","code":"KeyA","keyCode":65,"x":)" + deep + "}"));
  EXPECT_TRUE(Send(205, R"({"knobMode":"pickup","x":)" + deep + "}"));
  EXPECT_EQ(plug.GetKnobMode(), kKnobModeJump);
  // None of the three refused messages above answers the page.
  EXPECT_TRUE(Messages().empty());

  // The preset action is the exception: it answers with an error reply. Its operation is reported
  // as "unknown" because the payload is refused before its operation member is read.
  EXPECT_TRUE(Send(202, R"({"operation":"loadPatch","path":"builtin:init","x":)" + deep + "}"));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(Messages()[0].payload),
            nlohmann::json::parse(
                R"({"operation":"unknown","status":"error","message":"Preset action JSON nested too deeply"})"));

  Scripts().clear();
  // A message with an empty payload still gets answers after all the refused ones, which shows the
  // instance is still working.
  EXPECT_TRUE(Send(222, ""));
  EXPECT_FALSE(Messages().empty());
}

// The bank-state text is stored verbatim whatever it holds, even "not json" or empty. Only a
// top-level expandedTones that is exactly boolean true raises the minimum height to 1000. The
// number 1, a nested key, non-JSON and empty text all give 650, and an extra member does not
// matter. Each case is evaluated on its own: a true case followed by {"expandedTones":1} drops
// back to 650. The width limits never move.
TEST_F(EditorFixture, BankStateSetsTheMinimumHeightOnlyForATopLevelBooleanTrue)
{
  auto& plug = Make();
  const struct
  {
    std::string text;
    int minHeight;
    bool expanded;
  } cases[] = {{R"({"expandedTones":true})", 1000, true},        {R"({"expandedTones":1})", 650, false},
               {R"({"ui":{"expandedTones":true}})", 650, false}, {"not json", 650, false},
               {R"({"expandedTones":true,"x":1})", 1000, true},  {"", 650, false}};
  for (const auto& c : cases)
  {
    Send(kMsgTagBankState, c.text);
    EXPECT_EQ(plug.GetMinHeight(), c.minHeight) << c.text;
    EXPECT_EQ(plug.GetExpandedTones(), c.expanded) << c.text;
    EXPECT_EQ(plug.GetBankState(), c.text);
    EXPECT_EQ(plug.GetMinWidth(), 910);
    EXPECT_EQ(plug.GetMaxWidth(), 100000);
  }
}

// In the effect edition the flag is still recorded, but the size stays fixed at 900 by 200.
TEST_F(EditorFixture, EffectEditionBankStateKeepsItsFixedSize)
{
  auto& plug = Make(Edition::Effect);
  Send(kMsgTagBankState, R"({"expandedTones":true})");
  EXPECT_TRUE(plug.GetExpandedTones());
  EXPECT_EQ(plug.GetMinWidth(), 900);
  EXPECT_EQ(plug.GetMaxWidth(), 900);
  EXPECT_EQ(plug.GetMinHeight(), 200);
  EXPECT_EQ(plug.GetMaxHeight(), 200);
}

// At the plugin level an empty payload clears the kept prefs instead of being refused.
// UIPrefsFile::Save, by contrast, rejects an empty payload as malformed.
TEST_F(EditorFixture, EmptyUIPrefsForgetTheKeptText)
{
  auto& plug = Make();
  Send(kMsgTagUIPrefs, R"({"lang":"ja"})");
  EXPECT_EQ(plug.GetUIPrefs(), R"({"lang":"ja"})");
  Send(kMsgTagUIPrefs, "");
  EXPECT_EQ(plug.GetUIPrefs(), "");
}

// A learn request and the target expected after it, with -1 meaning no target.
struct LearnCase
{
  const char* name;
  std::string request;
  int targetAfter;
};

class MidiLearnTargets : public EditorFixture, public ::testing::WithParamInterface<LearnCase>
{
};

// The learn target before each request is 5.
TEST_P(MidiLearnTargets, LeaveTheTargetAsTheRequestSaysAndSendTheState)
{
  // Activates learning and selects parameter 5, so every case starts from a known target.
  auto& plug = Make();
  Send(kMsgTagMidiLearnRequest, R"({"op":"setActive","active":true})");
  Send(kMsgTagMidiLearnRequest, R"({"op":"selectTarget","paramIdx":5})");
  ASSERT_EQ(plug.GetLearnTarget(), 5);
  // Emptied so that Messages() holds only the replies to the request under test.
  Scripts().clear();
  Send(kMsgTagMidiLearnRequest, GetParam().request);
  EXPECT_EQ(plug.GetLearnTarget(), GetParam().targetAfter);
  // A request that changes an assignment also tells the page the CC Map
  // parameter's value (ParamRealValue); the state (MidiLearnState) comes last.
  ASSERT_GE(Messages().size(), 1u);
  // The learn state is always the last message. Any before it must be parameter value updates.
  EXPECT_EQ(Messages().back().tag, kMsgTagMidiLearnState);
  for (size_t k = 0; k + 1 < Messages().size(); ++k)
    EXPECT_EQ(Messages()[k].tag, kMsgTagParamRealValue);
  // No target travels as null.
  const int after = GetParam().targetAfter;
  // A target of -1 must be serialised as JSON null, not as the number -1.
  EXPECT_EQ(nlohmann::json::parse(Messages().back().payload)["selectedParamIdx"],
            after < 0 ? nlohmann::json(nullptr) : nlohmann::json(after));
}

// Parameters 17 and 66 are refused as reserved. 188 is the last accepted index and 189 is past it.
// A fractional index is refused, and any refused selection clears the target instead of keeping 5.
// An assign with a reserved parameter, CC 128 or a fractional CC clears the target as well.
// clearTarget keeps it. Deactivating, including with a non-boolean "active", clears it.
INSTANTIATE_TEST_SUITE_P(
    Requests, MidiLearnTargets,
    ::testing::Values(LearnCase{"SelectReservedUpper", R"({"op":"selectTarget","paramIdx":17})", -1},
                      LearnCase{"SelectReservedLower", R"({"op":"selectTarget","paramIdx":66})", -1},
                      LearnCase{"SelectLast", R"({"op":"selectTarget","paramIdx":188})", 188},
                      LearnCase{"SelectPastTheMap", R"({"op":"selectTarget","paramIdx":189})", -1},
                      LearnCase{"SelectFraction", R"({"op":"selectTarget","paramIdx":7.5})", -1},
                      LearnCase{"AssignReservedStillClears", R"({"op":"assign","paramIdx":17,"cc":3})", -1},
                      LearnCase{"AssignCc128StillClears", R"({"op":"assign","paramIdx":4,"cc":128})", -1},
                      LearnCase{"AssignFractionalCcStillClears", R"({"op":"assign","paramIdx":4,"cc":5.5})", -1},
                      LearnCase{"ClearTargetKeepsTheTarget", R"({"op":"clearTarget","paramIdx":4})", 5},
                      LearnCase{"Deactivate", R"({"op":"setActive","active":false})", -1},
                      LearnCase{"NonBooleanActiveDeactivates", R"({"op":"setActive","active":"yes"})", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The SAMFUI envelope names only the tag, with no data member. OnMessageFromWebView therefore
// hands the dispatcher an empty payload, which earns the same "payload is empty" error reply as an
// empty preset action.
TEST_F(EditorFixture, SamfuiWithoutDataReachesTheDispatcherWithNothing)
{
  auto& plug = Make();
  const std::string message =
      R"({"msg":"SAMFUI","msgTag":)" + std::to_string(kMsgTagPresetAction) + R"(,"ctrlTag":-1})";
  plug.OnMessageFromWebView(message.c_str());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].payload.find("Preset action payload is empty"), std::string::npos);
}

} // namespace
} // namespace odl::test
