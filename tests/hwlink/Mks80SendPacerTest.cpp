#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hwlink/Mks80SendPacer.h"

using odl::hwlink::DirectMidiPort;
using odl::hwlink::Mks80SendPacer;

namespace
{
struct RecordingPort : DirectMidiPort
{
  struct Sent
  {
    std::vector<uint8_t> bytes;
    int64_t at;
  };
  int64_t now = 0;
  bool refuse = false;
  std::vector<Sent> sent;

  bool IsInputOpen() const override { return false; }
  bool IsOutputOpen() const override { return true; }
  bool Poll(std::vector<uint8_t>& m) override
  {
    m.clear();
    return false;
  }
  bool Send(const uint8_t* data, int32_t size) override
  {
    if (refuse)
      return false;
    sent.push_back({std::vector<uint8_t>(data, data + size), now});
    return true;
  }
};

std::vector<uint8_t> Message(int size, uint8_t fill)
{
  std::vector<uint8_t> m(static_cast<size_t>(size), fill);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

// Every message is handed over whole, and only while the line (3125 bytes a
// second) has carried all but at most one idle tick (20 ms) of what the port
// was already given.
void ExpectPaced(const RecordingPort& port)
{
  int64_t lineFree = INT64_MIN;
  for (size_t k = 0; k < port.sent.size(); ++k)
  {
    const int64_t t = port.sent[k].at;
    if (lineFree > t)
    {
      EXPECT_LE(lineFree - t, 20000) << "message " << k;
    }
    lineFree = std::max(lineFree, t) + static_cast<int64_t>(port.sent[k].bytes.size()) * 1000000 / 3125;
    EXPECT_EQ(port.sent[k].bytes.front(), 0xF0);
    EXPECT_EQ(port.sent[k].bytes.back(), 0xF7);
  }
}

TEST(Mks80SendPacer, AFreeLineSendsAtOnce)
{
  RecordingPort port;
  Mks80SendPacer pacer;
  port.now = 5000;
  const auto m = Message(10, 1);
  EXPECT_EQ(pacer.Send(port, m.data(), 10, port.now), Mks80SendPacer::Result::kSent);
  ASSERT_EQ(port.sent.size(), 1u);
  EXPECT_EQ(port.sent[0].bytes, m);
  EXPECT_EQ(pacer.LineFreeAtMicros(), 5000 + 10 * 320);
}

TEST(Mks80SendPacer, ABurstLeavesAtTheLineSpeedInOrderAndWhole)
{
  RecordingPort port;
  Mks80SendPacer pacer;
  std::vector<std::vector<uint8_t>> sentIn;
  for (int k = 0; k < 40; ++k)
  {
    sentIn.push_back(Message(k % 3 == 0 ? 255 : 10, static_cast<uint8_t>(k)));
    pacer.Send(port, sentIn.back().data(), static_cast<int32_t>(sentIn.back().size()), port.now);
  }
  EXPECT_EQ(port.sent.size(), 1u);
  // A 20 ms tick until everything has gone.
  for (int tick = 0; tick < 500 && pacer.PendingMessages() > 0; ++tick)
  {
    port.now += 20000;
    pacer.Pump(port, port.now);
  }
  ASSERT_EQ(port.sent.size(), sentIn.size());
  for (size_t k = 0; k < sentIn.size(); ++k)
    EXPECT_EQ(port.sent[k].bytes, sentIn[k]) << k;
  ExpectPaced(port);
  EXPECT_EQ(pacer.PendingBytes(), 0u);
}

TEST(Mks80SendPacer, AMessageNeverOvertakesOnesThatWait)
{
  RecordingPort port;
  Mks80SendPacer pacer;
  const auto big = Message(255, 1);
  const auto a = Message(10, 2);
  const auto b = Message(10, 3);
  pacer.Send(port, big.data(), 255, 0);
  // The port holds 81.6 ms of line time: `a` waits.
  EXPECT_EQ(pacer.Send(port, a.data(), 10, 1000), Mks80SendPacer::Result::kQueued);
  EXPECT_EQ(pacer.Send(port, b.data(), 10, 2000), Mks80SendPacer::Result::kQueued);
  port.now = 65000; // the line has room for both within one tick
  EXPECT_EQ(pacer.Pump(port, port.now), 2);
  ASSERT_EQ(port.sent.size(), 3u);
  EXPECT_EQ(port.sent[1].bytes, a);
  EXPECT_EQ(port.sent[2].bytes, b);
  ExpectPaced(port);
}

// A message that must not wait (the newest value of a parameter, which its
// sender builds again later) goes only when nothing waits ahead of it and the
// line has room; otherwise nothing is taken.
TEST(Mks80SendPacer, AMessageThatMustNotWaitGoesOnlyBehindNothingAndWithRoom)
{
  RecordingPort port;
  Mks80SendPacer pacer;
  const auto big = Message(255, 1);
  const auto a = Message(10, 2);
  const auto ipr = Message(10, 3);
  pacer.Send(port, big.data(), 255, 0);
  // 81.6 ms of line time: no room.
  EXPECT_EQ(pacer.SendIfLineFree(port, ipr.data(), 10, 1000), Mks80SendPacer::Result::kBusy);
  EXPECT_EQ(pacer.Send(port, a.data(), 10, 1000), Mks80SendPacer::Result::kQueued);
  // Room again, but `a` waits: it goes first, then there is room for the IPR.
  port.now = 65000;
  EXPECT_EQ(pacer.SendIfLineFree(port, ipr.data(), 10, port.now), Mks80SendPacer::Result::kSent);
  ASSERT_EQ(port.sent.size(), 3u);
  EXPECT_EQ(port.sent[1].bytes, a);
  EXPECT_EQ(port.sent[2].bytes, ipr);
  // From a free line: up to one tick ahead (a message may start while the
  // line is at most 20 ms ahead: seven of 3.2 ms), and never into the backlog.
  port.now = pacer.LineFreeAtMicros();
  int sent = 0;
  while (pacer.SendIfLineFree(port, ipr.data(), 10, port.now) == Mks80SendPacer::Result::kSent)
    ++sent;
  EXPECT_EQ(pacer.PendingMessages(), 0u);
  EXPECT_EQ(sent, 7);
  ExpectPaced(port);
  port.refuse = true;
  port.now += 100000;
  EXPECT_EQ(pacer.SendIfLineFree(port, ipr.data(), 10, port.now), Mks80SendPacer::Result::kFailed);
}

TEST(Mks80SendPacer, ALongBurstTakesAboutItsLineTime)
{
  RecordingPort port;
  Mks80SendPacer pacer;
  const auto m = Message(10, 1);
  for (int k = 0; k < 300; ++k) // 3000 bytes: 0.96 s of line time
    pacer.Send(port, m.data(), 10, 0);
  int ticks = 0;
  while (pacer.PendingMessages() > 0 && ticks < 1000)
  {
    port.now += 20000;
    pacer.Pump(port, port.now);
    ++ticks;
  }
  EXPECT_EQ(port.sent.size(), 300u);
  ExpectPaced(port);
  EXPECT_LE(ticks, 48); // 0.96 s in 20 ms ticks
  EXPECT_GE(ticks, 47);
}

TEST(Mks80SendPacer, DropsWholeMessagesWhenTheBacklogIsFull)
{
  RecordingPort port;
  Mks80SendPacer pacer(600);
  const auto m = Message(255, 1);
  EXPECT_EQ(pacer.Send(port, m.data(), 255, 0), Mks80SendPacer::Result::kSent);
  EXPECT_EQ(pacer.Send(port, m.data(), 255, 0), Mks80SendPacer::Result::kQueued);
  EXPECT_EQ(pacer.Send(port, m.data(), 255, 0), Mks80SendPacer::Result::kQueued);
  EXPECT_EQ(pacer.Send(port, m.data(), 255, 0), Mks80SendPacer::Result::kDropped);
  EXPECT_EQ(pacer.PendingBytes(), 510u);
}

TEST(Mks80SendPacer, ARefusedMessageDoesNotHoldTheLine)
{
  RecordingPort port;
  Mks80SendPacer pacer;
  const auto m = Message(100, 1);
  port.refuse = true;
  EXPECT_EQ(pacer.Send(port, m.data(), 100, 0), Mks80SendPacer::Result::kFailed);
  port.refuse = false;
  EXPECT_EQ(pacer.Send(port, m.data(), 100, 0), Mks80SendPacer::Result::kSent);
  EXPECT_EQ(pacer.Send(port, nullptr, 100, 0), Mks80SendPacer::Result::kFailed);
}

} // namespace
