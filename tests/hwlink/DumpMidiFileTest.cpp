/*
 * Checks the steps that turn received SysEx bytes into a standard MIDI file dump: the VLQ and
 * big-endian writers, the DAT frame finder, the file builder and the default file name. Dat makes
 * valid frames, and Concat and WithoutLastByte join or cut byte streams. ExpectedFile builds the
 * whole file from its parts independently of BuildDumpSmf, so the builder's output is compared
 * byte for byte rather than field by field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hwlink/DumpMidiFile.h"
#include "support/HexBytes.h"
#include "tests/support/CaseName.h"

using namespace odl::hwlink;
using odl::test::Hex;
using odl::test::ToHex;

namespace
{
// A DAT message of 248 data bytes on the unit, with a correct checksum.
std::vector<uint8_t> Dat(uint8_t unit, uint8_t seed)
{
  // Builds a frame of F0 41 42, the unit, 20, then 248 data bytes from k*5+seed kept to seven
  // bits, a checksum and F7: 255 bytes in all.
  std::vector<uint8_t> m = {0xF0, 0x41, 0x42, unit, 0x20};
  unsigned sum = 0;
  for (int k = 0; k < 248; ++k)
  {
    const uint8_t b = static_cast<uint8_t>((k * 5 + seed) & 0x7F);
    m.push_back(b);
    sum += b;
  }
  // The checksum makes the data bytes plus itself a multiple of 128; the outer % 128 gives 0
  // rather than 128 when the sum is already divisible by 128.
  m.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
  std::vector<uint8_t> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<uint8_t> WithoutLastByte(std::vector<uint8_t> bytes)
{
  bytes.pop_back();
  return bytes;
}

struct VlqCase
{
  uint32_t value;
  const char* bytes;
};

class AppendVlqTest : public ::testing::TestWithParam<VlqCase>
{
};

TEST_P(AppendVlqTest, WritesSevenBitGroupsMostSignificantFirst)
{
  std::vector<uint8_t> out = {0xAA}; // appends, keeps what was there
  AppendVlq(out, GetParam().value);
  EXPECT_EQ(ToHex(out.data() + 1, static_cast<int>(out.size()) - 1), GetParam().bytes);
  EXPECT_EQ(out[0], 0xAA);
}

// Each byte carries seven bits, and every byte but the last has its high bit set: 192 is 1 x 128 +
// 64, written 81 40, and 0xFFFFFFFF needs five bytes.
INSTANTIATE_TEST_SUITE_P(Values, AppendVlqTest,
                         ::testing::Values(VlqCase{0, "00"}, VlqCase{127, "7F"}, VlqCase{128, "81 00"},
                                           VlqCase{192, "81 40"}, VlqCase{254, "81 7E"}, VlqCase{16383, "FF 7F"},
                                           VlqCase{16384, "81 80 00"}, VlqCase{0x0FFFFFFF, "FF FF FF 7F"},
                                           VlqCase{0x10000000, "81 80 80 80 00"},
                                           VlqCase{0xFFFFFFFF, "8F FF FF FF 7F"}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Value", c.value);
                         });

TEST(AppendU32BE, WritesFourBytesMostSignificantFirst)
{
  std::vector<uint8_t> out;
  AppendU32BE(out, 0x01020304u);
  // 4179 is the track length of the sixteen-frame file tested below.
  AppendU32BE(out, 4179);
  EXPECT_EQ(ToHex(out.data(), static_cast<int>(out.size())), "01 02 03 04 00 00 10 53");
}

struct FrameCase
{
  const char* name;
  std::vector<uint8_t> bytes;
  std::vector<DatFrameRef> frames;
};

class FindDatFramesTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P(FindDatFramesTest, FindsTheCompleteDatMessagesInOrder)
{
  const auto found = FindDatFrames(GetParam().bytes);
  ASSERT_EQ(found.size(), GetParam().frames.size());
  for (size_t k = 0; k < found.size(); ++k)
  {
    EXPECT_EQ(found[k].offset, GetParam().frames[k].offset) << k;
    EXPECT_EQ(found[k].length, GetParam().frames[k].length) << k;
  }
}

// A complete message that is not a DAT: the frame finder skips it, but the file builder keeps it
// as an event.
const std::vector<uint8_t> kApr = Hex("F0 41 35 00 20 30 01 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E F7");

// Offsets follow from sizes: kApr is 23 bytes and each Dat is 255, so two DATs after it start at
// 23 and 278. Only F0 41 42 starts a frame, and the first F7 ends it.
INSTANTIATE_TEST_SUITE_P(
    Buffers, FindDatFramesTest,
    ::testing::Values(FrameCase{"Empty", {}, {}},
                      FrameCase{"AprThenTwoDats", Concat({kApr, Dat(0, 1), Dat(0, 2)}), {{23, 255}, {278, 255}}},
                      FrameCase{"EndsInsideADat", WithoutLastByte(Concat({Dat(2, 1), Dat(2, 2)})), {{0, 255}}},
                      FrameCase{"ShortestFrame", Hex("F0 41 42 F7"), {{0, 4}}},
                      FrameCase{"TooShortToBeAFrame", Hex("F0 41 F7 F0 42 F7"), {}},
                      FrameCase{"AnythingGoesInside", Hex("00 F0 41 42 0F 01 7F 7F F7 33"), {{1, 8}}},
                      FrameCase{"OtherMaker", Hex("F0 42 42 00 20 F7 F0 41 42 00 F7"), {{6, 5}}},
                      // An F0 inside a message does not restart it: the first F7 ends it.
                      FrameCase{"SecondStartInside", Hex("F0 41 42 F0 41 42 F7"), {{0, 7}}},
                      FrameCase{"NoEnd", Hex("F0 41 42 00 20 01 02"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The file's bytes as the dump file layout prescribes them, written out here
// independently of the writer.
std::vector<uint8_t> ExpectedFile(const std::vector<std::vector<uint8_t>>& messages, uint8_t unit)
{
  std::vector<uint8_t> track = Hex("00 FF 51 03 07 A1 20");
  auto add = [&](const char* delta, const std::vector<uint8_t>& msg)
  {
    const auto d = Hex(delta);
    track.insert(track.end(), d.begin(), d.end());
    track.push_back(0xF0);
    // The length counts the bytes after F0, F7 included, as a VLQ of at most two bytes, so a DAT's
    // 254 is written 81 7E.
    const size_t len = msg.size() - 1;
    if (len > 127)
      track.push_back(static_cast<uint8_t>(0x80 | (len >> 7)));
    track.push_back(static_cast<uint8_t>(len & 0x7F));
    track.insert(track.end(), msg.begin() + 1, msg.end());
  };
  // The file opens with one message on the unit before the frames and closes with another after
  // them, both built from the unit argument.
  add("00", {0xF0, 0x41, 0x40, unit, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
  for (const auto& m : messages)
    add("81 40", m);
  add("81 40", {0xF0, 0x41, 0x45, unit, 0x20, 0xF7});
  const auto end = Hex("00 FF 2F 00");
  track.insert(track.end(), end.begin(), end.end());
  std::vector<uint8_t> file = Hex("4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 4D 54 72 6B");
  // The track length is written big-endian, so 4179 becomes 00 00 10 53.
  for (int shift = 24; shift >= 0; shift -= 8)
    file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

TEST(BuildDumpSmf, SixteenFramesMakeTheFullFileOf4201Bytes)
{
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < 16; ++k)
    frames.push_back(Dat(5, static_cast<uint8_t>(k)));
  const auto file = BuildDumpSmf(Concat(frames), 16);
  // 4201 is 22 header bytes plus a 4179-byte track: 7 at the start, 15 for the opening message, 16
  // x 259 for the DATs (2 delta, F0, 2 length, 254), 9 for the closing message and 4 at the end.
  ASSERT_EQ(file.size(), 4201u);
  EXPECT_EQ(file, ExpectedFile(frames, 5)); // WSF and EOF on the first frame's unit
}

TEST(BuildDumpSmf, EveryCompleteMessageBecomesAnEventAndTheUnitComesFromTheFirstDat)
{
  const auto eof = Hex("F0 41 45 09 20 F7");
  // The stray bytes between messages are dropped, and the three complete messages become events in
  // their order.
  const auto bytes = Concat({Hex("11 22"), kApr, Hex("33"), Dat(0x1A, 3), eof, Hex("F0 41 42 02")});
  // The unit byte 0x1A is masked to 0x0A; the message cut off at the end is left out.
  EXPECT_EQ(BuildDumpSmf(bytes, 1), ExpectedFile({kApr, Dat(0x1A, 3), eof}, 0x0A));
}

TEST(BuildDumpSmf, WithoutADatTheUnitIsZero)
{
  EXPECT_EQ(BuildDumpSmf(kApr, 1), ExpectedFile({kApr}, 0));
}

TEST(BuildDumpSmf, NothingToWriteGivesNoFile)
{
  // The result is empty when there is no complete message to write, or when the second argument is
  // zero or below.
  EXPECT_TRUE(BuildDumpSmf({}, 1).empty());
  EXPECT_TRUE(BuildDumpSmf(Dat(0, 0), 0).empty());
  EXPECT_TRUE(BuildDumpSmf(Dat(0, 0), -1).empty());
  EXPECT_TRUE(BuildDumpSmf(Hex("F0 41 42 00 20 01"), 1).empty());
  EXPECT_TRUE(BuildDumpSmf(Hex("00 01 02 F7"), 1).empty());
}

TEST(DefaultDumpFileName, IsThePrefixAndTheLocalDateAndTime)
{
  // "MKS-80-Backup-" YYYYMMDD "-" HHMMSS
  const std::string name = DefaultDumpFileName();
  const std::string prefix = "MKS-80-Backup-";
  // The stamp is fifteen characters: eight digits of date, a dash at index 8, then six digits of
  // time.
  ASSERT_EQ(name.size(), prefix.size() + 15) << name;
  EXPECT_EQ(name.substr(0, prefix.size()), prefix);
  const std::string stamp = name.substr(prefix.size());
  for (size_t k = 0; k < stamp.size(); ++k)
    EXPECT_TRUE(k == 8 ? stamp[k] == '-' : (stamp[k] >= '0' && stamp[k] <= '9')) << name;
  const int month = std::stoi(stamp.substr(4, 2));
  const int hour = std::stoi(stamp.substr(9, 2));
  EXPECT_TRUE(month >= 1 && month <= 12 && hour <= 23) << name;
}

} // namespace
