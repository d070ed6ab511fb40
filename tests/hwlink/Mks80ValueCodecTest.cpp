/*
 * Checks value codecs that map a device's 7-bit parameter bytes to normalized values in [0, 1] and
 * back. A parameterized suite runs four properties against each CodecKind. First, every byte
 * decodes into range and survives encode-then-decode. Second, a sweep of inputs encodes to exactly
 * the listed device codes. Third, each listed code round-trips. Fourth, NaN and out-of-range
 * inputs give the end codes. A second suite pins single decoded values from the device's code
 * lists, where item i of n items is i / (n - 1).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "hwlink/Mks80ValueCodec.h"
#include "tests/support/CaseName.h"

using namespace odl::hwlink;

namespace
{
// One codec under test: its decode and encode pair, the exact set of codes encode may produce, and
// the codes expected at the two ends of the normalized range.
struct CodecKind
{
  const char* name;
  Mks80Decode decode;
  Mks80Encode encode;
  // Every byte the encoder can produce, from the device's code list.
  std::set<int> image;
  // Code expected for 0.0, for NaN and for anything below 0; for reversed lists such as
  // FourWayReversed it is the highest code (3), and for SyncMode it is 1.
  int codeOfZero;
  // Code expected for 1.0, for +infinity and for anything above 1.
  int codeOfOne;
};

// Inclusive on both ends: Range(0, 3) gives {0, 1, 2, 3}.
std::set<int> Range(int from, int to)
{
  std::set<int> s;
  for (int v = from; v <= to; ++v)
    s.insert(v);
  return s;
}

class CodecKindTest : public ::testing::TestWithParam<CodecKind>
{
};

// Equality is exact, so the value decoded from any byte, including bytes off the device list such
// as 127 for Percent, must encode to a code that decodes to the very same double.
TEST_P(CodecKindTest, EveryByteDecodesToAValueThatSurvivesEncodeAndDecode)
{
  const CodecKind& k = GetParam();
  for (int b = 0; b < 128; ++b)
  {
    const double x = k.decode(static_cast<uint8_t>(b));
    ASSERT_GE(x, 0.0) << b;
    ASSERT_LE(x, 1.0) << b;
    const uint8_t code = k.encode(x);
    EXPECT_EQ(k.decode(code), x) << "byte " << b;
  }
}

// Sweeps -0.1 to 1.1 in steps of 0.001, past both ends; the set seen must equal the image, so no
// code may be missing or extra. The step is finer than any gap between codes, e.g. 0.01 between
// Percent's 101 codes.
TEST_P(CodecKindTest, EncoderImageIsExactlyTheDeviceCodes)
{
  const CodecKind& k = GetParam();
  std::set<int> seen;
  for (int i = -100; i <= 1100; ++i)
    seen.insert(k.encode(i / 1000.0));
  EXPECT_EQ(seen, k.image);
}

// The reverse direction: each code the device uses must come back unchanged, so no code's decoded
// value may land in a neighbour's encoding range.
TEST_P(CodecKindTest, EveryDeviceCodeSurvivesDecodeAndEncode)
{
  const CodecKind& k = GetParam();
  for (int code : k.image)
    EXPECT_EQ(k.encode(k.decode(static_cast<uint8_t>(code))), code);
}

// NaN falls to the low end, like negative values and -infinity; 7.0 and +infinity clamp to the
// high end.
TEST_P(CodecKindTest, NanAndOutOfRangeValuesGiveTheEndCodes)
{
  const CodecKind& k = GetParam();
  EXPECT_EQ(k.encode(std::numeric_limits<double>::quiet_NaN()), k.codeOfZero);
  EXPECT_EQ(k.encode(-5.0), k.codeOfZero);
  EXPECT_EQ(k.encode(-std::numeric_limits<double>::infinity()), k.codeOfZero);
  EXPECT_EQ(k.encode(0.0), k.codeOfZero);
  EXPECT_EQ(k.encode(1.0), k.codeOfOne);
  EXPECT_EQ(k.encode(7.0), k.codeOfOne);
  EXPECT_EQ(k.encode(std::numeric_limits<double>::infinity()), k.codeOfOne);
}

// Each instance is named by CodecKind.name. OctaveRange's image skips the bytes between its five
// octave codes, and Vco2Range adds 0 and 100 around them, giving seven items.
INSTANTIATE_TEST_SUITE_P(
    AllKinds, CodecKindTest,
    ::testing::Values(CodecKind{"Percent", DecodePercent, EncodePercent, Range(0, 100), 0, 100},
                      CodecKind{"FourWayReversed", DecodeFourWayReversed, EncodeFourWayReversed, Range(0, 3), 3, 0},
                      CodecKind{"ThreeWayReversed", DecodeThreeWayReversed, EncodeThreeWayReversed, Range(0, 2), 2, 0},
                      CodecKind{"SwitchInverted", DecodeSwitchInverted, EncodeSwitchInverted, {0, 1}, 1, 0},
                      CodecKind{"LfoWave", DecodeLfoWave, EncodeLfoWave, Range(0, 3), 3, 0},
                      CodecKind{"SyncMode", DecodeSyncMode, EncodeSyncMode, Range(0, 2), 1, 0},
                      CodecKind{"OctaveRange", DecodeOctaveRange, EncodeOctaveRange, {36, 48, 60, 72, 84}, 36, 84},
                      CodecKind{"Vco2Range", DecodeVco2Range, EncodeVco2Range, {0, 36, 48, 60, 72, 84, 100}, 0, 100},
                      CodecKind{"KeyNumber", DecodeKeyNumber, EncodeKeyNumber, Range(21, 108), 21, 108},
                      CodecKind{"FiveStep", DecodeFiveStep, EncodeFiveStep, Range(0, 4), 0, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A fixed expectation: the byte fed to decode and the normalized value it must give, with a
// description that also names the case.
struct DecodeCase
{
  const char* what;
  Mks80Decode decode;
  int byte;
  double value;
};

class DecodeValueTest : public ::testing::TestWithParam<DecodeCase>
{
};

// EXPECT_DOUBLE_EQ allows a few ULPs of difference. Worked example: Vco2Range has seven items (0,
// 36, 48, 60, 72, 84, 100), so 36 is item 1 of 7 and gives 1/6. Byte 95 gives 5/6, the same value
// as 84, item 5.
TEST_P(DecodeValueTest, GivesTheListItemOfTheDeviceCode)
{
  const DecodeCase& c = GetParam();
  EXPECT_DOUBLE_EQ(c.decode(static_cast<uint8_t>(c.byte)), c.value) << c.what;
}

// Values from the device's code lists: item i of n items is i / (n - 1).
INSTANTIATE_TEST_SUITE_P(DeviceCodes, DecodeValueTest,
                         ::testing::Values(DecodeCase{"percent 50", DecodePercent, 50, 0.5},
                                           DecodeCase{"percent above 100 is full", DecodePercent, 127, 1.0},
                                           DecodeCase{"octave 41 is still the lowest", DecodeOctaveRange, 41, 0.0},
                                           DecodeCase{"octave 42 is the second", DecodeOctaveRange, 42, 0.25},
                                           DecodeCase{"octave 84 is the top", DecodeOctaveRange, 84, 1.0},
                                           DecodeCase{"octave below 36 is the lowest", DecodeOctaveRange, 5, 0.0},
                                           DecodeCase{"VCO-2 95 is the top octave", DecodeVco2Range, 95, 5.0 / 6.0},
                                           DecodeCase{"VCO-2 0 is low", DecodeVco2Range, 0, 0.0},
                                           DecodeCase{"VCO-2 100 is high", DecodeVco2Range, 100, 1.0},
                                           DecodeCase{"VCO-2 36 is the first octave", DecodeVco2Range, 36, 1.0 / 6.0},
                                           DecodeCase{"key 21 is the bottom", DecodeKeyNumber, 21, 0.0},
                                           DecodeCase{"key below 21 is the bottom", DecodeKeyNumber, 3, 0.0},
                                           DecodeCase{"key 108 is the top", DecodeKeyNumber, 108, 1.0},
                                           DecodeCase{"key above 108 is the top", DecodeKeyNumber, 120, 1.0},
                                           DecodeCase{"LFO wave 0 (random) is the last item", DecodeLfoWave, 0, 1.0},
                                           DecodeCase{"LFO wave 1 (square)", DecodeLfoWave, 1, 0.75},
                                           DecodeCase{"LFO wave 2 (sawtooth)", DecodeLfoWave, 2, 0.25},
                                           DecodeCase{"LFO wave 3 (sine) is the first item", DecodeLfoWave, 3, 0.0},
                                           DecodeCase{"sync 0 (off) is the last item", DecodeSyncMode, 0, 1.0},
                                           DecodeCase{"sync 1 is the first item", DecodeSyncMode, 1, 0.0},
                                           DecodeCase{"sync 2 is the middle item", DecodeSyncMode, 2, 0.5},
                                           DecodeCase{"three-way 1 is the middle", DecodeThreeWayReversed, 1, 0.5},
                                           DecodeCase{"three-way 3 reads as 2", DecodeThreeWayReversed, 3, 0.0},
                                           DecodeCase{"four-way 1", DecodeFourWayReversed, 1, 2.0 / 3.0},
                                           DecodeCase{"switch 0 is on", DecodeSwitchInverted, 0, 1.0},
                                           DecodeCase{"switch 1 is off", DecodeSwitchInverted, 1, 0.0},
                                           DecodeCase{"five step 9 is the top", DecodeFiveStep, 9, 1.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           // CaseName turns the free-text description into a name gtest accepts
                           // for the instance.
                           return odl::test::CaseName(c.what);
                         });

} // namespace
