// What the page posts is checked before it reaches the plug-in: one table of
// page messages against the calls they cause (or none).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/IPlugParameter.h"
#include "platform/WebViewEditorDelegate.h"
#include "support/RecordingWebViewBackend.h"
#include "tests/support/CaseName.h"

namespace
{

// Records every call the page's messages lead to, as text.
class RecordingDelegate : public iplug::WebViewEditorDelegate
{
public:
  // The delegate is built with 10; the table below accepts parameter indices 0 to 9 and drops 10
  // and 11.
  RecordingDelegate()
      : WebViewEditorDelegate(10)
  {
  }
  void SendParameterValueFromUI(int idx, double v) override
  {
    // Formatted to three decimals through FormatDoubleC, so the table shows values clamped into
    // 0..1: 1.5 arrives as 1.000 and -0.5 as 0.000.
    mCalls.push_back("set " + std::to_string(idx) + " " + iplug::FormatDoubleC(v, 3));
  }
  void BeginInformHostOfParamChangeFromUI(int idx) override { mCalls.push_back("begin " + std::to_string(idx)); }
  void EndInformHostOfParamChangeFromUI(int idx) override { mCalls.push_back("end " + std::to_string(idx)); }
  void SendArbitraryMsgFromUI(int tag, int ctrlTag, int size, const void* data) override
  {
    // Null data is written as (null); otherwise exactly size bytes are copied as text.
    mCalls.push_back("msg " + std::to_string(tag) + " " + std::to_string(ctrlTag) + " " + std::to_string(size) + " " +
                     (data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : "(null)"));
  }
  void SendMidiMsgFromUI(const iplug::IMidiMsg& m) override
  {
    mCalls.push_back("midi " + std::to_string(m.mStatus) + " " + std::to_string(m.mData1) + " " +
                     std::to_string(m.mData2));
  }
  std::vector<std::string> mCalls;
};

// One page message as raw text, and the single call it must cause.
struct InputCase
{
  const char* json;
  const char* call; // "" = dropped
};

class PageInput : public ::testing::TestWithParam<InputCase>
{
};

TEST_P(PageInput, LeadsToItsCallOrIsDropped)
{
  RecordingDelegate d;
  // The raw text goes in unparsed, so text that is not JSON, or not an object, is tested as well.
  d.OnMessageFromWebView(GetParam().json);
  if (std::string(GetParam().call).empty())
    EXPECT_TRUE(d.mCalls.empty()) << d.mCalls[0];
  else
  {
    // Each accepted message here must cause exactly one recorded call.
    ASSERT_EQ(d.mCalls.size(), 1u);
    EXPECT_EQ(d.mCalls[0], GetParam().call);
  }
}

// Indices and MIDI bytes must be JSON integers in range, and values must be numbers. 4294967299 is
// 2^32 + 3, which a cut to 32 bits would turn into the valid index 3, yet it is dropped. For
// SAMFUI, msgTag must be an integer, a missing ctrlTag becomes -1, and missing or empty data
// reaches the plug-in as null with size 0.
INSTANTIATE_TEST_SUITE_P(
    Messages, PageInput,
    ::testing::Values(
        InputCase{R"({"msg":"SPVFUI","paramIdx":3,"value":0.25})", "set 3 0.250"},
        InputCase{R"({"msg":"SPVFUI","paramIdx":9,"value":1.5})", "set 9 1.000"},
        InputCase{R"({"msg":"SPVFUI","paramIdx":0,"value":-0.5})", "set 0 0.000"},
        InputCase{R"({"msg":"SPVFUI","paramIdx":10,"value":0.5})", ""},
        InputCase{R"({"msg":"SPVFUI","paramIdx":-1,"value":0.5})", ""},
        InputCase{R"({"msg":"SPVFUI","paramIdx":3.5,"value":0.5})", ""},
        InputCase{R"({"msg":"SPVFUI","paramIdx":"3","value":0.5})", ""},
        InputCase{R"({"msg":"SPVFUI","paramIdx":4294967299,"value":0.5})", ""},
        InputCase{R"({"msg":"SPVFUI","paramIdx":3,"value":"0.5"})", ""},
        InputCase{R"({"msg":"SPVFUI","paramIdx":3})", ""}, InputCase{R"({"msg":"BPCFUI","paramIdx":2})", "begin 2"},
        InputCase{R"({"msg":"BPCFUI","paramIdx":2.5})", ""}, InputCase{R"({"msg":"EPCFUI","paramIdx":2})", "end 2"},
        InputCase{R"({"msg":"EPCFUI","paramIdx":11})", ""},
        InputCase{R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":100})", "midi 144 60 100"},
        InputCase{R"({"msg":"SMMFUI","statusByte":256,"dataByte1":60,"dataByte2":100})", ""},
        InputCase{R"({"msg":"SMMFUI","statusByte":144,"dataByte1":-1,"dataByte2":100})", ""},
        InputCase{R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60,"dataByte2":1.5})", ""},
        InputCase{R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60})", ""},
        InputCase{R"({"msg":"SAMFUI","msgTag":200,"ctrlTag":-1,"data":"QUJD"})", "msg 200 -1 3 ABC"},
        // Invalid Base64 passes on what was decoded before the fault.
        InputCase{R"({"msg":"SAMFUI","msgTag":200,"ctrlTag":-1,"data":"QUJ!RA=="})", "msg 200 -1 2 AB"},
        InputCase{R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1})", "msg 222 -1 0 (null)"},
        InputCase{R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})", "msg 222 -1 0 (null)"},
        InputCase{R"({"msg":"SAMFUI","msgTag":222})", "msg 222 -1 0 (null)"},
        InputCase{R"({"msg":"SAMFUI","msgTag":"222","data":""})", ""},
        InputCase{R"({"msg":"SAMFUI","data":"QUJD"})", ""}, InputCase{R"({"msg":"NOPE"})", ""},
        InputCase{R"(["SPVFUI",3,0.5])", ""}, InputCase{"not json at all", ""},
        InputCase{R"({"paramIdx":3,"value":0.5})", ""}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(c.json);
    });

