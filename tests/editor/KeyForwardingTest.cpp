// Keys the page did not use: the DOM code to virtual-key table, the flags of
// the event for the host, and the plug-in's handling of ForwardKeyEvent; and the
// clipboard messages (ClipboardWrite, ClipboardReadRequest and its
// ClipboardReadResult) through the web view's backend.

#include <gtest/gtest.h>

#include "EditorTestSupport.h"
#include "core/MsgTag.h"
#include "editor/KeyForwarding.h"
#include "tests/support/CaseName.h"

namespace odl::test
{
namespace
{

// One DOM code and the virtual-key number VirtualKeyFromCode must give for it; 0 stands for a code
// the function does not map.
struct CodeCase
{
  const char* code;
  int vk;
};

class VirtualKeyFromCode : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P(VirtualKeyFromCode, MapsTheDomCode)
{
  // The code is streamed after the comparison so that a failing case names the code that went
  // wrong, even the empty one.
  EXPECT_EQ(KeyForwarding::VirtualKeyFromCode(GetParam().code), GetParam().vk) << GetParam().code;
}

// The cases probe the edges of each pattern: F1, F13 and F24 map but F0, F25, a bare "F" and "F1x"
// give 0, and KeyAB, Key1, a bare "Digit", Numpad77 and the empty string give 0 as well, so a
// prefix match alone is never enough.
INSTANTIATE_TEST_SUITE_P(Cases, VirtualKeyFromCode,
                         ::testing::Values(CodeCase{"Space", 32}, CodeCase{"NumpadEnter", 13},
                                           CodeCase{"ShiftRight", 161}, CodeCase{"IntlBackslash", 226},
                                           CodeCase{"NumpadEqual", 187}, CodeCase{"NumpadClear", 12},
                                           CodeCase{"KeyA", 65}, CodeCase{"KeyZ", 90}, CodeCase{"Digit0", 48},
                                           CodeCase{"Digit9", 57}, CodeCase{"Numpad7", 103}, CodeCase{"F1", 112},
                                           CodeCase{"F13", 124}, CodeCase{"F24", 135}, CodeCase{"F25", 0},
                                           CodeCase{"F0", 0}, CodeCase{"F", 0}, CodeCase{"F1x", 0},
                                           CodeCase{"Lang1", 0}, CodeCase{"KeyAB", 0}, CodeCase{"Key1", 0},
                                           CodeCase{"Digit", 0}, CodeCase{"Numpad77", 0}, CodeCase{"", 0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(c.code);
                         });

// One keyboard event as the page reports it, and what Map must make of it; vk, extended,
// previousDown and systemKey are checked only when forwarded is true.
struct MapCase
{
  const char* name;
  const char* type;
  const char* code;
  int keyCode;
  // In the cases a repeated keydown comes back with previousDown set, and so does every keyup.
  bool repeat;
  bool forwarded;
  int vk;
  // Extended follows the DOM code, not the key code: NumpadEnter is extended and Enter is not,
  // though both carry key code 13.
  bool extended;
  bool previousDown;
  // Set in the cases only for Alt reported without a side ("AltWithoutSide") and for F10.
  bool systemKey;
};

class KeyMap : public ::testing::TestWithParam<MapCase>
{
};

TEST_P(KeyMap, GivesTheHostsKeyEvent)
{
  const auto& c = GetParam();
  // The four trailing flags are false in every case, so these cases test the mapping alone and no
  // modifier handling.
  const auto key = KeyForwarding::Map(c.type, c.code, c.keyCode, c.repeat, false, false, false, false);
  // ASSERT rather than EXPECT, so that a case whose presence is wrong stops before the optional is
  // dereferenced.
  ASSERT_EQ(key.has_value(), c.forwarded);
  if (!key)
    return;
  EXPECT_EQ(key->vk, c.vk);
  EXPECT_EQ(key->extended, c.extended);
  EXPECT_EQ(key->previousDown, c.previousDown);
  EXPECT_EQ(key->systemKey, c.systemKey);
}

// A side-specific code wins over the key code (AltLeft with 18 gives 164, MetaLeft gives 91
// whatever its key code), a zero key code falls back to the code table (Numpad7, F13), only the
// low 16 bits of the key code count (0x10041 gives 0x41), and a keypress or an unmapped code such
// as Lang1 is not forwarded at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyMap,
    ::testing::Values(
        MapCase{"CtrlZ", "keydown", "KeyZ", 90, false, true, 90, false, false, false},
        MapCase{"ArrowLeftUp", "keyup", "ArrowLeft", 37, false, true, 37, true, true, false},
        MapCase{"RepeatedDown", "keydown", "KeyA", 65, true, true, 65, false, true, false},
        MapCase{"AltLeft", "keydown", "AltLeft", 18, false, true, 164, false, false, false},
        MapCase{"AltWithoutSide", "keydown", "", 18, false, true, 18, false, false, true},
        MapCase{"F10IsASystemKey", "keydown", "F10", 121, false, true, 121, false, false, true},
        MapCase{"ControlRightIsExtended", "keydown", "ControlRight", 17, false, true, 163, true, false, false},
        MapCase{"MetaLeftWhateverItsKeyCode", "keydown", "MetaLeft", 224, false, true, 91, false, false, false},
        MapCase{"Numpad7FromTheCode", "keydown", "Numpad7", 0, false, true, 103, false, false, false},
        MapCase{"F13FromTheCode", "keydown", "F13", 0, false, true, 124, false, false, false},
        MapCase{"Lang1", "keydown", "Lang1", 0, false, false, 0, false, false, false},
        MapCase{"NumpadEnterIsExtended", "keydown", "NumpadEnter", 13, false, true, 13, true, false, false},
        MapCase{"EnterIsNot", "keydown", "Enter", 13, false, true, 13, false, false, false},
        MapCase{"NumpadDivideIsExtended", "keydown", "NumpadDivide", 111, false, true, 111, true, false, false},
        MapCase{"KeyCodeKeptTo16Bits", "keydown", "", 0x10041, false, true, 0x41, false, false, false},
        MapCase{"Keypress", "keypress", "KeyA", 65, false, false, 0, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

using KeyForwardingMessages = EditorFixture;

// Of the four messages, only the keydown and the keyup reach the backend: the keypress and the
// payload that is not JSON are dropped without a key. Each event's modifier flags arrive as the
// bitwise or of the matching HostKeyEvent values.
TEST_F(KeyForwardingMessages, AForwardedKeyReachesTheBackendWithItsModifiers)
{
  Make();
  Send(kMsgTagForwardKeyEvent,
       R"({"type":"keydown","key":"z","code":"KeyZ","keyCode":90,"ctrlKey":true,"shiftKey":true})");
  Send(kMsgTagForwardKeyEvent,
       R"({"type":"keyup","key":"ArrowLeft","code":"ArrowLeft","keyCode":37,"altKey":true,"metaKey":true})");
  Send(kMsgTagForwardKeyEvent, R"({"type":"keypress","code":"KeyZ","keyCode":90})");
  Send(kMsgTagForwardKeyEvent, "not json");
  ASSERT_EQ(mRecorder->mKeys.size(), 2u);
  const auto& down = mRecorder->mKeys[0];
  EXPECT_TRUE(down.down);
  EXPECT_EQ(down.vk, 90);
  EXPECT_EQ(down.modifiers, iplug::HostKeyEvent::kShift | iplug::HostKeyEvent::kCtrl);
  const auto& up = mRecorder->mKeys[1];
  EXPECT_FALSE(up.down);
  EXPECT_EQ(up.vk, 37);
  // ArrowLeft comes out extended, as in the KeyMap cases.
  EXPECT_TRUE(up.extended);
  EXPECT_EQ(up.modifiers, iplug::HostKeyEvent::kAlt | iplug::HostKeyEvent::kMeta);
  EXPECT_NE(Log().find("KeyFwd: host="), std::string::npos);
}

// The page's key name is outside text: a line feed in it cannot forge a log
// line.
TEST_F(KeyForwardingMessages, AKeyNameCannotForgeALogLine)
{
  Make();
  // The code field holds a line feed followed by text laid out like a log line of its own.
  Send(
      212,
      R"json({"type":"keydown","key":"a","code":"KeyA\n[00:00:00.000] OnReset: done (OS=1x, poly=8)","keyCode":65})json");
  const std::string log = Log();
  // The log writes the line feed as a backslash and an n, so the whole code stays on one line.
  EXPECT_NE(log.find("code=KeyA\\n[00:00:00.000] OnReset: done"), std::string::npos) << log;
  EXPECT_EQ(log.find("\n[00:00:00.000]"), std::string::npos) << log;
}

using ClipboardMessages = EditorFixture;

TEST_F(ClipboardMessages, CopiedTextComesBackUnchanged)
{
  Make();
  // Non-ASCII UTF-8 text with braces and quotes, so that nothing is escaped or re-encoded on the
  // way to the clipboard and back.
  const std::string text = "音色コピー {\"vcf.cutoff\":0.5}";
  Send(kMsgTagClipboardWrite, text);
  EXPECT_EQ(mRecorder->mClipboard, text);
  Send(kMsgTagClipboardReadRequest, "");
  // The read request is answered by exactly one message, a ClipboardReadResult carrying the
  // clipboard text as it stands.
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].tag, kMsgTagClipboardReadResult);
  EXPECT_EQ(messages[0].payload, text);
}

TEST_F(ClipboardMessages, AnEmptyWriteLeavesTheClipboardAlone)
{
  Make();
  mRecorder->mClipboard = "kept";
  // An empty write keeps whatever the clipboard already held.
  Send(kMsgTagClipboardWrite, "");
  EXPECT_EQ(mRecorder->mClipboard, "kept");
}

} // namespace
} // namespace odl::test
