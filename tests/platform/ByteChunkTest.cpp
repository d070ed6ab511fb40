/*
 * Checks that IByteChunk reads back what Put and PutStr appended. Each Get returns the next
 * offset, or -1 with the target left untouched when the bytes are not there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/IPlugByteChunk.h"

using iplug::IByteChunk;

TEST(IByteChunk, DoublesAndStringsReadBackAtTheirPositions)
{
  IByteChunk c;
  const double a = 0.125, b = -1e300;
  c.Put(&a);
  c.PutStr("hello");
  c.Put(&b);
  c.PutStr("");
  // Each double takes 8 bytes, and each string takes a 4-byte length followed by its bytes, so the
  // empty string costs 4.
  EXPECT_EQ(c.Size(), 8 + 4 + 5 + 8 + 4);

  double ra = 0, rb = 0;
  std::string s1, s2 = "x";
  int pos = c.Get(&ra, 0);
  pos = c.GetStr(s1, pos);
  pos = c.Get(&rb, pos);
  pos = c.GetStr(s2, pos);
  EXPECT_EQ(pos, c.Size());
  EXPECT_EQ(ra, a);
  EXPECT_EQ(rb, b);
  EXPECT_EQ(s1, "hello");
  EXPECT_EQ(s2, "");
}

TEST(IByteChunk, ReadsPastTheEndFailWithoutChangingTheTarget)
{
  IByteChunk c;
  const int32_t n = 7;
  c.Put(&n);
  double d = 3.0;
  EXPECT_EQ(c.Get(&d, 0), -1);
  EXPECT_EQ(d, 3.0);
  EXPECT_EQ(c.Get(&d, -4), -1);
  EXPECT_EQ(c.Get(&d, 1000), -1);
}

TEST(IByteChunk, StringLengthsThatLieAreRefused)
{
  // -1 and the minimum are negative, and 6 is one past the 5 bytes present.
  for (int32_t len : {-1, 6, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()})
  {
    IByteChunk c;
    c.Put(&len);
    c.PutBytes("abcde", 5);
    std::string s = "untouched";
    EXPECT_EQ(c.GetStr(s, 0), -1) << len;
    EXPECT_EQ(s, "untouched");
  }
}
