/*
 * Exercises AtomicIndexSet: Mark sets an index, and TakeAll hands each set index to a callback and
 * clears it. The tests cover marks that are out of range or repeated, a mark made inside the
 * callback, and several producer threads feeding one consumer that drains in a loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/AtomicIndexSet.h"

using iplug::AtomicIndexSet;

namespace
{
std::vector<int> Taken(AtomicIndexSet& set)
{
  std::vector<int> out;
  set.TakeAll([&](int i) { out.push_back(i); });
  return out;
}
} // namespace

TEST(AtomicIndexSet, GivesEachMarkedIndexOnceInAscendingOrderAndIgnoresOthers)
{
  AtomicIndexSet set(130); // three words, the last one partly used
  // -1, 130 and 1000 fall outside 0..129 and are ignored. The repeated 3 and 64 come out once, and
  // 63 and 64 sit on either side of the first word boundary.
  for (int i : {129, 64, 3, 64, 0, 63, 3, -1, 130, 1000})
    set.Mark(i);
  EXPECT_EQ(Taken(set), (std::vector<int>{0, 3, 63, 64, 129}));
  EXPECT_TRUE(Taken(set).empty());
}

TEST(AtomicIndexSet, AnIndexMarkedWhileItIsTakenIsTakenAgainNextTime)
{
  AtomicIndexSet set(8);
  set.Mark(5);
  set.TakeAll([&](int i) { set.Mark(i); });
  EXPECT_EQ(Taken(set), (std::vector<int>{5}));
}

// Producers on several threads while the consumer takes: every index marked
// is taken, none is invented.
TEST(AtomicIndexSet, LosesNoMarkBetweenThreads)
{
  constexpr int kSize = 378;
  AtomicIndexSet set(kSize);
  std::atomic<int> producersLeft{3};
  std::vector<std::thread> producers;
  for (int t = 0; t < 3; ++t)
    producers.emplace_back(
        [&, t]
        {
          for (int round = 0; round < 200; ++round)
            for (int i = t; i < kSize; i += 3)
              set.Mark(i);
          producersLeft.fetch_sub(1);
        });
  std::set<int> seen;
  bool last = false;
  while (!last)
  {
    // This is read before the take, so the take in the last loop runs after every producer has
    // finished marking.
    last = producersLeft.load() == 0;
    set.TakeAll(
        [&](int i)
        {
          ASSERT_GE(i, 0);
          ASSERT_LT(i, kSize);
          seen.insert(i);
        });
  }
  for (auto& p : producers)
    p.join();
  EXPECT_EQ(seen.size(), static_cast<size_t>(kSize));
}
