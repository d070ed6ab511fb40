/*
 * Checks the Mks80Builders output byte for byte. The value builders read values in 0..1 through a
 * getter and context pointer. The Values helper supplies those values and records each index read,
 * so tests pin exactly which parameters a message carries. Each builder returns the bytes written,
 * or 0 when it refuses its input.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/HexBytes.h"
#include "hwlink/Mks80Builders.h"
#include "tests/support/CaseName.h"

using namespace odl::hwlink;
using odl::test::ToHex;

namespace
{
// A getter over a table of values; unlisted indices read `fallback`. It
// records every index it was asked for.
struct Values
{
  explicit Values(std::map<int32_t, double> v = {}, double f = 0.0)
      : values(std::move(v))
      , fallback(f)
  {
  }

  std::map<int32_t, double> values;
  double fallback = 0.0;
  std::set<int32_t> asked;

  // Static so it fits the plain getter type; ctx must point at a Values. Each call records its
  // index, listed or not.
  static double Get(int32_t idx, void* ctx)
  {
    auto* self = static_cast<Values*>(ctx);
    self->asked.insert(idx);
    auto it = self->values.find(idx);
    return it == self->values.end() ? self->fallback : it->second;
  }
};

// Every other index reads 0; "" means the builder wrote nothing.
std::string Ipr(int32_t idx, double value)
{
  Values v{{{idx, value}}};
  uint8_t buf[16] = {};
  const int32_t n = BuildIpr(idx, 0, Values::Get, &v, buf, sizeof(buf));
  return n == 0 ? "" : ToHex(buf, n);
}

struct IprCase
{
  int32_t idx;
  double value;
  const char* bytes; // "" when nothing is built
};

class BuildIprTest : public ::testing::TestWithParam<IprCase>
{
};

TEST_P(BuildIprTest, GivesTheDocumentedBytes)
{
  EXPECT_EQ(Ipr(GetParam().idx, GetParam().value), GetParam().bytes);
}

// Cases that give "" are indices with no single-parameter message here, plus -1 and 378.
INSTANTIATE_TEST_SUITE_P(Golden, BuildIprTest,
                         ::testing::Values(IprCase{29, 0.5, "F0 41 36 00 20 20 01 18 32 F7"},  // upper VCF Cutoff
                                           IprCase{78, 0.5, "F0 41 36 00 20 20 02 18 32 F7"},  // lower VCF Cutoff
                                           IprCase{174, 1.0, "F0 41 36 00 20 30 02 08 64 F7"}, // lower Portamento
                                           IprCase{10, 0.25, "F0 41 36 00 20 30 01 08 19 F7"}, // upper Portamento
                                           IprCase{4, 39.0 / 87.0,
                                                   "F0 41 36 00 20 30 01 01 3C F7"},         // Split Point at C4
                                           IprCase{5, 0.5, "F0 41 36 00 20 30 01 02 32 F7"}, // Balance: shared, group 1
                                           IprCase{168, 0.5, "F0 41 36 00 20 40 01 03 32 F7"}, // Patch Volume
                                           IprCase{0, 1.0, "F0 41 36 00 20 40 01 02 64 F7"},   // Master
                                           IprCase{169, 0.0, "F0 41 36 00 20 40 01 04 00 F7"}, // Stereo
                                           IprCase{51, 0.0, "F0 41 36 00 20 20 01 02 03 F7"},  // LFO Wave, first item
                                           IprCase{21, 1.0, "F0 41 36 00 20 20 01 0F 54 F7"},  // VCO1 Range, top
                                           IprCase{73, 0.5, "F0 41 36 00 20 20 02 13 3C F7"}, // lower VCO2 Range middle
                                           IprCase{180, 1.0, "F0 41 36 00 20 30 02 0D 00 F7"}, // lower AT Mode on
                                           IprCase{17, 0.5, ""},                               // Reserved
                                           IprCase{66, 0.5, ""},                               // Reserved, lower
                                           IprCase{115, 0.5, ""},                              // Oversampling
                                           IprCase{200, 0.5, ""},                              // a controller map
                                           IprCase{-1, 0.5, ""}, IprCase{378, 0.5, ""}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Param", c.idx, "Value", c.value);
                         });

TEST(BuildIpr, RefusesMissingBufferRoomOrGetter)
{
  Values v;
  uint8_t buf[10];
  // A full IPR is 10 bytes: a null buffer, 9 bytes of room or a null getter each give 0, and
  // exactly 10 succeeds.
  EXPECT_EQ(BuildIpr(29, 0, Values::Get, &v, nullptr, 10), 0);
  EXPECT_EQ(BuildIpr(29, 0, Values::Get, &v, buf, 9), 0);
  EXPECT_EQ(BuildIpr(29, 0, nullptr, &v, buf, 10), 0);
  EXPECT_EQ(BuildIpr(29, 0, Values::Get, &v, buf, 10), 10);
}

TEST(BuildIpr, KeepsOnlyTheLowNibbleOfTheUnit)
{
  Values v;
  uint8_t buf[10];
  // A unit of 0x35 arrives in byte 3 as 0x05.
  ASSERT_EQ(BuildIpr(29, 0x35, Values::Get, &v, buf, 10), 10);
  EXPECT_EQ(buf[3], 0x05);
}

TEST(BuildAprPatch, UpperGroupCarriesEachValueInDeviceOrderAndZeroAtPositionThree)
{
  // Every index the upper patch reads has its own value, so reading any other index would show the
  // fallback 0.9 as a wrong byte.
  Values v{{{3, 1.0 / 3.0},
            {4, 39.0 / 87.0},
            {5, 0.5},
            {6, 0.75},
            {7, 0.25},
            {8, 0.1},
            {9, 1.0},
            {10, 0.33},
            {11, 0.12},
            {12, 0.5},
            {13, 0.0},
            {14, 0.77},
            {15, 0.05},
            {16, 1.0}},
           0.9};
  uint8_t buf[23];
  // 23 bytes leave 15 value positions after the 7-byte header, but only 14 indices are read;
  // position three is always 0.
  ASSERT_EQ(BuildAprPatch(1, 0, Values::Get, &v, buf, sizeof(buf)), 23);
  EXPECT_EQ(ToHex(buf, 23), "F0 41 35 00 20 30 01 02 3C 32 00 03 01 0A 00 21 0C 01 02 4D 00 05 F7");
  EXPECT_EQ(v.asked, (std::set<int32_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(BuildAprPatch, LowerGroupReadsTheLowerCopiesAndTheSharedValues)
{
  Values v{{}, 0.0};
  uint8_t buf[23];
  ASSERT_EQ(BuildAprPatch(2, 0, Values::Get, &v, buf, sizeof(buf)), 23);
  EXPECT_EQ(buf[6], 0x02);
  EXPECT_EQ(buf[7 + 3], 0x00);
  // The lower group reads the same 3, 4 and 5, and 170..180 in place of 6..16.
  EXPECT_EQ(v.asked, (std::set<int32_t>{3, 4, 5, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180}));
}

TEST(BuildAprTone, AllZeroAndAllOneGiveTheDeviceCodesOfEachRow)
{
  // Codes of each device tone parameter at the bottom and the top of its
  // range, worked from the device's code lists row by row.
  const char* kAtZero = "F0 41 35 00 20 20 01 "
                        "00 00 03 00 00 00 00 02 01 00 02 00 00 01 02 24 03 01 02 00 00 03 "
                        "00 00 00 00 01 01 00 00 00 00 00 00 00 01 01 00 00 00 00 00 01 00 00 00 00 00 F7";
  const char* kAtOne = "F0 41 35 00 20 20 01 "
                       "64 64 00 64 64 64 64 00 00 64 00 64 64 00 00 54 00 00 00 64 64 00 "
                       "64 64 64 64 00 00 64 64 64 64 64 64 64 00 00 64 64 64 64 64 00 64 64 64 64 64 F7";
  uint8_t buf[56];
  Values zero{{}, 0.0};
  ASSERT_EQ(BuildAprTone(1, 0, Values::Get, &zero, buf, sizeof(buf)), 56);
  EXPECT_EQ(ToHex(buf, 56), kAtZero);
  Values one{{}, 1.0};
  ASSERT_EQ(BuildAprTone(1, 0, Values::Get, &one, buf, sizeof(buf)), 56);
  EXPECT_EQ(ToHex(buf, 56), kAtOne);
  // The upper tone's indices 18..65 without the block's first ("Reserved").
  std::set<int32_t> upper;
  for (int i = 18; i <= 65; ++i)
    upper.insert(i);
  // 48 indices for the 48 value bytes: 7 header + 48 + F7 = 56.
  EXPECT_EQ(one.asked, upper);
}

TEST(BuildAprTone, GroupTwoOnlyChangesTheGroupByte)
{
  Values v{{}, 0.5};
  uint8_t a[56], b[56];
  ASSERT_EQ(BuildAprTone(1, 0, Values::Get, &v, a, 56), 56);
  ASSERT_EQ(BuildAprTone(2, 0, Values::Get, &v, b, 56), 56);
  EXPECT_EQ(b[6], 2);
  // Restoring byte 6 and comparing everything shows no other byte depends on the group when values
  // are equal.
  b[6] = 1;
  EXPECT_EQ(ToHex(a, 56), ToHex(b, 56));
}

TEST(BuildApr, RefusesBadGroupsSmallBuffersAndMissingGetters)
{
  Values v;
  uint8_t buf[64];
  // Only groups 1 and 2 are accepted.
  for (uint8_t g : {0, 3, 0x81})
  {
    EXPECT_EQ(BuildAprPatch(g, 0, Values::Get, &v, buf, 64), 0);
    EXPECT_EQ(BuildAprTone(g, 0, Values::Get, &v, buf, 64), 0);
  }
  // One byte short of 23 and 56 is enough to refuse.
  EXPECT_EQ(BuildAprPatch(1, 0, Values::Get, &v, buf, 22), 0);
  EXPECT_EQ(BuildAprTone(1, 0, Values::Get, &v, buf, 55), 0);
  EXPECT_EQ(BuildAprPatch(1, 0, nullptr, &v, buf, 64), 0);
  EXPECT_EQ(BuildAprTone(1, 0, nullptr, &v, buf, 64), 0);
  EXPECT_EQ(BuildAprTone(1, 0, Values::Get, &v, nullptr, 64), 0);
}

TEST(BuildFixedMessages, GiveTheDocumentedBytes)
{
  uint8_t buf[16];
  ASSERT_EQ(BuildProgramNumber(0, 0, buf, 16), 10);
  EXPECT_EQ(ToHex(buf, 10), "F0 41 34 00 20 30 00 00 00 F7");
  // Only the low bits of the unit and the number reach bytes 3 and 7.
  ASSERT_EQ(BuildProgramNumber(0x13, 0x85, buf, 16), 10);
  EXPECT_EQ(ToHex(buf, 10), "F0 41 34 03 20 30 00 05 00 F7");
  // RQF and WSF differ only in the opcode byte, 0x41 against 0x40.
  ASSERT_EQ(BuildRqf(0, buf, 16), 13);
  EXPECT_EQ(ToHex(buf, 13), "F0 41 41 00 20 4D 4B 53 2D 38 30 00 F7");
  ASSERT_EQ(BuildWsf(7, buf, 16), 13);
  EXPECT_EQ(ToHex(buf, 13), "F0 41 40 07 20 4D 4B 53 2D 38 30 00 F7");
  ASSERT_EQ(BuildEof(5, buf, 16), 6);
  EXPECT_EQ(ToHex(buf, 6), "F0 41 45 05 20 F7");
  ASSERT_EQ(BuildHandshake(0x4E, 5, buf, 16), 6);
  EXPECT_EQ(ToHex(buf, 6), "F0 41 4E 05 20 F7");
}

TEST(BuildFixedMessages, WriteNothingIntoASmallBuffer)
{
  uint8_t buf[16];
  // The 0xAA fill shows a refused build writes nothing. Each size is one below its message's
  // length, and a null buffer is refused even with room.
  std::fill(std::begin(buf), std::end(buf), 0xAA);
  EXPECT_EQ(BuildProgramNumber(0, 0, buf, 9), 0);
  EXPECT_EQ(BuildRqf(0, buf, 12), 0);
  EXPECT_EQ(BuildWsf(0, buf, 12), 0);
  EXPECT_EQ(BuildEof(0, buf, 5), 0);
  EXPECT_EQ(BuildEof(0, nullptr, 6), 0);
  for (uint8_t b : buf)
    EXPECT_EQ(b, 0xAA);
}

} // namespace
