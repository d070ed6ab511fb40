/*
 * Tests that SysExByteRing keeps messages of varying size in a fixed byte buffer and returns each
 * one whole and in order. It covers the wrap at the buffer's end, a push that does not fit, a pop
 * buffer that is too small, and a producer thread pushing while the test thread pops.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/SysExByteRing.h"

using iplug::SysExByteRing;

namespace
{
std::vector<uint8_t> Message(int size, uint8_t seed)
{
  std::vector<uint8_t> m(static_cast<size_t>(size));
  for (int k = 0; k < size; ++k)
    m[static_cast<size_t>(k)] = static_cast<uint8_t>(seed + k);
  return m;
}

TEST(SysExByteRing, MessagesComeOutWholeAndInOrderAcrossTheWrap)
{
  SysExByteRing ring(100);
  uint8_t out[64];
  for (int round = 0; round < 50; ++round)
  {
    // Each round stores 30 + 17 bytes plus a header per message, so in a 100-byte ring later
    // rounds write messages across the buffer's end.
    const auto a = Message(30, static_cast<uint8_t>(round));
    const auto b = Message(17, static_cast<uint8_t>(round + 100));
    ASSERT_TRUE(ring.Push(a.data(), 30));
    ASSERT_TRUE(ring.Push(b.data(), 17));
    ASSERT_EQ(ring.PeekSize(), 30);
    ASSERT_EQ(ring.Pop(out, sizeof(out)), 30);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 30), a);
    ASSERT_EQ(ring.Pop(out, sizeof(out)), 17);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 17), b);
    // An empty ring returns 0, the same value as a pop whose buffer is too small.
    EXPECT_EQ(ring.Pop(out, sizeof(out)), 0);
  }
}

TEST(SysExByteRing, APushThatDoesNotFitFailsAndLeavesTheRestIntact)
{
  SysExByteRing ring(40);
  const auto a = Message(20, 1);
  ASSERT_TRUE(ring.Push(a.data(), 20));
  EXPECT_FALSE(ring.Push(a.data(), 20)); // 22 + 22 > 40
  // Null data and a zero size are refused, just like a message that does not fit.
  EXPECT_FALSE(ring.Push(nullptr, 5));
  EXPECT_FALSE(ring.Push(a.data(), 0));
  uint8_t small[10];
  EXPECT_EQ(ring.Pop(small, sizeof(small)), 0); // too small: it stays
  uint8_t out[32];
  // The message refused for the small buffer is still the next one out, unchanged.
  ASSERT_EQ(ring.Pop(out, sizeof(out)), 20);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 20), a);
}

TEST(SysExByteRing, AReaderOnAnotherThreadNeverSeesPartOfAMessage)
{
  SysExByteRing ring(300);
  constexpr int kCount = 20000;
  std::thread producer(
      [&]
      {
        for (int k = 0; k < kCount;)
        {
          const int size = 1 + k % 200;
          // Every byte of message k is k mod 256, and its length is 1 + k % 200, so a torn or
          // merged message shows up as a wrong length or a stray byte.
          std::vector<uint8_t> m(static_cast<size_t>(size), static_cast<uint8_t>(k));
          if (ring.Push(m.data(), size))
            ++k;
          else
            std::this_thread::yield();
        }
      });
  uint8_t out[256];
  int received = 0;
  bool intact = true;
  while (received < kCount)
  {
    const int n = ring.Pop(out, sizeof(out));
    if (n == 0)
    {
      std::this_thread::yield();
      continue;
    }
    // `intact` is only ANDed, so the loop keeps draining to kCount and the producer can finish,
    // even after a mismatch.
    intact = intact && n == 1 + received % 200;
    for (int i = 0; i < n; ++i)
      intact = intact && out[i] == static_cast<uint8_t>(received);
    ++received;
  }
  producer.join();
  EXPECT_TRUE(intact);
}

} // namespace
