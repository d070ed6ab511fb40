/*
 * Runs ParseIpr, ParseApr and ParseBulkMessage on hand-built and builder-made messages. IPR and
 * APR results hold ok, an error text, a count and entries of parameter index and 0..1 value. A
 * bulk result holds ok, opcode, unit, format, data and checksum. Malformed cases require exactly
 * one error text per fault, or none when the message is not that parser's kind. Round trips
 * through the builders check that each parsed index and value matches what was built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "support/HexBytes.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80Parsers.h"
#include "hwlink/Mks80ValueCodec.h"

using namespace odl::hwlink;
using odl::test::Hex;

namespace
{
// Gives 5 header bytes, 248 data bytes below 0x80, a checksum and F7: 255 in all. The checksum
// brings the data sum up to a multiple of 128; a sum of 1000 gives 1000 % 128 = 104, so the
// checksum is 24. checksumOffset adds to it modulo 128 to make it wrong.
std::vector<uint8_t> Dat(uint8_t format, int checksumOffset = 0)
{
  std::vector<uint8_t> m = {0xF0, 0x41, 0x42, 0x05, format};
  int sum = 0;
  for (int k = 0; k < 248; ++k)
  {
    const uint8_t b = static_cast<uint8_t>((k * 13 + 1) % 128);
    m.push_back(b);
    sum += b;
  }
  m.push_back(static_cast<uint8_t>(((128 - sum % 128) % 128 + checksumOffset) % 128));
  m.push_back(0xF7);
  return m;
}

// Which parser a malformed message is for.
enum class Parser
{
  kIpr,
  kApr,
  kBulk
};

struct MalformedCase
{
  const char* what;
  Parser parser;
  std::vector<uint8_t> bytes;
  const char* error; // nullptr: rejected silently (not this parser's kind)
};

// Takes the message by value so each case edits its own copy.
std::vector<uint8_t> With(std::vector<uint8_t> m, size_t pos, uint8_t value)
{
  m[pos] = value;
  return m;
}

// Tone level: 7 header bytes, 48 values of 0x10 and F7, 56 bytes.
std::vector<uint8_t> AprTone()
{
  std::vector<uint8_t> m = Hex("F0 41 35 00 20 20 01");
  m.resize(7 + 48, 0x10);
  m.push_back(0xF7);
  return m;
}

class MalformedMessageTest : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(MalformedMessageTest, FailsWithItsOneErrorText)
{
  const MalformedCase& c = GetParam();
  const uint8_t* data = c.bytes.data();
  const int32_t size = static_cast<int32_t>(c.bytes.size());
  const char* error = nullptr;
  bool ok = true;
  int32_t count = -1;
  switch (c.parser)
  {
  case Parser::kIpr:
  {
    const auto r = ParseIpr(data, size);
    ok = r.ok;
    error = r.error;
    count = r.count;
    break;
  }
  case Parser::kApr:
  {
    const auto r = ParseApr(data, size);
    ok = r.ok;
    error = r.error;
    count = r.count;
    break;
  }
  case Parser::kBulk:
  {
    const auto r = ParseBulkMessage(data, size);
    ok = r.ok != 0;
    error = r.error;
    // The bulk result has no count, so 0 lets the shared check below pass.
    count = 0;
    break;
  }
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(count, 0);
  // No expected text means the message was not taken as this parser's kind, so no error is set.
  if (c.error)
    EXPECT_STREQ(error, c.error);
  else
    EXPECT_EQ(error, nullptr);
}

const std::vector<uint8_t> kIpr = Hex("F0 41 36 00 20 20 01 18 32 F7");
const std::vector<uint8_t> kAck = Hex("F0 41 43 05 20 F7");
const std::vector<uint8_t> kRqf = Hex("F0 41 41 05 20 4D 4B 53 2D 38 30 00 F7");

// Short messages, foreign maker bytes and unknown opcodes are passed over silently; once a message
// is recognised each bad field has its own text. A bad number and a bad value share the data-byte
// text. Level 0x40 is valid for IPR but not for APR. Bulk texts carry no parser prefix.
INSTANTIATE_TEST_SUITE_P(
    EveryErrorText, MalformedMessageTest,
    ::testing::Values(
        MalformedCase{"IPR of 8 bytes", Parser::kIpr, Hex("F0 41 36 00 20 20 01 F7"), nullptr},
        MalformedCase{"IPR of another maker", Parser::kIpr, With(kIpr, 1, 0x42), nullptr},
        MalformedCase{"IPR unit", Parser::kIpr, With(kIpr, 3, 0x10), "IPR: unit byte has high nibble set"},
        MalformedCase{"IPR format", Parser::kIpr, With(kIpr, 4, 0x21), "IPR: format type byte is not 0x20"},
        MalformedCase{"IPR end", Parser::kIpr, With(kIpr, 9, 0x00), "IPR: missing F7 terminator"},
        MalformedCase{"IPR of 9 bytes", Parser::kIpr, Hex("F0 41 36 00 20 20 01 18 F7"),
                      "IPR: odd (param,value) payload length"},
        MalformedCase{"IPR of 11 bytes", Parser::kIpr, Hex("F0 41 36 00 20 20 01 18 32 18 F7"),
                      "IPR: odd (param,value) payload length"},
        MalformedCase{"IPR group", Parser::kIpr, With(kIpr, 6, 0x03), "IPR: unknown group byte (want 0x01/0x02)"},
        MalformedCase{"IPR data", Parser::kIpr, With(kIpr, 8, 0x80), "IPR: data byte >= 0x80"},
        MalformedCase{"IPR number", Parser::kIpr, With(kIpr, 7, 0x90), "IPR: data byte >= 0x80"},
        MalformedCase{"IPR level 0x50", Parser::kIpr, With(kIpr, 5, 0x50),
                      "IPR: unknown level byte (want 0x20/0x30/0x40)"},
        MalformedCase{"APR of 7 bytes", Parser::kApr, Hex("F0 41 35 00 20 20 F7"), nullptr},
        MalformedCase{"APR unit", Parser::kApr, With(AprTone(), 3, 0x7F), "APR: unit byte has high nibble set"},
        MalformedCase{"APR format", Parser::kApr, With(AprTone(), 4, 0x01), "APR: format type byte is not 0x20"},
        MalformedCase{"APR end", Parser::kApr, With(AprTone(), 55, 0x10), "APR: missing F7 terminator"},
        MalformedCase{"APR group", Parser::kApr, With(AprTone(), 6, 0x00), "APR: unknown group byte (want 0x01/0x02)"},
        MalformedCase{"APR level 0x40", Parser::kApr, With(AprTone(), 5, 0x40),
                      "APR: unknown level byte (want 0x20/0x30)"},
        MalformedCase{"tone APR of 55 bytes", Parser::kApr,
                      []
                      {
                        auto m = AprTone();
                        // One value fewer: 47 values in 55 bytes.
                        m.erase(m.begin() + 10);
                        return m;
                      }(),
                      "APR: value count mismatch (want 48 tone / 15 patch)"},
        MalformedCase{"23-byte APR at tone level", Parser::kApr,
                      Hex("F0 41 35 00 20 20 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 F7"),
                      "APR: value count mismatch (want 48 tone / 15 patch)"},
        MalformedCase{"APR data", Parser::kApr, With(AprTone(), 30, 0x80), "APR: data byte >= 0x80"},
        MalformedCase{"handshake of 5 bytes", Parser::kBulk, Hex("F0 41 43 05 F7"), nullptr},
        MalformedCase{"handshake without end", Parser::kBulk, Hex("F0 41 43 05 20 00"), nullptr},
        MalformedCase{"unknown opcode", Parser::kBulk, Hex("F0 41 44 05 20 F7"), nullptr},
        MalformedCase{"foreign maker", Parser::kBulk, Hex("F0 43 43 05 20 F7"), nullptr},
        MalformedCase{"handshake unit", Parser::kBulk, With(kAck, 3, 0x15), "unit byte has high nibble set"},
        MalformedCase{"DAT of 254 bytes", Parser::kBulk,
                      []
                      {
                        auto m = Dat(0x20);
                        // Removing byte 100 leaves 254 bytes, which is reported as a length error.
                        m.erase(m.begin() + 100);
                        return m;
                      }(),
                      "DAT length != 255"},
        MalformedCase{"DAT format", Parser::kBulk, Dat(0x02), "DAT format type unsupported (want 0x20)"},
        MalformedCase{"DAT data", Parser::kBulk, With(Dat(0x20), 100, 0x81), "DAT data byte >= 0x80"},
        MalformedCase{"DAT checksum byte", Parser::kBulk, With(Dat(0x20), 253, 0x80), "DAT checksum byte >= 0x80"},
        MalformedCase{"DAT checksum off by one", Parser::kBulk, Dat(0x20, 1), "DAT checksum mismatch"},
        MalformedCase{"ACK format", Parser::kBulk, With(kAck, 4, 0x01), "format type byte is not 0x20"},
        MalformedCase{"EOF of 7 bytes", Parser::kBulk, Hex("F0 41 45 05 20 00 F7"), "ACK/EOF/ERR/RJC length != 6"},
        MalformedCase{"RQF of 12 bytes", Parser::kBulk, Hex("F0 41 41 05 20 4D 4B 53 2D 38 30 F7"),
                      "WSF/RQF length != 13"},
        MalformedCase{"RQF for an MKS-81", Parser::kBulk, With(kRqf, 10, '1'), "WSF/RQF file name != 'MKS-80'"},
        MalformedCase{"WSF checksum", Parser::kBulk, With(With(kRqf, 2, 0x40), 11, 0x01),
                      "WSF/RQF checksum byte != 0x00"}),
    [](const auto& info)
    {
      std::string s;
      for (const char* p = info.param.what; *p; ++p)
        s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return s;
    });

TEST(ParseBulkMessage, RejectsTheUnitButKeepsTheOpcodeOfABadDat)
{
  // The unit 0x25 is rejected, yet opcode 0x42 is still reported and the unit stays 0.
  const auto r = ParseBulkMessage(With(Dat(0x20), 3, 0x25).data(), 255);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.opcode, 0x42);
  EXPECT_EQ(r.unit, 0);
}

TEST(ParseBulkMessage, AcceptsADatWithFormatOneAndKeepsItsBytes)
{
  // Format 0x01 is accepted where 0x02 was refused; r.data begins at byte 5, the first data byte.
  const auto m = Dat(0x01);
  const auto r = ParseBulkMessage(m.data(), 255);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.opcode, 0x42);
  EXPECT_EQ(r.unit, 5);
  EXPECT_EQ(r.format, 0x01);
  EXPECT_EQ(r.checksum, m[253]);
  EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), m.begin() + 5));
  EXPECT_EQ(r.error, nullptr);
}

TEST(ParseBulkMessage, AcceptsEveryHandshakeMessage)
{
  // Six-byte forms for 0x43, 0x45, 0x4E and 0x4F; 0x40 and 0x41 use the 13-byte form.
  for (uint8_t op : {0x43, 0x45, 0x4E, 0x4F})
  {
    const auto m = With(kAck, 2, op);
    const auto r = ParseBulkMessage(m.data(), 6);
    EXPECT_TRUE(r.ok) << int(op);
    EXPECT_EQ(r.opcode, op);
    EXPECT_EQ(r.unit, 5);
  }
  for (uint8_t op : {0x40, 0x41})
  {
    const auto m = With(kRqf, 2, op);
    const auto r = ParseBulkMessage(m.data(), 13);
    EXPECT_TRUE(r.ok) << int(op);
    EXPECT_EQ(r.opcode, op);
  }
}

TEST(ParseIpr, LevelFortyWithAnUnknownNumberIsOkWithNoChanges)
{
  // An unknown number at level 0x40 is skipped, not rejected: ok with no entries.
  const auto m = Hex("F0 41 36 00 20 40 01 07 10 F7");
  const auto r = ParseIpr(m.data(), 10);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.error, nullptr);
}

TEST(ParseIpr, DecodesEveryPairWithItsGroupAndLevel)
{
  // Lower VCF Cutoff 50, lower Portamento 100, shared Balance 25, Master 100.
  auto a = Hex("F0 41 36 00 20 20 02 18 32 F7");
  auto b = Hex("F0 41 36 00 20 30 02 08 64 02 19 F7");
  auto c = Hex("F0 41 36 00 20 40 02 02 64 F7");
  const auto ra = ParseIpr(a.data(), 10);
  const auto rb = ParseIpr(b.data(), 12);
  const auto rc = ParseIpr(c.data(), 10);
  ASSERT_TRUE(ra.ok && rb.ok && rc.ok);
  ASSERT_EQ(ra.count, 1);
  // Group 2 turns number 0x18 at level 0x20 into index 78, and value 50 becomes 0.5.
  EXPECT_EQ(ra.entries[0].paramIdx, 78);
  EXPECT_DOUBLE_EQ(ra.entries[0].value, 0.5);
  ASSERT_EQ(rb.count, 2);
  EXPECT_EQ(rb.entries[0].paramIdx, 174);
  EXPECT_DOUBLE_EQ(rb.entries[0].value, 1.0);
  // A shared parameter in a group-2 message still maps to its single index, 5.
  EXPECT_EQ(rb.entries[1].paramIdx, 5);
  EXPECT_DOUBLE_EQ(rb.entries[1].value, 0.25);
  ASSERT_EQ(rc.count, 1);
  EXPECT_EQ(rc.entries[0].paramIdx, 0);
}

TEST(ParseIpr, SeventyPairsKeepTheFirstSixtyFourEvenWithALaterBadByte)
{
  std::vector<uint8_t> m = Hex("F0 41 36 00 20 20 01");
  // Numbers cycle through 0..47 and values run 0..69, all below 0x80.
  for (int k = 0; k < 70; ++k)
  {
    m.push_back(static_cast<uint8_t>(k % 48));
    m.push_back(static_cast<uint8_t>(k));
  }
  m[7 + 2 * 66 + 1] = 0x90; // pair 66 is never examined
  m.push_back(0xF7);
  const auto r = ParseIpr(m.data(), static_cast<int32_t>(m.size()));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.error, nullptr);
  // Entries stop at 64; later pairs are skipped, not rejected.
  ASSERT_EQ(r.count, 64);
  EXPECT_EQ(r.entries[0].paramIdx, 50);  // device tone 0, "LFO Rate"
  // Pair 63 carries number 63 % 48 = 15 and value 63.
  EXPECT_EQ(r.entries[63].paramIdx, 21); // device tone 15, "VCO1 Range"
  EXPECT_DOUBLE_EQ(r.entries[63].value, 0.5);
}

TEST(ParseIpr, NeverReadsPastTheGivenSize)
{
  // The message continues in memory, but the size ends it after the group.
  const auto m = Hex("F0 41 36 00 20 20 01 18 32 F7");
  EXPECT_FALSE(ParseIpr(m.data(), 8).ok);
  EXPECT_FALSE(ParseIpr(nullptr, 10).ok);
  EXPECT_FALSE(ParseApr(m.data(), 7).ok);
  EXPECT_FALSE(ParseBulkMessage(m.data(), 5).ok);
}

// Distinct values for every index; the lower copies differ from the upper.
double Distinct(int32_t idx, void*)
{
  // Index 78 gives 78 * 37 = 2886, and 2886 % 101 = 58, so 0.58.
  return ((idx * 37) % 101) / 100.0;
}

double DistinctLowerTone(int32_t idx, void* ctx)
{
  // 49 is the distance from an upper tone index to its lower copy (29 to 78 for VCF Cutoff). So
  // the value given for an upper index is Distinct of its lower index, and a parsed lower index
  // can be checked against Distinct of itself.
  return Distinct(idx + 49, ctx);
}

struct AprCase
{
  const char* what;
  bool tone;
  uint8_t group;
};

class AprRoundTripTest : public ::testing::TestWithParam<AprCase>
{
};

TEST_P(AprRoundTripTest, ParseGivesEachIndexItsEncodedValue)
{
  const AprCase& c = GetParam();
  uint8_t buf[64];
  // Patches read the lower indices 170..180 directly, so only tones need the shifted getter.
  const int32_t n = c.tone ? BuildAprTone(c.group, 0, c.group == 2 ? DistinctLowerTone : Distinct, nullptr, buf, 64)
                           : BuildAprPatch(c.group, 0, Distinct, nullptr, buf, 64);
  ASSERT_EQ(n, c.tone ? 56 : 23);
  const auto r = ParseApr(buf, n);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.count, c.tone ? 48 : 14);
  std::map<int32_t, double> got;
  for (int k = 0; k < r.count; ++k)
    got[r.entries[static_cast<size_t>(k)].paramIdx] = r.entries[static_cast<size_t>(k)].value;
  // Duplicate indices collapse into one key, so a map smaller than the count means an index
  // appeared twice.
  ASSERT_EQ(got.size(), static_cast<size_t>(r.count)) << "an index appears twice";
  for (const auto& [idx, value] : got)
  {
    // The value comes back on the device's grid: within half its coarsest
    // step (three items) of what was sent, or for "LFO Wave", whose middle
    // item has no device code, within the step from 0.5 to 0.25 and a half.
    const double sent = Distinct(idx, nullptr);
    EXPECT_NEAR(value, sent, 0.375 + 1e-9) << "index " << idx;
    // Each index must lie in its group's range: tones 18..65 upper or 67..114 lower; patches up to
    // 5, then 6..16 upper or 170..180 lower.
    if (c.tone)
      EXPECT_TRUE(c.group == 2 ? (idx >= 67 && idx <= 114) : (idx >= 18 && idx <= 65)) << idx;
    else
      EXPECT_TRUE(idx <= 5 || (c.group == 2 ? (idx >= 170 && idx <= 180) : (idx >= 6 && idx <= 16))) << idx;
  }
}

INSTANTIATE_TEST_SUITE_P(BothGroups, AprRoundTripTest,
                         ::testing::Values(AprCase{"UpperTone", true, 1}, AprCase{"LowerTone", true, 2},
                                           AprCase{"UpperPatch", false, 1}, AprCase{"LowerPatch", false, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(AprRoundTrip, PercentValuesComeBackExactlyOnTheDeviceGrid)
{
  uint8_t buf[64];
  ASSERT_EQ(BuildAprTone(2, 0, DistinctLowerTone, nullptr, buf, 64), 56);
  const auto r = ParseApr(buf, 56);
  ASSERT_TRUE(r.ok);
  // Device tone 24 ("VCF Cutoff") is percent: lower index 78.
  EXPECT_EQ(r.entries[24].paramIdx, 78);
  // A percent value survives the round trip unchanged, so it is compared exactly, not within the
  // grid tolerance.
  EXPECT_DOUBLE_EQ(r.entries[24].value, Distinct(78, nullptr));
}

} // namespace
