// The queue in front of the editor helper's socket: what is written, in which
// order, when the page is not ready or the socket is full, and what is kept,
// replaced, refused or dropped. Frames here are short texts ending in "|", so
// the written stream reads as a list.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/HelperOutbox.h"

namespace
{

using iplug::HelperOutbox;

// One action in a scripted outbox case; the helper functions below fill in the fields that each
// kind uses.
struct Step
{
  enum Kind
  {
    Command,
    Script,
    Ready,
    NotReady,
    Flush
  } kind;
  std::string frame;
  // Non-zero only for values: pushes with the same key replace one another, so only the newest is
  // written.
  uint64_t key = 0;
  // Set on ordered scripts; the ids of those discarded when the page goes not ready are reported
  // through SetPageReady.
  uint64_t resultId = 0;
  // Flush: bytes the socket takes (-1: as many as come; -2: the peer is gone).
  long capacity = -1;
  bool accepted = true; // Command and Script: what the push answers
};

Step Cmd(std::string f, bool accepted = true)
{
  return {Step::Command, std::move(f), 0, 0, -1, accepted};
}
// Key 0 makes a script ordered: it keeps its place and needs a ready page, or the push is refused.
Step Ordered(std::string f, uint64_t id = 0, bool accepted = true)
{
  return {Step::Script, std::move(f), 0, id, -1, accepted};
}
Step Value(uint64_t key, std::string f)
{
  return {Step::Script, std::move(f), key, 0, -1, true};
}
Step Ready()
{
  return {Step::Ready, "", 0, 0, -1, true};
}
Step NotReady()
{
  return {Step::NotReady, "", 0, 0, -1, true};
}
Step FlushUpTo(long capacity)
{
  return {Step::Flush, "", 0, 0, capacity, true};
}
Step FlushAll()
{
  return FlushUpTo(-1);
}

struct OutboxCase
{
  const char* name;
  std::vector<Step> steps;
  std::string written;
  std::vector<uint64_t> dropped; // result ids reported by going not ready
};

class HelperOutboxTest : public ::testing::TestWithParam<OutboxCase>
{
};

// Runs the steps in order on one outbox, collecting every byte the write callback accepts and
// every result id reported as dropped.
TEST_P(HelperOutboxTest, WritesWhatItShouldInOrder)
{
  const OutboxCase& c = GetParam();
  HelperOutbox box;
  std::string written;
  std::vector<uint64_t> dropped;
  for (const Step& step : c.steps)
  {
    switch (step.kind)
    {
    case Step::Command:
      EXPECT_EQ(box.PushCommand(step.frame), step.accepted) << step.frame;
      break;
    case Step::Script:
      EXPECT_EQ(box.PushScript(step.frame, step.key, step.resultId), step.accepted) << step.frame;
      break;
    case Step::Ready:
      box.SetPageReady(true);
      break;
    case Step::NotReady:
      box.SetPageReady(false, &dropped);
      break;
    case Step::Flush:
    {
      // Copied for each flush step, so each Flush gets its own capacity. A capacity of 0 makes
      // every write return 0, as a full socket does.
      long room = step.capacity;
      box.Flush(
          [&](const char* data, size_t size) -> ssize_t
          {
            // -2 makes the write fail with -1; the case where the peer is gone expects nothing
            // recorded.
            if (room == -2)
              return -1;
            // A capacity smaller than the frame cuts it short, leaving the rest for a later flush
            // to finish.
            const size_t n = room < 0 ? size : std::min(size, static_cast<size_t>(room));
            written.append(data, n);
            if (room >= 0)
              room -= static_cast<long>(n);
            return static_cast<ssize_t>(n);
          });
      break;
    }
    }
  }
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(dropped, c.dropped);
}

// The three keys differ in their high or low 32 bits, so each names a separate slot for the newest
// value.
constexpr uint64_t kP5 = (1ull << 32) | 5, kP6 = (1ull << 32) | 6, kMeter0 = 2ull << 32;

// In the full-socket case, the value first queued after A is replaced by the one pushed after B,
// and it goes out after B. In the overtaking case, FlushUpTo(6) starts script-one, so the command
// waits until that frame is finished.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelperOutboxTest,
    ::testing::Values(
        OutboxCase{"CommandsGoWhileThePageIsNotReady", {Cmd("file|"), Cmd("size|"), FlushAll()}, "file|size|", {}},
        OutboxCase{"ValuesWaitForThePageAndOnlyTheNewestOfEachGoes",
                   {Value(kP5, "P5=0.1|"), Value(kMeter0, "M0=-60|"), Value(kP5, "P5=0.2|"), FlushAll(),
                    Value(kMeter0, "M0=-12|"), Value(kP6, "P6=1|"), Ready(), FlushAll()},
                   "P5=0.2|M0=-12|P6=1|",
                   {}},
        OutboxCase{"AnOrderedScriptWithoutAPageIsRefused",
                   {Ordered("early|", 0, false), Ready(), Ordered("late|"), FlushAll()},
                   "late|",
                   {}},
        OutboxCase{"AFullSocketKeepsOrderedScriptsAndCoalescesValuesBehindThem",
                   {Ready(), FlushUpTo(0), Ordered("A|"), Value(kP5, "P5=0.1|"), Ordered("B|"), Value(kP5, "P5=0.2|"),
                    FlushUpTo(0), Ordered("C|"), FlushAll()},
                   "A|B|P5=0.2|C|",
                   {}},
        OutboxCase{"CommandsOvertakeScriptsButNotAFrameBeingWritten",
                   {Ready(), Ordered("script-one|"), FlushUpTo(6), Cmd("size|"), Value(kP5, "P5=1|"), FlushAll()},
                   "script-one|size|P5=1|",
                   {}},
        OutboxCase{"AValueBeingWrittenIsFinishedAndTheNewerOneFollows",
                   {Ready(), Value(kP5, "P5=0.100000|"), FlushUpTo(4), Value(kP5, "P5=0.900000|"), FlushAll()},
                   "P5=0.100000|P5=0.900000|",
                   {}},
        OutboxCase{"ANewPageDropsTheOldPagesOrderedScriptsAndReportsTheirResults",
                   {Ready(), Ordered("a|", 7), Value(kP5, "P5=1|"), Ordered("b|"), Ordered("c|", 9), NotReady(),
                    Cmd("file|"), FlushAll(), Ready(), FlushAll()},
                   "file|P5=1|",
                   {7, 9}},
        OutboxCase{"NothingIsWrittenWhenThePeerIsGone", {Cmd("quit|"), FlushUpTo(-2)}, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelperOutbox, TheBudgetOfWhatMustNotBeLostIsKeptAndFreedAsItIsWritten)
{
  HelperOutbox box;
  box.SetPageReady(true);
  // Four scripts, each a quarter of the budget, fill it exactly.
  const std::string big(HelperOutbox::kOrderedBudgetBytes / 4, 'x');
  for (int i = 0; i < 4; ++i)
    ASSERT_TRUE(box.PushScript(big, 0, 0)) << i;
  EXPECT_FALSE(box.PushScript("one more", 0, 0));
  // Commands count against the same budget as ordered scripts.
  EXPECT_FALSE(box.PushCommand("one more"));
  // Values are never refused: each has one place only.
  EXPECT_TRUE(box.PushScript("SPVFD(5, 0.5)", (1ull << 32) | 5, 0));
  // The value pushed above adds nothing to OrderedBytes.
  EXPECT_EQ(box.OrderedBytes(), HelperOutbox::kOrderedBudgetBytes);
  // There is room for one whole script plus one byte of the next. The write then returns 0, so
  // Flush stops with Blocked.
  size_t room = big.size() + 1;
  EXPECT_EQ(box.Flush(
                [&](const char*, size_t size) -> ssize_t
                {
                  const size_t n = std::min(size, room);
                  room -= n;
                  return static_cast<ssize_t>(n);
                }),
            HelperOutbox::FlushResult::Blocked);
  // One whole script out (and the next one begun): room for another again.
  EXPECT_TRUE(box.PushCommand("size 800 600"));
  // A write that takes everything drains the rest, and the budget is back to 0.
  EXPECT_EQ(box.Flush([](const char*, size_t size) { return static_cast<ssize_t>(size); }),
            HelperOutbox::FlushResult::Empty);
  EXPECT_EQ(box.OrderedBytes(), 0u);
  EXPECT_TRUE(box.Empty());
}

} // namespace
