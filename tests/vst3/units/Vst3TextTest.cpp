// Text between UTF-8 and the SDK's UTF-16 strings.

#include <gtest/gtest.h>

#include <string>

#include "platform/vst3/Vst3Text.h"
#include "tests/support/CaseName.h"

namespace
{

using namespace Steinberg;
using iplug::Char16ToUtf8;
using iplug::Utf8ToChar8;
using iplug::Utf8ToString128;

// Each text fits the 128-unit String128, so converting it to UTF-16 and back must give the same
// bytes.
class Utf8RoundTrip : public ::testing::TestWithParam<std::string>
{
};

TEST_P(Utf8RoundTrip, ComesBackUnchanged)
{
  Vst::String128 s{};
  Utf8ToString128(GetParam(), s);
  EXPECT_EQ(Char16ToUtf8(s, 128), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8RoundTrip,
                         ::testing::Values(std::string(""), std::string("Upper VCF Cutoff"),
                                           std::string("Gr\xC3\xB6\xC3\x9F"
                                                       "e \xE2\x82\xAC"),
                                           std::string("\xF0\x9F\x8E\xB9 keys")),
                         odl::test::ValueName());

TEST(Vst3Text, SupplementaryCharactersBecomeSurrogatePairs)
{
  Vst::String128 s{};
  // U+1F3B9 less 0x10000 is 0xF3B9; its top ten bits (0x3C) give 0xD800 + 0x3C = 0xD83C and its
  // low ten bits (0x3B9) give 0xDC00 + 0x3B9 = 0xDFB9.
  Utf8ToString128("\xF0\x9F\x8E\xB9", s); // U+1F3B9
  EXPECT_EQ(s[0], 0xD83C);
  EXPECT_EQ(s[1], 0xDFB9);
  EXPECT_EQ(s[2], 0);
}

TEST(Vst3Text, LongTextIsCutAndTerminated)
{
  Vst::String128 s{};
  // 300 ASCII bytes make 300 units, but only 127 fit ahead of the terminator.
  Utf8ToString128(std::string(300, 'a'), s);
  EXPECT_EQ(Char16ToUtf8(s, 128), std::string(127, 'a'));
}

TEST(Vst3Text, InvalidBytesBecomeReplacementCharacters)
{
  Vst::String128 s{};
  // 0xFF never begins a UTF-8 sequence, and 0xC3 begins a two-byte one that the text ends inside;
  // each becomes one U+FFFD.
  Utf8ToString128(std::string("a\xFF"
                              "b\xC3"),
                  s);
  EXPECT_EQ(s[0], 'a');
  EXPECT_EQ(s[1], 0xFFFD);
  EXPECT_EQ(s[2], 'b');
  EXPECT_EQ(s[3], 0xFFFD);
  EXPECT_EQ(s[4], 0);
}

TEST(Vst3Text, AnUnpairedSurrogateReadsAsReplacement)
{
  const char16 text[] = {'x', 0xD800, 'y', 0};
  // 'y' is no low surrogate, so 0xD800 stands alone and comes out as EF BF BD, U+FFFD in UTF-8.
  EXPECT_EQ(Char16ToUtf8(text), "x\xEF\xBF\xBDy");
}

TEST(Vst3Text, NarrowFieldsAreNotCutInsideACharacter)
{
  char8 field[5];
  // Only four bytes fit ahead of the terminator, which would split the three-byte euro sign, so
  // all of it is dropped.
  Utf8ToChar8("ab\xE2\x82\xAC", field, 5); // "ab€" needs 5 bytes plus the terminator
  EXPECT_STREQ(field, "ab");
}

} // namespace
