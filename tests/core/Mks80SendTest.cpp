/*
 * Tests how the plug-in sends SysEx to a simulated MKS-80 over two routes, host MIDI output and a
 * direct port. The host route drops frames of 512 bytes or more while the direct port takes any
 * size; null, empty or negative input sends nothing; and a slice is sent only if it lies inside
 * the buffer. The current sound always goes out as five messages. Two fallbacks are covered: with
 * the host ring full, the values follow one parameter at a time, and messages still queued for the
 * direct line move to the host route when the port closes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Mks80LinkHarness.h"
#include "core/ParamIndex.h"

using odl::test::LogCapture;
using odl::test::Mks80Link;
using Route = odl::test::Mks80Link::Route;

namespace
{
// Fills the frame with 0x11 between the F0 and F7 ends, so only the size varies between cases.
std::vector<uint8_t> Frame(int size)
{
  std::vector<uint8_t> m(static_cast<size_t>(size), 0x11);
  m.front() = 0xF0;
  m.back() = 0xF7;
  return m;
}

struct SizeCase
{
  const char* what;
  int size;
  bool directOutputOpen;
  bool reachesDevice;
  bool logged;
};

class Mks80SendSizeTest : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(Mks80SendSizeTest, TheHostRouteTakesLessThan512BytesTheDirectPortAnySize)
{
  const SizeCase& c = GetParam();
  LogCapture log;
  // directOutputOpen selects the route: true means the direct port, false means host MIDI.
  Mks80Link link(0, c.directOutputOpen ? Route::kDirect : Route::kHost);
  const auto frame = Frame(c.size);
  link.plug->SendMks80Sysex(frame.data(), c.size);
  link.Tick();
  const auto sent = link.TakeSentToDevice();
  if (c.reachesDevice)
  {
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], frame);
  }
  else
  {
    EXPECT_TRUE(sent.empty());
  }
  // Only the host route's drop writes this log line, and the line includes the byte count, so
  // every other case expects zero matches.
  EXPECT_EQ(
      log.Lines("SendMks80Sysex: host fallback dropped oversized frame (" + std::to_string(c.size) + " bytes)").size(),
      c.logged ? 1u : 0u);
}

// 511 bytes still passes on the host route and 512 is the first size dropped, while the direct
// port passes both 511 and 600.
INSTANTIATE_TEST_SUITE_P(Sizes, Mks80SendSizeTest,
                         ::testing::Values(SizeCase{"Host511", 511, false, true, false},
                                           SizeCase{"Host512", 512, false, false, true},
                                           SizeCase{"Host600", 600, false, false, true},
                                           SizeCase{"Direct600", 600, true, true, false},
                                           SizeCase{"Direct511", 511, true, true, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Mks80Send, NothingIsSentForNoBytes)
{
  Mks80Link link;
  const auto frame = Frame(10);
  // A null pointer, a zero length and a negative length are each ignored without sending anything.
  link.plug->SendMks80Sysex(nullptr, 10);
  link.plug->SendMks80Sysex(frame.data(), 0);
  link.plug->SendMks80Sysex(frame.data(), -4);
  link.Tick();
  EXPECT_TRUE(link.TakeSentToDevice().empty());
}

struct SliceCase
{
  const char* what;
  uint64_t offset;
  uint64_t length;
  int sentBytes; // 0: nothing
};

class Mks80SliceTest : public ::testing::TestWithParam<SliceCase>
{
};

TEST_P(Mks80SliceTest, SendsOnlyASliceThatLiesInsideTheBytes)
{
  const SliceCase& c = GetParam();
  Mks80Link link;
  std::vector<uint8_t> bytes(20);
  for (size_t k = 0; k < bytes.size(); ++k)
    bytes[k] = static_cast<uint8_t>(k);
  // Because bytes[k] equals k, the first byte of a sent slice equals its offset, which the final
  // check relies on.
  link.plug->SendMks80SysexSlice(bytes, c.offset, c.length);
  link.Tick();
  const auto sent = link.TakeSentToDevice();
  if (c.sentBytes == 0)
  {
    EXPECT_TRUE(sent.empty());
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(static_cast<int>(sent[0].size()), c.sentBytes);
  EXPECT_EQ(sent[0].front(), c.offset);
}

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// A slice is sent only if its length is positive and offset plus length is at most 20. Tail (19 +
// 1) is the last valid case and PastTheEnd (15 + 6 = 21) is refused. The two wrap cases have sums
// that overflow 64 bits (2 + max gives 1), and they must still send nothing.
INSTANTIATE_TEST_SUITE_P(Bounds, Mks80SliceTest,
                         ::testing::Values(SliceCase{"Whole", 0, 20, 20}, SliceCase{"Middle", 5, 6, 6},
                                           SliceCase{"Tail", 19, 1, 1}, SliceCase{"Empty", 3, 0, 0},
                                           SliceCase{"PastTheEnd", 15, 6, 0}, SliceCase{"StartsAtTheEnd", 20, 1, 0},
                                           SliceCase{"StartsPastTheEnd", 21, 0, 0},
                                           SliceCase{"LengthThatWrapsAround", 2, kMax, 0},
                                           SliceCase{"OffsetThatWrapsAround", kMax, 2, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Mks80Send, TheWholeSoundIsFiveMessagesOnUnitZero)
{
  Mks80Link link(0, Route::kDirect);
  EXPECT_EQ(link.plug->SendCurrentSoundToMks80(), 5);
  for (int t = 0; t < 10; ++t)
    link.Tick();
  const auto sent = link.TakeSentToDevice();
  ASSERT_EQ(sent.size(), 5u);
  // The five messages have lengths 10, 23, 23, 56 and 56. Each carries 0 in its fourth byte, and
  // the seventh byte of messages two to five alternates 1, 2, 1, 2.
  const std::vector<size_t> sizes = {10, 23, 23, 56, 56};
  for (size_t k = 0; k < 5; ++k)
  {
    EXPECT_EQ(sent[k].size(), sizes[k]) << k;
    EXPECT_EQ(sent[k][3], 0) << k;
  }
  EXPECT_EQ(sent[1][6], 1);
  EXPECT_EQ(sent[2][6], 2);
  EXPECT_EQ(sent[3][6], 1);
  EXPECT_EQ(sent[4][6], 2);
  EXPECT_EQ(link.port->pacingViolations, 0);
}

// The host's ring full (the host took no blocks while much was sent): the
// whole sound cannot be queued, so the device is not taken to hold it; its
// values follow one IPR at a time once the host takes blocks again.
TEST(Mks80Send, AWholeSoundTheHostRouteCouldNotTakeFollowsParameterByParameter)
{
  Mks80Link link;
  const int upperCutoff = odl::kUpperTone + odl::kToneVcfCutoff;
  const int lowerCutoff = odl::kLowerTone + odl::kToneVcfCutoff;
  link.plug->SetParamFromDocument(upperCutoff, 0.75);
  link.plug->SetParamFromDocument(lowerCutoff, 0.25);
  // Pushes 500-byte frames until the ring refuses one, then 6-byte frames to use up the space that
  // remains.
  for (const int size : {500, 6})
  {
    const auto frame = Frame(size);
    while (link.plug->HostSysExOut.Push(frame.data(), size))
    {
    }
  }
  // The send still reports five messages. After the ticks, the device holds the cutoffs set from
  // normalized 0.75 and 0.25 as 75 and 25.
  EXPECT_EQ(link.plug->SendCurrentSoundToMks80(), 5);
  for (int t = 0; t < 100; ++t)
    link.Tick();
  EXPECT_EQ(link.device.Tone(1, 24), 75); // "VCF Cutoff"
  EXPECT_EQ(link.device.Tone(2, 24), 25);
}

TEST(Mks80Send, MessagesWaitingForTheLineTakeTheHostRouteWhenThePortCloses)
{
  Mks80Link link(0, Route::kDirect);
  EXPECT_EQ(link.plug->SendCurrentSoundToMks80(), 5);
  // Straight after the send, messages are still queued in the direct pacer. Closing the port and
  // switching the link's route makes the next tick hand them to the host, so the direct and host
  // counts add up to 5 and the pacer is empty.
  EXPECT_GT(link.plug->GetDirectSendPacer().PendingMessages(), 0u);
  const size_t direct = link.port->sent.size();
  link.port->outputOpen = false;
  link.route = Route::kHost;
  link.Tick();
  EXPECT_EQ(link.port->sent.size(), direct);
  EXPECT_EQ(link.hostOut.size() + direct, 5u);
  EXPECT_EQ(link.plug->GetDirectSendPacer().PendingMessages(), 0u);
}

} // namespace
