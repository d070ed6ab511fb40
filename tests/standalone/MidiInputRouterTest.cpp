/*
 * Tests MidiInputRouter, which takes raw messages through OnMessage and hands them out through
 * PopShort and PopSysEx. The table shows that length alone picks the queue: 1 to 3 bytes become a
 * short message, 4 to 512 a SysEx record, and 0 or 513 bytes go nowhere. Other tests cover intake
 * after SetExiting, a full ring, and four threads feeding at once.
 */
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "standalone/MidiInputRouter.h"
#include "tests/support/CaseName.h"

using odl::app::MidiInputRouter;

// Message length, and whether PopShort and PopSysEx each return a message.
struct RouterSizeCase
{
  size_t size;
  bool isShort;
  bool isSysEx;
};

class RouterSizeTable : public testing::TestWithParam<RouterSizeCase>
{
};

TEST_P(RouterSizeTable, RoutesByLength)
{
  MidiInputRouter router;
  std::vector<uint8_t> msg(GetParam().size);
  // Builds F0, then i & 0x7F, then F7, so length 4 gives F0 01 02 F7.
  for (size_t i = 0; i < msg.size(); ++i)
    msg[i] = static_cast<uint8_t>(i == 0 ? 0xF0 : (i + 1 == msg.size() ? 0xF7 : i & 0x7F));
  // Lengths 1 to 3 are rewritten as a note-on with data 1 and 2, so length 2 is 90 01.
  if (GetParam().size > 0 && GetParam().size <= 3)
    for (size_t i = 0; i < msg.size(); ++i)
      msg[i] = static_cast<uint8_t>(i == 0 ? 0x90 : i);
  // An empty message passes nullptr with size 0.
  router.OnMessage(msg.empty() ? nullptr : msg.data(), msg.size());
  iplug::IMidiMsg shortMsg;
  odl::SysExRecord rec;
  EXPECT_EQ(router.PopShort(shortMsg), GetParam().isShort);
  const bool gotSysEx = router.PopSysEx(rec);
  EXPECT_EQ(gotSysEx, GetParam().isSysEx);
  if (GetParam().isShort)
  {
    EXPECT_EQ(shortMsg.mStatus, 0x90);
    // Bytes the message lacks read as 0, so length 1 gives data1 0 and data2 0.
    EXPECT_EQ(shortMsg.mData1, GetParam().size > 1 ? 1 : 0);
    EXPECT_EQ(shortMsg.mData2, GetParam().size > 2 ? 2 : 0);
  }
  if (gotSysEx)
  {
    ASSERT_EQ(rec.size, static_cast<int32_t>(GetParam().size));
    EXPECT_EQ(0, std::memcmp(rec.data, msg.data(), msg.size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RouterSizeTable,
                         testing::Values(RouterSizeCase{0, false, false}, RouterSizeCase{1, true, false},
                                         RouterSizeCase{3, true, false}, RouterSizeCase{4, false, true},
                                         RouterSizeCase{512, false, true}, RouterSizeCase{513, false, false}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Bytes", c.size);
                         });

TEST(MidiInputRouter, IgnoresEverythingOnceExiting)
{
  MidiInputRouter router;
  const uint8_t note[3] = {0x90, 60, 100};
  router.OnMessage(note, 3);
  // The note sent before SetExiting stays queued, so exactly one pop succeeds.
  router.SetExiting();
  EXPECT_TRUE(router.IsExiting());
  router.OnMessage(note, 3);
  iplug::IMidiMsg m;
  EXPECT_TRUE(router.PopShort(m));
  EXPECT_FALSE(router.PopShort(m));
}

TEST(MidiInputRouter, AFullRingDropsTheNewMessage)
{
  // Ten control changes are far more than this small ring holds. The values kept must run 0, 1, 2
  // and so on, which shows the newest messages were dropped rather than the oldest overwritten.
  MidiInputRouter router(4, 2);
  for (int i = 0; i < 10; ++i)
  {
    const uint8_t cc[3] = {0xB0, 7, static_cast<uint8_t>(i)};
    router.OnMessage(cc, 3);
  }
  iplug::IMidiMsg m;
  std::vector<int> got;
  while (router.PopShort(m))
    got.push_back(m.mData2);
  ASSERT_FALSE(got.empty());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_EQ(got[i], static_cast<int>(i)); // the oldest kept, in order
}

TEST(MidiInputRouter, SeveralInputThreadsAtOnceLoseNothingThatFits)
{
  MidiInputRouter router(4096, 64);
  std::vector<std::thread> inputs;
  for (int t = 0; t < 4; ++t)
    inputs.emplace_back(
        [&router, t]
        {
          for (int i = 0; i < 500; ++i)
          {
            // Each thread puts its index in the status's low bits, so mStatus & 3 tells the four
            // senders apart. All 2000 messages must fit in the router.
            const uint8_t note[3] = {static_cast<uint8_t>(0x90 | t), static_cast<uint8_t>(i & 0x7F), 1};
            router.OnMessage(note, 3);
          }
        });
  for (auto& th : inputs)
    th.join();
  iplug::IMidiMsg m;
  int per[4] = {};
  while (router.PopShort(m))
    ++per[m.mStatus & 3];
  for (int c : per)
    EXPECT_EQ(c, 500);
}
