/*
 * Tests the link's receive side against the harness's simulated device. They check which input the
 * device is heard on, the per-tick caps on messages taken, the replies to handshake messages and
 * the unit those replies carry, and the cap on logged drops. Each test builds an Mks80Link, puts
 * bytes in from the device on a route (or calls DirectSysEx itself), and runs Tick so the link
 * does its timer work. It then reads what was sent back, the parameters, and the captured log
 * lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Mks80LinkHarness.h"

using odl::test::Hex;
using odl::test::LogCapture;
using odl::test::Mks80Link;
using odl::test::SimulatedMks80;
using odl::test::ToHex;
using Route = odl::test::Mks80Link::Route;

namespace
{
// Builds a DAT: header F0 41 42 unit 20, then 248 data bytes from (k*5+9)%128 (09 0E 13 ...), a
// checksum and F7, 255 bytes in all. A size below 255 erases 255-size bytes from index 6 on. For
// size 254 the 0E goes, which is why that case's log shows 09 13 18.
std::vector<uint8_t> Dat(uint8_t unit, int checksumOffset = 0, int size = 255)
{
  std::vector<uint8_t> m = {0xF0, 0x41, 0x42, unit, 0x20};
  int sum = 0;
  for (int k = 0; k < 248; ++k)
  {
    const uint8_t b = static_cast<uint8_t>((k * 5 + 9) % 128);
    m.push_back(b);
    sum += b;
  }
  // The first term makes data plus checksum a multiple of 128; the outer %128 turns a remainder of
  // 0 into 0, not 128. checksumOffset is added modulo 128, so Dat(5, 1) is wrong by exactly one.
  m.push_back(static_cast<uint8_t>(((128 - sum % 128) % 128 + checksumOffset) % 128));
  m.push_back(0xF7);
  m.erase(m.begin() + 6, m.begin() + 6 + (255 - size));
  return m;
}

// Hex strings make a failed comparison of replies readable in the test output.
std::vector<std::string> HexList(const std::vector<std::vector<uint8_t>>& msgs)
{
  std::vector<std::string> out;
  for (const auto& m : msgs)
    out.push_back(ToHex(m));
  return out;
}

// ---------------------------------------------------------------- routing

struct RoutingCase
{
  const char* what;
  bool directInputOpen;
  Route source;
  // Whether the IPR must reach the parameter.
  bool applied;
};

class ReceiveRoutingTest : public ::testing::TestWithParam<RoutingCase>
{
};

TEST_P(ReceiveRoutingTest, TheDeviceIsHeardOnTheDirectInputWhileItIsOpenElseOnTheHost)
{
  const RoutingCase& c = GetParam();
  LogCapture log;
  Mks80Link link;
  // The direct input's open state is set before the message arrives, since it decides which source
  // is heard.
  link.port->inputOpen = c.directInputOpen;
  // 0x4B is 75, and the case expects parameter 29 at normalized 0.75: the percent arrives as a
  // normalized value.
  const auto ipr = Hex("F0 41 36 00 20 20 01 18 4B F7"); // upper "VCF Cutoff" 75
  link.FromDevice(ipr, c.source);
  link.Tick();
  EXPECT_EQ(link.plug->GetParam(29)->GetNormalized() == 0.75, c.applied);
  EXPECT_EQ(link.CountPageScripts("SPVFD(29, "), c.applied ? 1 : 0);
  // A message not taken is discarded without a log line.
  EXPECT_TRUE(log.Lines("DirectSysEx: dropped").empty());
  // With the direct input closed, the link must not poll the port at all.
  if (!c.directInputOpen)
  {
    EXPECT_EQ(link.port->polls, 0);
  }
  // The host fallback logs its first accepted message once, and only when the direct input is
  // closed and the message came from the host.
  EXPECT_EQ(log.Lines("HostSysExFallback: first sysex accepted from host MIDI in (10 bytes)").size(),
            c.source == Route::kHost && !c.directInputOpen ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(DirectInputBySource, ReceiveRoutingTest,
                         ::testing::Values(RoutingCase{"OpenFromDirect", true, Route::kDirect, true},
                                           RoutingCase{"OpenFromHost", true, Route::kHost, false},
                                           RoutingCase{"ClosedFromDirect", false, Route::kDirect, false},
                                           RoutingCase{"ClosedFromHost", false, Route::kHost, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(Mks80Receive, AtMostSixtyFourDirectMessagesAreTakenPerTick)
{
  Mks80Link link(0, Route::kDirect);
  // 70 messages queued: the first tick takes 64 and leaves 6, and the second tick takes the rest.
  for (int k = 0; k < 70; ++k)
    link.port->input.push_back(Hex("F0 41 36 00 20 20 01 18 10 F7"));
  link.Tick();
  EXPECT_EQ(link.port->input.size(), 6u);
  link.Tick();
  EXPECT_TRUE(link.port->input.empty());
}

TEST(Mks80Receive, ShortAndNonExclusiveDirectMessagesAreIgnoredWithoutALog)
{
  LogCapture log;
  Mks80Link link(0, Route::kDirect);
  // A five-byte exclusive, a note-on and a lone F0 are all consumed, with no log line and no
  // reply.
  link.port->input.push_back(Hex("F0 41 36 00 F7"));
  link.port->input.push_back(Hex("90 3C 64"));
  link.port->input.push_back(Hex("F0"));
  link.Tick();
  EXPECT_TRUE(link.port->input.empty());
  EXPECT_TRUE(log.Lines("DirectSysEx").empty());
  EXPECT_TRUE(link.TakeSentToDevice().empty());
}

TEST(Mks80Receive, AnIprOfOnlyUnmappedNumbersCountsAsAccepted)
{
  LogCapture log;
  Mks80Link link;
  // Accepted even though it changes nothing: the "first accepted" line reports 0 changes, and no
  // dropped line appears.
  link.FromDevice(Hex("F0 41 36 00 20 40 01 07 10 F7"), Route::kHost);
  link.Tick();
  EXPECT_TRUE(log.Lines("DirectSysEx: dropped").empty());
  const auto first = log.Lines("DirectSysEx: first IPR/APR accepted");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "DirectSysEx: first IPR/APR accepted (op=0x36, 0 changes)");
}

// ---------------------------------------------------------------- replies

struct ReplyCase
{
  const char* what;
  std::vector<uint8_t> message;
  bool armed;
  bool running;
  std::vector<std::string> replies;
  // An empty string means no receive-path line at all; the test checks it through its first
  // character.
  const char* logLine; // the one receive-path line expected, or ""
};

class Mks80ReplyTest : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(Mks80ReplyTest, AnswersOnTheUnitItWasAskedOn)
{
  const ReplyCase& c = GetParam();
  LogCapture log;
  // Unit 5, so a correct reply carries 05 in its fourth byte.
  Mks80Link link(5);
  // The transfer flags are set directly, so each case picks whether an RQF or ACK belongs to a
  // transfer.
  link.plug->mSendArmed = c.armed;
  link.plug->mSendRunning = c.running;
  link.FromDevice(c.message, Route::kHost);
  link.Tick();
  EXPECT_EQ(HexList(link.TakeSentToDevice()), c.replies);
  std::vector<std::string> lines = log.Lines("DirectSysEx: ");
  // The "first ..." lines appear once per link whatever the message, so they are removed to leave
  // only the line this case is about.
  std::erase_if(lines, [](const std::string& s) { return s.rfind("DirectSysEx: first", 0) == 0; });
  if (*c.logLine)
  {
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.logLine);
  }
  else
  {
    // gtest evaluates the streamed message only on failure, so front() is only reached when lines
    // is not empty.
    EXPECT_TRUE(lines.empty()) << lines.front();
  }
}

// Replies on unit 5: ACK 43, ERR 4E and RJC 4F in the third byte.
const std::string kAck5 = "F0 41 43 05 20 F7";
const std::string kErr5 = "F0 41 4E 05 20 F7";
const std::string kRjc5 = "F0 41 4F 05 20 F7";

// A logged message shows at most its first 16 bytes, then "...". The unit 0x15 case is answered on
// unit 0. The last case feeds bytes that read as printf conversions, to show they are printed as
// bytes.
INSTANTIATE_TEST_SUITE_P(
    OnUnit5, Mks80ReplyTest,
    ::testing::Values(
        ReplyCase{"GoodDatIsAcknowledged", Dat(5), false, false, {kAck5}, ""},
        ReplyCase{"BadChecksumIsAnsweredWithErr",
                  Dat(5, 1),
                  false,
                  false,
                  {kErr5},
                  "DirectSysEx: dropped (DAT checksum mismatch) -> replied ERR len=255: "
                  "F0 41 42 05 20 09 0E 13 18 1D 22 27 2C 31 36 3B ..."},
        ReplyCase{"ShortDatIsAnsweredWithErr",
                  Dat(5, 0, 254),
                  false,
                  false,
                  {kErr5},
                  "DirectSysEx: dropped (DAT length != 255) -> replied ERR len=254: "
                  "F0 41 42 05 20 09 13 18 1D 22 27 2C 31 36 3B 40 ..."},
        ReplyCase{"DatWithABadUnitIsAnsweredOnUnit0",
                  Dat(0x15),
                  false,
                  false,
                  {"F0 41 4E 00 20 F7"},
                  "DirectSysEx: dropped (unit byte has high nibble set) -> replied ERR len=255: "
                  "F0 41 42 15 20 09 0E 13 18 1D 22 27 2C 31 36 3B ..."},
        ReplyCase{"UnarmedRqfIsRejected",
                  Hex("F0 41 41 05 20 4D 4B 53 2D 38 30 00 F7"),
                  false,
                  false,
                  {kRjc5},
                  "DirectSysEx: RQF (bulk request) received (unit=5) but bulk send is not armed -> replied RJC"},
        ReplyCase{"ArmedRqfGoesToTheTransfer", Hex("F0 41 41 05 20 4D 4B 53 2D 38 30 00 F7"), true, false, {}, ""},
        ReplyCase{"IdleAckIsIgnored", Hex(kAck5), false, false, {}, ""},
        ReplyCase{"IdleErrIsLogged",
                  Hex(kErr5),
                  false,
                  false,
                  {},
                  "DirectSysEx: ERR received outside transfer (unit=5), ignored"},
        ReplyCase{"IdleRjcIsLogged",
                  Hex(kRjc5),
                  false,
                  false,
                  {},
                  "DirectSysEx: RJC received outside transfer (unit=5), ignored"},
        ReplyCase{"AckDuringASendGoesToTheTransfer", Hex(kAck5), false, true, {}, ""},
        ReplyCase{"IdleEofIsAcknowledged", Hex("F0 41 45 05 20 F7"), false, false, {kAck5}, ""},
        ReplyCase{"WsfIsAcknowledged", Hex("F0 41 40 05 20 4D 4B 53 2D 38 30 00 F7"), false, false, {kAck5}, ""},
        ReplyCase{"ForeignMakerIsLoggedWithItsFirstBytes",
                  Hex("F0 43 10 4C 00 00 7E 00 01 02 03 04 05 06 07 08 09 F7"),
                  false,
                  false,
                  {},
                  "DirectSysEx: dropped (non-Roland manufacturer ID) len=18: "
                  "F0 43 10 4C 00 00 7E 00 01 02 03 04 05 06 07 08 ..."},
        ReplyCase{"UnknownRolandOpcodeIsLogged",
                  Hex("F0 41 37 05 20 F7"),
                  false,
                  false,
                  {},
                  "DirectSysEx: dropped (unrecognized Roland opcode) len=6: F0 41 37 05 20 F7"},
        ReplyCase{"MalformedIprIsLoggedWithItsText",
                  Hex("F0 41 36 05 20 50 01 18 32 F7"),
                  false,
                  false,
                  {},
                  "DirectSysEx: dropped (IPR: unknown level byte (want 0x20/0x30/0x40)) len=10: "
                  "F0 41 36 05 20 50 01 18 32 F7"},
        ReplyCase{"PercentSignsInTheBytesAreNotAFormat",
                  Hex("F0 25 73 25 6E 25 73 F7"),
                  false,
                  false,
                  {},
                  "DirectSysEx: dropped (non-Roland manufacturer ID) len=8: F0 25 73 25 6E 25 73 F7"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Mks80Reply, HandshakeRecordsReachTheTransfersWithTheirBytes)
{
  Mks80Link link(5);
  const auto dat = Dat(5);
  // Called directly rather than through Tick, so the queues can be read before any tick drains
  // them.
  link.plug->DirectSysEx(iplug::ISysEx(0, dat.data(), 255));
  odl::Mks80BulkRecord rec;
  ASSERT_TRUE(link.plug->BulkQueue.Pop(rec));
  EXPECT_EQ(rec.opcode, 0x42);
  EXPECT_EQ(rec.unit, 5);
  EXPECT_EQ(rec.format, 0x20);
  // In a full DAT the checksum sits at index 253: 5 header bytes plus 248 data bytes.
  EXPECT_EQ(rec.checksum, dat[253]);
  EXPECT_TRUE(std::equal(rec.data, rec.data + 248, dat.begin() + 5));
  odl::Mks80Reply reply;
  ASSERT_TRUE(link.plug->ReplyQueue.Pop(reply));
  // A good DAT queues an ACK (0x43) as well as the record.
  EXPECT_EQ(reply.opcode, 0x43);
  EXPECT_EQ(reply.unit, 5);
}

TEST(Mks80Reply, TheSixtyFifthHandshakeMessageOfATickIsRejectedAndTheNextTickAcceptsAgain)
{
  Mks80Link link(5);
  const auto eof = Hex("F0 41 45 05 20 F7");
  // 65 EOFs in one tick: the first 64 get an ACK and the 65th an RJC. The next tick accepts again,
  // so the count starts over each tick.
  for (int k = 0; k < 65; ++k)
    link.plug->DirectSysEx(iplug::ISysEx(0, eof.data(), 6));
  link.Tick();
  const auto replies = HexList(link.TakeSentToDevice());
  ASSERT_EQ(replies.size(), 65u);
  for (int k = 0; k < 64; ++k)
    EXPECT_EQ(replies[static_cast<size_t>(k)], kAck5) << k;
  EXPECT_EQ(replies[64], kRjc5);
  link.FromDevice(eof, Route::kHost);
  link.Tick();
  EXPECT_EQ(HexList(link.TakeSentToDevice()), std::vector<std::string>{kAck5});
}

TEST(Mks80Reply, RepliesUseTheDirectOutputWhenItIsOpen)
{
  // With the direct route open, the reply goes out on the port and hostOut stays empty.
  Mks80Link link(5, Route::kDirect);
  link.port->input.push_back(Dat(5));
  link.Tick();
  ASSERT_EQ(link.port->sent.size(), 1u);
  EXPECT_EQ(ToHex(link.port->sent[0].bytes), kAck5);
  EXPECT_TRUE(link.hostOut.empty());
}

// ---------------------------------------------------------------- log cap

TEST(Mks80ReceiveLog, OneHundredAndFiftyBadMessagesWriteOneHundredLinesAndOneNotice)
{
  LogCapture log;
  Mks80Link link(5);
  const auto foreign = Hex("F0 42 30 00 F7 00 F7");
  // 150 foreign messages over three ticks: 100 dropped lines, one suppression notice, and the
  // other 49 silent.
  for (int tick = 0; tick < 3; ++tick)
  {
    for (int k = 0; k < 50; ++k)
      link.FromDevice(foreign, Route::kHost);
    link.Tick();
  }
  EXPECT_EQ(log.Lines("DirectSysEx: dropped").size(), 100u);
  EXPECT_EQ(log.Lines("DirectSysEx: further dropped-message logs suppressed").size(), 1u);
  // Past the cap a bad DAT is still answered, silently.
  link.FromDevice(Dat(5, 3), Route::kHost);
  link.FromDevice(Hex("F0 41 41 05 20 4D 4B 53 2D 38 30 00 F7"), Route::kHost);
  link.Tick();
  EXPECT_EQ(HexList(link.TakeSentToDevice()), (std::vector<std::string>{kErr5, kRjc5}));
  EXPECT_EQ(log.Lines("DirectSysEx: ").size(), 101u);
}

TEST(Mks80ReceiveLog, TheNoticeFollowsOnlyADroppedLine)
{
  LogCapture log;
  Mks80Link link(5);
  const auto err = Hex(kErr5);
  // ERR outside a transfer is a logged line but not a "dropped" one. After 100 of them a 101st
  // adds no line of its own, and no notice is written.
  for (int k = 0; k < 100; ++k)
    link.plug->DirectSysEx(iplug::ISysEx(0, err.data(), 6));
  link.plug->DirectSysEx(iplug::ISysEx(0, err.data(), 6));
  EXPECT_EQ(log.Lines("DirectSysEx: ERR received outside transfer").size(), 100u);
  EXPECT_TRUE(log.Lines("DirectSysEx: further").empty());
}

// ---------------------------------------------------------------- the device misbehaving

TEST(Mks80Device, WrongUnitAndForeignMakerAreDroppedWithTheirReason)
{
  LogCapture log;
  Mks80Link link;
  const double before = link.plug->GetParam(29)->GetNormalized();
  // The wrong-unit fault puts 0x10 in the unit byte, and the foreign-maker fault puts 0x42 in the
  // maker byte. Both IPRs carry panel values 99 and 98 (0x63, 0x62). Neither IPR may move
  // parameter 29.
  link.device.SetFault(SimulatedMks80::Fault::kWrongUnit);
  link.device.PanelEditTone(1, 24, 99);
  link.Tick();
  link.device.SetFault(SimulatedMks80::Fault::kForeignMaker);
  link.device.PanelEditTone(1, 24, 98);
  link.Tick();
  EXPECT_EQ(link.plug->GetParam(29)->GetNormalized(), before);
  const auto lines = log.Lines("DirectSysEx: dropped");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "DirectSysEx: dropped (IPR: unit byte has high nibble set) len=10: F0 41 36 10 20 20 01 18 63 F7");
  EXPECT_EQ(lines[1], "DirectSysEx: dropped (non-Roland manufacturer ID) len=10: F0 42 36 00 20 20 01 18 62 F7");
}

TEST(Mks80Device, AnIprOfSeventyPairsIsAccepted)
{
  LogCapture log;
  Mks80Link link;
  // The parameter is still applied, and the "first accepted" line counts 64 changes.
  link.device.SetFault(SimulatedMks80::Fault::kTooManyPairs);
  link.device.PanelEditTone(1, 25, 40); // "VCF Resonance"
  link.Tick();
  EXPECT_DOUBLE_EQ(link.plug->GetParam(30)->GetNormalized(), 0.4);
  EXPECT_TRUE(log.Lines("DirectSysEx: dropped").empty());
  EXPECT_EQ(log.Lines("DirectSysEx: first IPR/APR accepted (op=0x36, 64 changes)").size(), 1u);
}

TEST(Mks80Device, ADumpFromTheDeviceIsAcknowledgedFrameByFrame)
{
  Mks80Link link(3);
  link.device.StartDumpToProgram();
  // Ticks until the dump is done, with 20 ticks as the bound, so a stalled handshake fails the
  // test instead of hanging it.
  for (int t = 0; t < 20 && !link.device.DumpToProgramComplete(); ++t)
    link.Tick();
  EXPECT_TRUE(link.device.DumpToProgramComplete());
  // One ACK each for the WSF, the four DATs and the EOF.
  EXPECT_EQ(link.device.CountReceived(0x43), 1 + 4 + 1); // WSF, four DATs, EOF
  EXPECT_TRUE(link.device.Refused().empty());
}

TEST(Mks80Device, AFrameWithABadChecksumIsAnsweredWithErrAndSentAgain)
{
  LogCapture log;
  Mks80Link link(3);
  // Frame 1 is corrupted. The device resends it after each ERR, so the dump cannot finish until
  // the fault is cleared.
  link.device.SetFault(SimulatedMks80::Fault::kBadChecksum, 1);
  link.device.StartDumpToProgram();
  for (int t = 0; t < 3; ++t)
    link.Tick();
  // The device repeats the bad frame after each ERR: the program keeps
  // answering ERR, logging each (while the cap allows).
  EXPECT_GE(link.device.CountReceived(0x4E), 1);
  EXPECT_FALSE(link.device.DumpToProgramComplete());
  link.device.SetFault(SimulatedMks80::Fault::kNone);
  // With the fault cleared, the resent frame passes its check and the dump completes.
  for (int t = 0; t < 20 && !link.device.DumpToProgramComplete(); ++t)
    link.Tick();
  EXPECT_TRUE(link.device.DumpToProgramComplete());
  EXPECT_GE(log.Lines("DirectSysEx: dropped (DAT checksum mismatch) -> replied ERR").size(), 1u);
}

TEST(Mks80Device, ASilentDeviceLeavesEverythingAsItWas)
{
  LogCapture log;
  Mks80Link link;
  // A silent device answers nothing. The program sends nothing back and writes no DirectSysEx
  // line.
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  link.device.StartDumpToProgram();
  link.device.PanelEditTone(1, 24, 10);
  for (int t = 0; t < 5; ++t)
    link.Tick();
  EXPECT_TRUE(link.TakeSentToDevice().empty());
  EXPECT_TRUE(log.Lines("DirectSysEx").empty());
}

} // namespace
