/*
 * Tests the helpers that turn data into JSON and Base64 for the web page. Typed getters fall back
 * on anything but the expected type. Base64 is checked against fixed vectors, and the decoder's
 * handling of padding, blanks and foreign characters is checked too. Operation replies and
 * SendJsonToUI are covered last, where a capturing delegate keeps the last tag and payload sent.
 */
#include <gtest/gtest.h>

#include "core/JsonAccess.h"
#include "core/MsgTag.h"
#include "core/OperationReply.h"
#include "platform/WebViewEditorDelegate.h"
#include "tests/support/CaseName.h"

using namespace odl;
using nlohmann::json;

TEST(JsonGetters, AnythingButTheRightTypeGivesTheFallback)
{
  // The object holds one key per JSON kind, so each getter meets every wrong type; "empty" shows
  // an empty string is still returned as is.
  const json j = {{"obj", {{"a", 1}}}, {"str", "text"}, {"arr", {1, 2}}, {"num", 3}, {"empty", ""}, {"nul", nullptr}};
  EXPECT_EQ(JsonGetObject(j, "obj"), json({{"a", 1}}));
  for (const char* key : {"missing", "str", "arr", "nul"})
    EXPECT_EQ(JsonGetObject(j, key), json::object()) << key;
  // A lookup in a value that is not an object also gives the fallback.
  EXPECT_EQ(JsonGetObject(json::array({1}), "obj"), json::object());
  EXPECT_EQ(JsonGetString(j, "str", "d"), "text");
  EXPECT_EQ(JsonGetString(j, "empty", "d"), "");
  for (const char* key : {"missing", "num", "nul", "obj"})
    EXPECT_EQ(JsonGetString(j, key, "d"), "d") << key;
  EXPECT_EQ(JsonGetString(json(5), "str", "d"), "d");
}

struct Base64Vector
{
  std::string plain;
  std::string encoded;
};

class Base64Vectors : public ::testing::TestWithParam<Base64Vector>
{
};

// RFC 4648 section 10.
TEST_P(Base64Vectors, EncodeAndDecodeAgree)
{
  const auto& v = GetParam();
  EXPECT_EQ(Base64Encode(v.plain.data(), v.plain.size()), v.encoded);
  std::vector<uint8_t> out;
  EXPECT_TRUE(Base64Decode(v.encoded, out));
  EXPECT_EQ(std::string(out.begin(), out.end()), v.plain);
}

INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(Base64Vector{"", ""}, Base64Vector{"f", "Zg=="}, Base64Vector{"fo", "Zm8="},
                                           Base64Vector{"foo", "Zm9v"}, Base64Vector{"foob", "Zm9vYg=="},
                                           Base64Vector{"fooba", "Zm9vYmE="}, Base64Vector{"foobar", "Zm9vYmFy"}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // Each test case is named from its plain text through CaseName, so a
                           // failing vector shows its input.
                           return odl::test::CaseName(c.plain);
                         });

TEST(Base64, DecoderSkipsPaddingAndBlanksAnywhere)
{
  std::vector<uint8_t> a, b, c;
  EXPECT_TRUE(Base64Decode("Zm9vYg==", a));
  EXPECT_TRUE(Base64Decode("Zm9vYg", b));
  // Spaces, a CR LF and a stray '=' in the middle are skipped, so all three spellings decode to
  // "foob".
  EXPECT_TRUE(Base64Decode(" Zm9\r\nv=Yg ", c));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  std::vector<uint8_t> one;
  // One character holds only six bits, less than a byte, so it decodes to nothing and still
  // succeeds.
  EXPECT_TRUE(Base64Decode("Z", one));
  EXPECT_TRUE(one.empty());
}

TEST(Base64, DecoderStopsAtTheUrlSafeAlphabetKeepingWhatCameBefore)
{
  // Each text starts with a valid "Zm9v" ("foo"). A tab, unlike a space or CR LF, stops the
  // decoder, as do '-', '_' and a UTF-8 'é'.
  for (const char* text : {"Zm9v\tYmFy", "Zm9v-YmFy", "Zm9v_YmFy", "Zm9v\xC3\xA9YmFy"})
  {
    std::vector<uint8_t> out;
    EXPECT_FALSE(Base64Decode(text, out)) << text;
    EXPECT_EQ(std::string(out.begin(), out.end()), "foo") << text;
  }
}

TEST(OperationReply, HasMessageOnlyWhenNotEmptyAndSortsKeys)
{
  // With an empty message only operation and status are kept.
  EXPECT_EQ(MakeOperationReply("save", "ok", "").size(), 2u);
  json r = MakeOperationReply("load", "error", "No such file.");
  EXPECT_EQ(r.size(), 3u);
  r["fileRef"] = {{"path", "x"}};
  // The output is compact and lists its keys in sorted order, nested object included.
  EXPECT_EQ(SerializeJsonForUI(r),
            R"({"fileRef":{"path":"x"},"message":"No such file.","operation":"load","status":"error"})");
}

namespace
{
// Captures what reaches the page.
class CapturingDelegate : public iplug::WebViewEditorDelegate
{
public:
  CapturingDelegate()
      : WebViewEditorDelegate(0)
  {
  }
  bool SendArbitraryMsgFromDelegate(int msgTag, int dataSize, const void* data) override
  {
    mTag = msgTag;
    // Exactly dataSize bytes are copied, so mData is the payload without any terminator.
    mData.assign(static_cast<const char*>(data), static_cast<size_t>(dataSize));
    return true;
  }
  int mTag = 0;
  std::string mData;
};
} // namespace

TEST(SendJsonToUI, SendsCompactUtf8WithTheTagAndNeverThrowsOnBadBytes)
{
  CapturingDelegate d;
  SendJsonToUI(d, kMsgTagPresetActionResult, json{{"name", "Caf\xC3\xA9"}, {"b", 1}});
  EXPECT_EQ(d.mTag, kMsgTagPresetActionResult);
  EXPECT_EQ(d.mData, "{\"b\":1,\"name\":\"Caf\xC3\xA9\"}");
  ASSERT_NO_THROW(SendJsonToUI(d, kMsgTagPresetLibrary, json{{"path", std::string("a\xFFz")}}));
  // The invalid byte 0xFF comes out as U+FFFD (EF BF BD) instead of an exception.
  EXPECT_EQ(d.mData, "{\"path\":\"a\xEF\xBF\xBDz\"}");
}
