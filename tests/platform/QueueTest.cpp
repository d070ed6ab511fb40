/*
 * Tests two queues. IPlugQueue has a fixed capacity and a Push that fails when full; it is checked
 * alone and with a producer thread feeding the consuming test thread. IMidiQueue keeps MIDI
 * messages ordered by offset, grows or compacts when full, and Flush moves the rest into the next
 * block.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/IPlugMidiQueue.h"
#include "platform/IPlugQueue.h"

using iplug::IMidiMsg;
using iplug::IMidiQueue;
using iplug::IPlugQueue;

TEST(IPlugQueue, HoldsExactlyItsCapacityAndDropsTheNextPush)
{
  IPlugQueue<int> q(4);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(q.Push(i));
  // The fifth push fails and overwrites nothing, so a capacity of 4 holds 4 items.
  EXPECT_FALSE(q.Push(99));
  EXPECT_EQ(q.ElementsAvailable(), 4u);
  int v = -1;
  for (int i = 0; i < 4; ++i)
  {
    ASSERT_TRUE(q.Pop(v));
    EXPECT_EQ(v, i); // the dropped record never appears
  }
  EXPECT_FALSE(q.Pop(v));
}

TEST(IPlugQueue, KeepsOrderAndLosesNothingBetweenTwoThreads)
{
  constexpr int kCount = 200000;
  // A capacity of 64 against 200000 items means the producer keeps filling the queue and yielding,
  // so the head and tail wrap many times under contention.
  IPlugQueue<int> q(64);
  std::thread producer(
      [&]
      {
        for (int i = 0; i < kCount; ++i)
          while (!q.Push(i))
            std::this_thread::yield();
      });
  int expected = 0;
  while (expected < kCount)
  {
    int v;
    if (q.Pop(v))
    {
      ASSERT_EQ(v, expected);
      ++expected;
    }
  }
  producer.join();
}

namespace
{
IMidiMsg Note(int offset, int note)
{
  IMidiMsg m;
  m.MakeNoteOnMsg(note, 100, offset);
  return m;
}
} // namespace

TEST(IMidiQueue, SortsByOffsetAndKeepsArrivalOrderForEqualOffsets)
{
  IMidiQueue q(8);
  q.Add(Note(5, 1));
  q.Add(Note(2, 2));
  q.Add(Note(5, 3));
  q.Add(Note(0, 4));
  q.Add(Note(2, 5));
  // The offsets in order are 0, 2, 2, 5, 5. Among equal offsets arrival order wins, so note 2
  // comes before note 5 and note 1 before note 3.
  const int expectedNotes[] = {4, 2, 5, 1, 3};
  for (int n : expectedNotes)
  {
    ASSERT_FALSE(q.Empty());
    EXPECT_EQ(q.Peek().NoteNumber(), n);
    q.Remove();
  }
  EXPECT_TRUE(q.Empty());
}

TEST(IMidiQueue, GrowsBy512WhenFullAndLosesNothing)
{
  IMidiQueue q(512);
  // Offsets run from 1500 down to 1, so each new message is earlier than every one already queued.
  for (int i = 0; i < 1500; ++i)
    q.Add(Note(1500 - i, i % 128));
  EXPECT_EQ(q.ToDo(), 1500);
  // The queue grows from 512 to 1024 at the 513th add and to 1536 at the 1025th.
  EXPECT_EQ(q.GetSize(), 1536);
  int last = -1;
  while (!q.Empty())
  {
    EXPECT_GE(q.Peek().mOffset, last);
    last = q.Peek().mOffset;
    q.Remove();
  }
}

TEST(IMidiQueue, CompactsConsumedEntriesBeforeGrowing)
{
  IMidiQueue q(4);
  for (int i = 0; i < 4; ++i)
    q.Add(Note(i, i));
  q.Remove();
  q.Remove();
  q.Add(Note(10, 10)); // room from the consumed front, no growth
  EXPECT_EQ(q.GetSize(), 4);
  EXPECT_EQ(q.ToDo(), 3);
}

TEST(IMidiQueue, FlushDropsConsumedEntriesAndShiftsTheRestByTheBlockLength)
{
  IMidiQueue q(16);
  q.Add(Note(10, 1));
  q.Add(Note(70, 2));
  q.Add(Note(130, 3));
  q.Remove(); // consumed in this block
  q.Flush(64);
  ASSERT_EQ(q.ToDo(), 2);
  // The note at 10 was consumed and is dropped. The others move down by the block length: 70 - 64
  // = 6 and 130 - 64 = 66.
  EXPECT_EQ(q.Peek().mOffset, 6);
  q.Remove();
  EXPECT_EQ(q.Peek().mOffset, 66);
}