// Records each script the delegate refuses to send, with its call length, tag and size.
class DroppingDelegate : public RecordingDelegate
{
public:
  void OnScriptDropped(size_t length, int tag, int size, const void* data) override
  {
    (void)data;
    mDropped.push_back({length, tag, size});
  }
  struct Drop
  {
    size_t length;
    int tag;
    int size;
  };
  std::vector<Drop> mDropped;
};

TEST(PageCalls, ATaggedMessageAnnouncesItsBase64LengthPlusOneAndTooLongCallsNeverRun)
{
  DroppingDelegate d;
  // Sets a limit of 40 characters for any script sent to the page.
  d.SetMaxJSStringLength(40);
  auto rec = odl::test::RecordingWebViewBackend::OpenIn(d, 10, 10);
  ASSERT_NE(rec, nullptr);
  d.SendArbitraryMsgFromDelegate(211, 5, "synth");
  d.SendArbitraryMsgFromDelegate(216, 0, nullptr);
  ASSERT_EQ(rec->mScripts.size(), 2u);
  // "synth" is 5 bytes, which is 8 Base64 characters, and the call announces 9.
  EXPECT_EQ(rec->mScripts[0], "SAMFD(211, 9, 'c3ludGg=')");
  // An empty payload announces 0, not 1, and carries an empty string.
  EXPECT_EQ(rec->mScripts[1], "SAMFD(216, 0, '')");
  // 30 bytes: 40 Base64 characters, far beyond the limit of 40.
  const std::string big(30, 'x');
  d.SendArbitraryMsgFromDelegate(203, 30, big.data());
  // The call that is too long never reaches the backend. The drop is reported once, with the tag
  // and byte count that were given.
  EXPECT_EQ(rec->mScripts.size(), 2u);
  ASSERT_EQ(d.mDropped.size(), 1u);
  EXPECT_EQ(d.mDropped[0].tag, 203);
  EXPECT_EQ(d.mDropped[0].size, 30);
}

// The measure by which a text is kept for the page is the call that carries
// it: the length the delegate tells is the length of the call it builds, a
// call of exactly the limit runs (reported sent), one character over it is
// dropped (reported not sent), for tags and announced lengths of any number
// of digits.
struct TaggedCallCase
{
  int tag;
  int bytes;
};

class TaggedCallLength : public ::testing::TestWithParam<TaggedCallCase>
{
};

TEST_P(TaggedCallLength, IsTheLengthOfTheCallAndDecidesWhetherItIsSent)
{
  const TaggedCallCase& c = GetParam();
  const std::string payload(static_cast<size_t>(c.bytes), 'q');
  DroppingDelegate d;
  // The limit is far above any case, so the first send goes out and its real length can be
  // measured.
  d.SetMaxJSStringLength(1 << 20);
  auto rec = odl::test::RecordingWebViewBackend::OpenIn(d, 10, 10);
  ASSERT_NE(rec, nullptr);
  ASSERT_TRUE(d.SendArbitraryMsgFromDelegate(c.tag, c.bytes, payload.data()));
  ASSERT_EQ(rec->mScripts.size(), 1u);
  const size_t length = rec->mScripts[0].size();
  // The predicted length must equal the length of the built call exactly, or the limit checks
  // below would be off by the difference.
  EXPECT_EQ(iplug::WebViewEditorDelegate::TaggedMessageScriptLength(c.tag, payload.size()), length);

  // A limit equal to the length of the call still lets it through.
  d.SetMaxJSStringLength(static_cast<int>(length));
  EXPECT_TRUE(d.TaggedMessageFits(c.tag, payload.size()));
  EXPECT_TRUE(d.SendArbitraryMsgFromDelegate(c.tag, c.bytes, payload.data()));
  EXPECT_EQ(rec->mScripts.size(), 2u);

  // With one less, the same call is refused and reported with the full call length.
  d.SetMaxJSStringLength(static_cast<int>(length) - 1);
  EXPECT_FALSE(d.TaggedMessageFits(c.tag, payload.size()));
  EXPECT_FALSE(d.SendArbitraryMsgFromDelegate(c.tag, c.bytes, payload.data()));
  EXPECT_EQ(rec->mScripts.size(), 2u);
  ASSERT_EQ(d.mDropped.size(), 1u);
  EXPECT_EQ(d.mDropped[0].length, length);
}

// Byte counts come in pairs where the announced length gains a digit. 6 and 7 bytes give 8 and 12
// Base64 characters, announcing 9 and 13; 72 and 73 announce 97 and 101; 747 and 748 announce 997
// and 1001. Tags of one, two and three characters vary the prefix of the call.
INSTANTIATE_TEST_SUITE_P(Calls, TaggedCallLength,
                         ::testing::Values(TaggedCallCase{-1, 0}, TaggedCallCase{216, 0}, TaggedCallCase{211, 5},
                                           TaggedCallCase{205, 6}, TaggedCallCase{205, 7}, TaggedCallCase{7, 72},
                                           TaggedCallCase{7, 73}, TaggedCallCase{201, 747}, TaggedCallCase{201, 748},
                                           TaggedCallCase{205, 196590}, TaggedCallCase{205, 196591}),
                         [](const auto& info)
                         { return odl::test::CaseName("Tag", info.param.tag, "Bytes", info.param.bytes); });

} // namespace
