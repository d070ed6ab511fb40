// Bulk dumps between the program and a simulated MKS-80 on a fake clock:
// the capture of the device's memory, the send of DAT frames from a file,
// their time-outs and cancel, and the format choice that consumes a dump.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "Mks80LinkHarness.h"
#include "core/JsonAccess.h"

using odl::test::Hex;
using odl::test::LogCapture;
using odl::test::Mks80Link;
using odl::test::SimulatedMks80;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{
// The 13-byte request the program sends; byte 3 is the unit, 0 here.
const std::vector<uint8_t> kRqf0 = Hex("F0 41 41 00 20 4D 4B 53 2D 38 30 00 F7");

// The preset-action results (message 203) the page received since the last call.
std::vector<json> TakeResults(Mks80Link& link)
{
  std::vector<json> out;
  // Only scripts delivering message 203 are results; any other script is skipped.
  const std::string prefix = "SAMFD(203, ";
  for (const auto& s : link.page->mScripts)
  {
    if (s.rfind(prefix, 0) != 0)
      continue;
    // The Base64 payload lies between the first and last single quote of the script.
    const size_t a = s.find('\'');
    const size_t b = s.rfind('\'');
    std::vector<uint8_t> bytes;
    // A payload that does not decode fails the test, and the empty bytes then fail the parse.
    EXPECT_TRUE(odl::Base64Decode(s.substr(a + 1, b - a - 1), bytes));
    out.push_back(json::parse(std::string(bytes.begin(), bytes.end())));
  }
  // Clears every script, not only matched ones, so the next call sees only what arrived since this
  // one.
  link.page->mScripts.clear();
  return out;
}

// Byte 2 of a SysEx message holds its opcode. Messages of two bytes or fewer, or not starting with
// F0, are skipped.
int CountOpcode(const std::vector<std::vector<uint8_t>>& msgs, uint8_t op)
{
  int n = 0;
  for (const auto& m : msgs)
    n += (m.size() > 2 && m[0] == 0xF0 && m[2] == op) ? 1 : 0;
  return n;
}

// A DAT message of 248 data bytes with a correct checksum.
std::vector<uint8_t> Dat(uint8_t unit, int seed)
{
  // Header: F0, the 0x41 byte, opcode 0x42 (DAT), the unit and 0x20.
  std::vector<uint8_t> m = {0xF0, 0x41, 0x42, unit, 0x20};
  unsigned sum = 0;
  for (int k = 0; k < 248; ++k)
  {
    // Each data byte is masked to 7 bits, as SysEx data must be. The seed shifts the pattern so
    // frames differ: at k = 1, seed 0 gives 3 and seed 1 gives 4.
    const uint8_t b = static_cast<uint8_t>((k * 3 + seed) & 0x7F);
    m.push_back(b);
    sum += b;
  }
  // The checksum makes data plus checksum a multiple of 128. A sum of 300 leaves 44, so the
  // checksum is 84 (300 + 84 = 384 = 3 × 128). The outer % 128 turns a sum that is already a
  // multiple into 0 rather than 128.
  m.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
  m.push_back(0xF7);
  return m;
}

// The device's memory as the 255-byte messages it sends.
std::vector<uint8_t> DeviceFrames(const SimulatedMks80& device)
{
  std::vector<uint8_t> out;
  const auto& mem = device.Memory();
  // One frame per 248 bytes of memory, so a 16-frame memory gives 16 frames of 255 bytes.
  for (size_t f = 0; f * 248 < mem.size(); ++f)
  {
    std::vector<uint8_t> m = {0xF0, 0x41, 0x42, device.Unit(), 0x20};
    unsigned sum = 0;
    for (size_t k = 0; k < 248; ++k)
    {
      m.push_back(mem[f * 248 + k]);
      sum += mem[f * 248 + k];
    }
    m.push_back(static_cast<uint8_t>((128 - sum % 128) % 128));
    m.push_back(0xF7);
    out.insert(out.end(), m.begin(), m.end());
  }
  return out;
}

// Concatenates `count` DAT frames with seeds 0 to count − 1 and encodes them as Base64, the
// payload StartMidFileDump takes.
std::string Frames64(int count, uint8_t unit = 0)
{
  std::vector<uint8_t> bytes;
  for (int k = 0; k < count; ++k)
  {
    const auto m = Dat(unit, k);
    bytes.insert(bytes.end(), m.begin(), m.end());
  }
  return odl::Base64Encode(bytes.data(), bytes.size());
}

void SetNowMs(Mks80Link& link, int64_t ms)
{
  // The fake clock counts microseconds.
  link.clock.nowMicros = ms * 1000;
}

// ------------------------------------------------------------ receive side

enum class DumpStart
{
  kRequestAnswered,  // the program's RQF starts the device (unit 0)
  kRequestThenPanel, // the device on unit 3 ignores the RQF on unit 0; its panel starts the dump
  kUnasked           // the device's panel, without a request
};

struct CaptureCase
{
  // Test-name suffix.
  const char* name;
  uint8_t unit;
  DumpStart start;
};

class Mks80CaptureTest : public ::testing::TestWithParam<CaptureCase>
{
};

TEST_P(Mks80CaptureTest, TheWholeMemoryIsCapturedAcknowledgedAndOffered)
{
  const CaptureCase& c = GetParam();
  LogCapture log;
  Mks80Link link(c.unit);
  // The device is given the case's unit and 16 frames of memory, which the datMessages check below
  // relies on.
  link.device = SimulatedMks80(c.unit, 16);
  if (c.start != DumpStart::kUnasked)
  {
    // The program always asks on unit 0, whatever unit the device is on.
    link.plug->RequestMksBulkDump();
    // The request is sent on to the device only when the host output is flushed.
    link.FlushHostOutput();
    EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{kRqf0});
    EXPECT_EQ(log.Lines("requestMksBulkDump: sent RQF (13 bytes)").size(), 1u);
  }
  // The device on unit 3 does not answer the unit 0 request, so its panel must start the dump.
  if (c.start != DumpStart::kRequestAnswered)
    link.device.StartDumpToProgram();
  // Ticks until the device reports the dump finished, 40 at most.
  for (int t = 0; t < 40 && !link.device.DumpToProgramComplete(); ++t)
    link.Tick();
  ASSERT_TRUE(link.device.DumpToProgramComplete());
  // WSF, 16 DAT and EOF, each acknowledged on the device's unit.
  const auto sent = link.TakeSentToDevice();
  // Acknowledgements, opcode 0x43: one each for the WSF, the 16 frames and the EOF, 18 in all.
  EXPECT_EQ(CountOpcode(sent, 0x43), 18);
  // Acknowledgements answer on the device's own unit.
  for (const auto& m : sent)
    EXPECT_EQ(m[3], c.unit);
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  // Exactly one offer, naming 16 frames and the MIDI dump as the source.
  EXPECT_EQ(results[0], (json{{"operation", "mksBulkDumpAvailable"},
                              {"status", "ok"},
                              {"datMessages", 16},
                              {"sourceName", "MKS-80 MIDI dump"}}));
  EXPECT_EQ(link.plug->GetReceivedDump().datCount, 16);
  // The stored bytes equal the device memory written out as its frames.
  EXPECT_EQ(link.plug->GetReceivedDump().bytes, DeviceFrames(link.device));
  // The request was answered: no time-out later.
  for (int t = 0; t < 300; ++t)
    link.Tick();
  EXPECT_TRUE(TakeResults(link).empty());
  EXPECT_TRUE(link.device.Refused().empty());
}

INSTANTIATE_TEST_SUITE_P(Starts, Mks80CaptureTest,
                         ::testing::Values(CaptureCase{"RequestAnswered", 0, DumpStart::kRequestAnswered},
                                           CaptureCase{"RequestThenPanelOnUnit3", 3, DumpStart::kRequestThenPanel},
                                           CaptureCase{"UnaskedOnUnit3", 3, DumpStart::kUnasked}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mks80Capture, DatFramesWithoutAWsfAreCapturedAndAnEofWithoutFramesOffersNothing)
{
  Mks80Link link(2);
  // An EOF that ends no capture produces no offer.
  link.FromDevice(Hex("F0 41 45 02 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  EXPECT_TRUE(TakeResults(link).empty());
  // Frames without a WSF still start a capture.
  for (int k = 0; k < 3; ++k)
    link.FromDevice(Dat(2, k), Mks80Link::Route::kHost);
  link.Tick();
  link.FromDevice(Hex("F0 41 45 02 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  // The EOF closes the capture with 3 frames.
  EXPECT_EQ(results[0]["datMessages"], 3);
  std::vector<uint8_t> expected;
  for (int k = 0; k < 3; ++k)
  {
    const auto m = Dat(2, k);
    expected.insert(expected.end(), m.begin(), m.end());
  }
  EXPECT_EQ(link.plug->GetReceivedDump().bytes, expected);
}

TEST(Mks80Capture, AWsfRestartsTheCaptureAndTheLaterOfTwoDumpsIsKept)
{
  Mks80Link link(1);
  const auto wsf = Hex("F0 41 40 01 20 4D 4B 53 2D 38 30 00 F7");
  const auto eof = Hex("F0 41 45 01 20 F7");
  // The second WSF drops the 2 frames before it, so the first dump ends with 1 frame.
  for (const auto& m : {wsf, Dat(1, 1), Dat(1, 2), wsf, Dat(1, 3), eof})
    link.FromDevice(m, Mks80Link::Route::kHost);
  link.Tick();
  for (const auto& m : {wsf, Dat(1, 4), Dat(1, 5), eof})
    link.FromDevice(m, Mks80Link::Route::kHost);
  link.Tick();
  // Each EOF offers its own dump.
  EXPECT_EQ(TakeResults(link).size(), 2u);
  auto expected = Dat(1, 4);
  const auto second = Dat(1, 5);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(link.plug->GetReceivedDump().datCount, 2);
  // Only the later dump's 2 frames are kept.
  EXPECT_EQ(link.plug->GetReceivedDump().bytes, expected);
}

TEST(Mks80Capture, ACaptureKeepsAtMost256FramesAndLogsTheRestOnce)
{
  LogCapture log;
  Mks80Link link(0);
  for (int k = 0; k < 300; ++k)
  {
    // 300 frames are fed, with a tick after every 50.
    link.FromDevice(Dat(0, k), Mks80Link::Route::kHost);
    if (k % 50 == 49)
      link.Tick();
  }
  link.Tick();
  link.FromDevice(Hex("F0 41 45 00 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  // The capture stops at 256 frames.
  EXPECT_EQ(results[0]["datMessages"], 256);
  // 256 × 255 bytes, each frame stored whole.
  EXPECT_EQ(link.plug->GetReceivedDump().bytes.size(), 256u * 255u);
  // The overflow is logged once, not once per extra frame.
  EXPECT_EQ(log.Lines("BulkDumpCapture: 256 DAT frames captured, further frames discarded").size(), 1u);
  EXPECT_EQ(CountOpcode(link.TakeSentToDevice(), 0x43), 301); // every frame is still acknowledged
}

TEST(Mks80Capture, ARequestWithoutAnswerTimesOutOnTheFirstTickPast5000Ms)
{
  Mks80Link link(0);
  // The device stays silent, so the request can only time out.
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  SetNowMs(link, 100000);
  link.plug->RequestMksBulkDump();
  // At exactly 5000 ms after the request, no time-out yet.
  SetNowMs(link, 105000);
  link.plug->OnIdle();
  EXPECT_TRUE(TakeResults(link).empty());
  // The first tick past 5000 ms fires it.
  SetNowMs(link, 105001);
  link.plug->OnIdle();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (json{{"operation", "requestMksBulkDump"},
                              {"status", "error"},
                              {"message", "Timed out waiting for MKS-80 response (5s)"}}));
  // A later tick does not report the error a second time.
  SetNowMs(link, 120000);
  link.plug->OnIdle();
  EXPECT_TRUE(TakeResults(link).empty()); // once
  link.FlushHostOutput();
  // The time-out sends nothing to the device; only the request went out.
  EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{kRqf0}); // nothing but the request
}

TEST(Mks80Capture, AWsfAndThenSilenceNeverTimesOut)
{
  Mks80Link link(0);
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  link.plug->RequestMksBulkDump();
  // A WSF answers the request, and from then on no time limit applies.
  link.FromDevice(Hex("F0 41 40 00 20 4D 4B 53 2D 38 30 00 F7"), Mks80Link::Route::kHost);
  // 1000 ticks at 20 ms each.
  for (int t = 0; t < 1000; ++t) // 20 s
    link.Tick();
  EXPECT_TRUE(TakeResults(link).empty());
  // The capture is still open: frames and an EOF complete it.
  link.FromDevice(Dat(0, 7), Mks80Link::Route::kHost);
  link.FromDevice(Hex("F0 41 45 00 20 F7"), Mks80Link::Route::kHost);
  // The frame and EOF finish the open capture, which is offered.
  link.Tick();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["operation"], "mksBulkDumpAvailable");
}

// --------------------------------------------------------------- send side

class Mks80SendDumpTest : public ::testing::TestWithParam<Mks80Link::Route>
{
};

TEST_P(Mks80SendDumpTest, SixteenFramesGoOutOnePerAckAndEndOkAfterTheFinalAck)
{
  LogCapture log;
  // The harness is built with the route under test, host MIDI or the direct port.
  Mks80Link link(0, GetParam());
  // A null reply means the send is armed; its result reaches the page later.
  EXPECT_TRUE(link.plug->StartMidFileDump(Frames64(16)).is_null());
  EXPECT_EQ(log.Lines("dumpMidFileStart: armed 16 DAT frames, awaiting RQF").size(), 1u);
  link.Tick();
  // Nothing leaves until the device asks.
  EXPECT_TRUE(link.TakeSentToDevice().empty()); // armed: waits for the device
  // The device sends its RQF, which starts the frames.
  link.device.RequestDumpFromProgram();
  std::vector<json> results;
  int ticks = 0;
  // 300 ticks give the send 6 s of fake time.
  for (; ticks < 300 && results.empty(); ++ticks) // the direct line carries a frame in 82 ms
  {
    link.Tick();
    results = TakeResults(link);
  }
  ASSERT_EQ(results.size(), 1u);
  // One ok result counting all 16 frames.
  EXPECT_EQ(results[0], (json{{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 16}}));
  ASSERT_EQ(link.device.FramesFromProgram().size(), 16u);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(link.device.FramesFromProgram()[static_cast<size_t>(k)], Dat(0, k)) << k;
  EXPECT_TRUE(link.device.DumpFromProgramComplete()); // its ACK of the EOF ended the transfer
  // Exactly one EOF followed the last frame.
  EXPECT_EQ(link.device.CountReceived(0x45), 1);
  EXPECT_EQ(log.Lines("MidFileDump: RQF received (unit=0), sent DAT 1/16").size(), 1u);
  EXPECT_EQ(log.Lines("MidFileDump: final ACK received, complete (16 DATs sent)").size(), 1u);
  // The send has stopped running.
  EXPECT_FALSE(link.plug->mSendRunning.load());
  EXPECT_TRUE(link.device.Refused().empty());
  // The harness port counted no pacing violation and no cut message.
  EXPECT_EQ(link.port->pacingViolations, 0);
  EXPECT_EQ(link.port->cutMessages, 0);
}

// Both routes run the same test; the lambda gives each a readable name.
INSTANTIATE_TEST_SUITE_P(BothRoutes, Mks80SendDumpTest,
                         ::testing::Values(Mks80Link::Route::kHost, Mks80Link::Route::kDirect),
                         [](const auto& info)
                         { return std::string(info.param == Mks80Link::Route::kHost ? "HostMidi" : "DirectPort"); });

// Drives a send by hand: the device's messages are injected one tick apart.
struct ManualSend
{
  // Unit 4. The device is silent, so only messages injected by the test move the send forward.
  explicit ManualSend(int frames)
      : link(4)
  {
    link.device.SetFault(SimulatedMks80::Fault::kSilent);
    EXPECT_TRUE(link.plug->StartMidFileDump(Frames64(frames)).is_null());
  }
  // Injects one device message and runs one tick, so each message is handled before the next one
  // arrives.
  void FromDevice(const char* hex)
  {
    link.FromDevice(Hex(hex), Mks80Link::Route::kHost);
    link.Tick();
  }
  Mks80Link link;
};

TEST(Mks80SendDump, AnErrAtTheFifthFrameEndsInAnErrorAndAnRjcOnTheNextTick)
{
  Mks80Link link(0);
  // The device reports an error during the transfer, after 4 frames have been taken.
  link.device.SetFault(SimulatedMks80::Fault::kErrMidTransfer, 4);
  link.plug->StartMidFileDump(Frames64(16));
  link.device.RequestDumpFromProgram();
  std::vector<json> results;
  for (int t = 0; t < 30 && results.empty(); ++t)
  {
    link.Tick();
    results = TakeResults(link);
  }
  ASSERT_EQ(results.size(), 1u);
  // The error result counts the 4 frames the device took.
  EXPECT_EQ(results[0], (json{{"operation", "dumpMidFileStart"},
                              {"status", "error"},
                              {"message", "MKS-80 reported a communication error"},
                              {"datMessages", 4}}));
  auto sent = link.TakeSentToDevice();
  // No RJC (opcode 0x4F) goes out in the tick that reports the error.
  EXPECT_EQ(CountOpcode(sent, 0x4F), 0);
  link.Tick();
  // The RJC leaves on the next tick, on unit 0.
  sent = link.TakeSentToDevice();
  EXPECT_EQ(sent, std::vector<std::vector<uint8_t>>{Hex("F0 41 4F 00 20 F7")});
  // No frame is sent after the error.
  EXPECT_EQ(link.device.FramesFromProgram().size(), 4u);
  EXPECT_FALSE(link.plug->mSendRunning.load());
}

TEST(Mks80SendDump, AStallAfterThreeFramesSendsAnEofAndReportsAnErrorWithTheCount)
{
  LogCapture log;
  Mks80Link link(0);
  // The device stops acknowledging after the third frame.
  link.device.SetFault(SimulatedMks80::Fault::kAckStall, 3);
  link.plug->StartMidFileDump(Frames64(16));
  link.device.RequestDumpFromProgram();
  for (int t = 0; t < 10; ++t)
    link.Tick();
  // Three frames were taken, and a fourth went out unanswered.
  ASSERT_EQ(link.device.FramesFromProgram().size(), 3u);
  link.TakeSentToDevice();
  // The unanswered fourth frame left at `sentAt`; the time-out fires on the
  // first tick more than 5000 ms later.
  int64_t sentAt = 0;
  int dats = 0;
  // Finds the time the fourth DAT reached the device, in milliseconds, from the device's log.
  for (const auto& r : link.device.Log())
    if (r.bytes.size() > 2 && r.bytes[2] == 0x42 && ++dats == 4)
      sentAt = r.atMicros / 1000;
  ASSERT_GT(sentAt, 0);
  std::vector<json> results;
  int64_t firedAt = 0;
  // Steps the clock 1 ms at a time, idling each step, until a result appears.
  for (int64_t ms = link.clock.nowMicros / 1000; ms < sentAt + 6000 && results.empty(); ++ms)
  {
    SetNowMs(link, ms);
    link.plug->OnIdle();
    results = TakeResults(link);
    firedAt = ms;
  }
  // Fires 5001 ms after the unanswered frame, not 5000.
  EXPECT_EQ(firedAt, sentAt + 5001);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], "error");
  // The result counts the 3 acknowledged frames.
  EXPECT_EQ(results[0]["datMessages"], 3);
  EXPECT_EQ(results[0]["message"],
            "MKS-80 stopped responding: 3 of 16 DAT messages were acknowledged (timed out after 5s)");
  link.FlushHostOutput();
  // The time-out's only message to the device is an EOF on unit 0.
  EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 45 00 20 F7")});
  // The log records the time-out, the EOF and the 3 acknowledged frames.
  EXPECT_EQ(log.Lines("MidFileDump: ACK timeout (5s), sent EOF and finished (3 DATs ACKed)").size(), 1u);
}

TEST(Mks80SendDump, TheAckTimeoutFiresAt5001MsNotAt5000)
{
  ManualSend s(2);
  SetNowMs(s.link, 200000);
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7"); // RQF: frame 1 leaves at 200020 ms
  ASSERT_EQ(CountOpcode(s.link.TakeSentToDevice(), 0x42), 1);
  // Exactly 5000 ms after the frame, nothing has fired.
  SetNowMs(s.link, 200020 + 5000);
  s.link.plug->OnIdle();
  EXPECT_TRUE(TakeResults(s.link).empty());
  SetNowMs(s.link, 200020 + 5001);
  s.link.plug->OnIdle();
  const auto results = TakeResults(s.link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], "error");
  // No frame was acknowledged, so the count is 0.
  EXPECT_EQ(results[0]["datMessages"], 0);
}

TEST(Mks80SendDump, OnlyTheFinalAckMissingIsStillOk)
{
  ManualSend s(2);
  // The RQF sends frame 1.
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  // The first ACK sends frame 2.
  s.FromDevice("F0 41 43 04 20 F7");
  s.FromDevice("F0 41 43 04 20 F7"); // the EOF leaves
  const auto sent = s.link.TakeSentToDevice();
  EXPECT_EQ(CountOpcode(sent, 0x42), 2);
  EXPECT_EQ(sent.back(), Hex("F0 41 45 04 20 F7")); // on the unit of the RQF
  // 300 ticks span 6 s, past the 5 s wait for the final ACK.
  for (int t = 0; t < 300; ++t)
    s.link.Tick();
  const auto results = TakeResults(s.link);
  ASSERT_EQ(results.size(), 1u);
  // Both frames were acknowledged, so the missing final ACK still ends ok.
  EXPECT_EQ(results[0], (json{{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 2}}));
  // The time-out sends another EOF.
  EXPECT_EQ(CountOpcode(s.link.TakeSentToDevice(), 0x45), 1); // the time-out's EOF
}

TEST(Mks80SendDump, CancelWhileArmedSendsNoEofAndTheNextRqfIsRejected)
{
  LogCapture log;
  ManualSend s(3);
  // Cancelling before any RQF answers at once, with 0 frames.
  const json reply = s.link.plug->CancelMidFileDump();
  EXPECT_EQ(reply, (json{{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 0}}));
  EXPECT_EQ(log.Lines("dumpMidFileCancel: aborted (0 DATs sent before cancel, no EOF, was awaiting RQF)").size(), 1u);
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  // After the cancel, an RQF is refused with an RJC on its unit instead of being answered with a
  // frame.
  EXPECT_EQ(s.link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 4F 04 20 F7")});
}

TEST(Mks80SendDump, CancelWhileRunningSendsAnEofAndIgnoresLaterAcks)
{
  LogCapture log;
  ManualSend s(5);
  // The RQF and two ACKs move the send forward.
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  s.FromDevice("F0 41 43 04 20 F7");
  s.FromDevice("F0 41 43 04 20 F7");
  s.link.TakeSentToDevice();
  const json reply = s.link.plug->CancelMidFileDump();
  // The cancel reply counts 2 frames.
  EXPECT_EQ(reply, (json{{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 2}}));
  s.link.FlushHostOutput();
  // The EOF goes out on unit 4 when the host output is flushed.
  EXPECT_EQ(s.link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 45 04 20 F7")});
  EXPECT_EQ(log.Lines("dumpMidFileCancel: aborted (2 DATs sent before cancel, EOF sent)").size(), 1u);
  // A late ACK sends nothing more and produces no result, even after 6 s.
  s.FromDevice("F0 41 43 04 20 F7");
  for (int t = 0; t < 300; ++t)
    s.link.Tick();
  EXPECT_TRUE(s.link.TakeSentToDevice().empty());
  EXPECT_TRUE(TakeResults(s.link).empty());
}

TEST(Mks80SendDump, ANewStartAbandonsARunningSendSilentlyAndArmsTheNewFrames)
{
  ManualSend s(5);
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  s.link.TakeSentToDevice();
  // A new start while a send is running arms 2 frames built for unit 9.
  EXPECT_TRUE(s.link.plug->StartMidFileDump(Frames64(2, 9)).is_null());
  for (int t = 0; t < 300; ++t)
    s.link.Tick();
  EXPECT_TRUE(s.link.TakeSentToDevice().empty()); // no EOF, no time-out
  EXPECT_TRUE(TakeResults(s.link).empty());
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  // The next RQF gets the new first frame with its unit 9 header, not one rewritten for unit 4.
  EXPECT_EQ(s.link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Dat(9, 0)}); // sent as found
}

struct StartErrorCase
{
  // Test-name suffix.
  const char* name;
  // The Base64 payload handed to StartMidFileDump.
  std::string data;
  // The expected error message.
  const char* message;
};

class Mks80StartErrorTest : public ::testing::TestWithParam<StartErrorCase>
{
};

TEST_P(Mks80StartErrorTest, ABadPayloadIsAnsweredAtOnceAndArmsNothing)
{
  Mks80Link link(0);
  const json reply = link.plug->StartMidFileDump(GetParam().data);
  EXPECT_EQ(reply, (json{{"operation", "dumpMidFileStart"}, {"status", "error"}, {"message", GetParam().message}}));
  // A refused payload leaves nothing armed.
  EXPECT_FALSE(link.plug->mSendArmed.load());
  link.FromDevice(kRqf0, Mks80Link::Route::kHost);
  link.Tick();
  // So a later RQF is refused with an RJC on unit 0.
  EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 4F 00 20 F7")});
}

// A single message that is not a DAT frame: the payload decodes but holds no frames.
const std::vector<uint8_t> kAprOnly = Hex("F0 41 35 00 20 30 01 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E F7");

// An empty payload, text with '*' (not in the Base64 alphabet) and a payload without frames each
// give their own message.
INSTANTIATE_TEST_SUITE_P(Payloads, Mks80StartErrorTest,
                         ::testing::Values(StartErrorCase{"Empty", "", "Empty payload"},
                                           StartErrorCase{"NotBase64", "F0*41", "base64 decode failed"},
                                           StartErrorCase{"NoDat", odl::Base64Encode(kAprOnly.data(), kAprOnly.size()),
                                                          "No MKS-80 DAT frames found in payload"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mks80SendCurrent, TheCurrentSoundIsFiveMessages)
{
  Mks80Link link(0);
  // The reply comes at once and counts five messages.
  EXPECT_EQ(link.plug->DumpCurrentToMidi(),
            (json{{"operation", "dumpCurrentToMidi"}, {"status", "ok"}, {"sysexMessages", 5}}));
  link.FlushHostOutput();
  EXPECT_EQ(link.device.Program(), 0);
  // The device counted four messages with opcode 0x35.
  EXPECT_EQ(link.device.CountReceived(0x35), 4);
}

// ------------------------------------------------------------ preset actions

struct ActionCase
{
  // Test-name suffix.
  const char* name;
  // The operation name passed to RunDumpPresetAction.
  const char* operation;
  // The request object given with the operation.
  json request;
  // The expected immediate reply; null when the answer comes later.
  json reply;
};

class Mks80DumpActionTest : public ::testing::TestWithParam<ActionCase>
{
};

TEST_P(Mks80DumpActionTest, ReadsItsKeysWithDefaults)
{
  Mks80Link link(0);
  // The device is silent, so the request case gets no answer during the test.
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  const ActionCase& c = GetParam();
  // No dialogs are given, and none of these cases opens one.
  EXPECT_EQ(link.plug->RunDumpPresetAction(c.operation, c.request, nullptr, nullptr), c.reply);
}

// Missing keys take defaults: an empty choice cancels. A non-string data key counts as an empty
// payload. The array request shows dumpCurrentToMidi reads no keys. An unknown operation is echoed
// back with an error, and a cancel replies under the dumpMidFileStart name.
INSTANTIATE_TEST_SUITE_P(
    Requests, Mks80DumpActionTest,
    ::testing::Values(
        ActionCase{"RequestAnswersLater", "requestMksBulkDump", json::object(), nullptr},
        ActionCase{"ChoiceDefaultsToCancel", "mksBulkDumpFormatChoice", json::object(),
                   json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}},
        ActionCase{"StartWithoutData", "dumpMidFileStart", json{{"data", 42}},
                   json{{"operation", "dumpMidFileStart"}, {"status", "error"}, {"message", "Empty payload"}}},
        ActionCase{"StartArmed", "dumpMidFileStart", json{{"data", Frames64(1)}}, nullptr},
        ActionCase{"Cancel", "dumpMidFileCancel", json::object(),
                   json{{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 0}}},
        ActionCase{"SendCurrent", "dumpCurrentToMidi", json::array(),
                   json{{"operation", "dumpCurrentToMidi"}, {"status", "ok"}, {"sysexMessages", 5}}},
        ActionCase{"Unknown", "dumpEverything", json::object(),
                   json{{"operation", "dumpEverything"}, {"status", "error"}, {"message", "Unknown operation"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- format choice

class Mks80FormatChoiceTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The folder name holds the process id and test name, so concurrent runs do not share it. It
    // is removed before and after each test.
    dir = fs::temp_directory_path() / ("odl-dump-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Delivers a WSF, the frames and an EOF on unit 3, then drops the offer, so tests see only the
  // choice's reply.
  void ReceiveDump(int frames)
  {
    link.FromDevice(Hex("F0 41 40 03 20 4D 4B 53 2D 38 30 00 F7"), Mks80Link::Route::kHost);
    for (int k = 0; k < frames; ++k)
      link.FromDevice(Dat(3, k), Mks80Link::Route::kHost);
    link.FromDevice(Hex("F0 41 45 03 20 F7"), Mks80Link::Route::kHost);
    link.Tick();
    TakeResults(link);
  }

  // Returns a dialog that records the proposed name and answers with `name` inside the test
  // folder.
  odl::DumpSaveDialog SaveAs(const std::string& name)
  {
    return [this, name](const std::string& proposed, fs::path& chosen)
    {
      proposedName = proposed;
      chosen = dir / name;
      return true;
    };
  }

  // Unit 3, matching the messages ReceiveDump sends.
  Mks80Link link{3};
  fs::path dir;
  std::string proposedName;
};

TEST_F(Mks80FormatChoiceTest, MidWritesTheFileAndConsumesTheDump)
{
  ReceiveDump(16);
  // "backup.MIDI" keeps its extension.
  const json reply = link.plug->MksBulkDumpFormatChoice("mid", SaveAs("backup.MIDI"), nullptr);
  const fs::path path = dir / "backup.MIDI";
  EXPECT_EQ(reply, (json{{"operation", "mksBulkDumpFormatChoice"},
                         {"status", "ok"},
                         {"filePath", path.string()},
                         {"datMessages", 16}}));
  // 16 frames of 255 bytes make 4080 bytes, which leaves 121 bytes of MIDI file structure.
  EXPECT_EQ(fs::file_size(path), 4201u);
  // The proposed name starts with "MKS-80-Backup-".
  EXPECT_EQ(proposedName.rfind("MKS-80-Backup-", 0), 0u);
  // Consumed: a second choice has nothing left.
  EXPECT_EQ(link.plug->MksBulkDumpFormatChoice("mid", SaveAs("again.mid"), nullptr),
            (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
  EXPECT_FALSE(fs::exists(dir / "again.mid"));
}

TEST_F(Mks80FormatChoiceTest, ACancelledSaveDialogWritesNothing)
{
  ReceiveDump(2);
  // The dialog answers false, as a cancel.
  const json reply = link.plug->MksBulkDumpFormatChoice(
      "mid", [](const std::string&, fs::path&) { return false; }, nullptr);
  EXPECT_EQ(reply, (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}}));
  // Nothing is written.
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(Mks80FormatChoiceTest, AnUnwritableFileIsAnErrorWithTheWritersText)
{
  ReceiveDump(2);
  fs::create_directories(dir / "taken.mid"); // a folder stands where the file should go
  const json reply = link.plug->MksBulkDumpFormatChoice("mid", SaveAs("taken.mid"), nullptr);
  EXPECT_EQ(reply["status"], "error");
  // The error names the path it could not write.
  EXPECT_NE(reply["message"].get<std::string>().find((dir / "taken.mid").string()), std::string::npos);
}

TEST_F(Mks80FormatChoiceTest, PatchToneHandsTheFramesToThePageWithTheFolder)
{
  ReceiveDump(3);
  std::string title;
  // Only the folder dialog is given; the save dialog is null, as this choice does not use it.
  const json reply = link.plug->MksBulkDumpFormatChoice("patchTone", nullptr,
                                                        [&](const std::string& t, fs::path& chosen)
                                                        {
                                                          title = t;
                                                          chosen = dir;
                                                          return true;
                                                        });
  std::vector<uint8_t> expected;
  for (int k = 0; k < 3; ++k)
  {
    const auto m = Dat(3, k);
    expected.insert(expected.end(), m.begin(), m.end());
  }
  // The raw frames go to the page in Base64, under importMksDump, with the chosen folder.
  EXPECT_EQ(reply, (json{{"operation", "importMksDump"},
                         {"status", "ok"},
                         {"data", odl::Base64Encode(expected.data(), expected.size())},
                         {"patchFolderPath", dir.string()},
                         {"sourceName", "MKS-80 MIDI dump"},
                         {"datMessages", 3}}));
  // The folder dialog's title names the .onp patch files.
  EXPECT_EQ(title, "Choose destination folder for received MKS-80 Patches (.onp)");
}

TEST_F(Mks80FormatChoiceTest, AnUnknownChoiceIsAnErrorAndStillConsumesTheDump)
{
  ReceiveDump(1);
  EXPECT_EQ(
      link.plug->MksBulkDumpFormatChoice("wav", nullptr, nullptr),
      (json{{"operation", "mksBulkDumpFormatChoice"}, {"status", "error"}, {"message", "Unknown format choice"}}));
  // The dump is cleared even though the choice failed.
  EXPECT_EQ(link.plug->GetReceivedDump().datCount, 0);
  EXPECT_TRUE(link.plug->GetReceivedDump().bytes.empty());
}

struct ExtensionCase
{
  // The path the dialog answered with.
  const char* chosen;
  // The path expected to be written.
  const char* written;
};

class DumpMidiFilePathTest : public ::testing::TestWithParam<ExtensionCase>
{
};

TEST_P(DumpMidiFilePathTest, KeepsMidiExtensionsAndGivesEverythingElseMid)
{
  EXPECT_EQ(odl::DumpMidiFilePath(GetParam().chosen).string(), GetParam().written);
}

// .mid, .MIDI and .Mid are kept whatever their case. Any other extension becomes .mid, and a name
// without one gains .mid. In "v1.2" the ".2" counts as the extension, giving "v1.mid".
INSTANTIATE_TEST_SUITE_P(Names, DumpMidiFilePathTest,
                         ::testing::Values(ExtensionCase{"/d/a.mid", "/d/a.mid"},
                                           ExtensionCase{"/d/a.MIDI", "/d/a.MIDI"},
                                           ExtensionCase{"/d/a.Mid", "/d/a.Mid"}, ExtensionCase{"/d/a.syx", "/d/a.mid"},
                                           ExtensionCase{"/d/backup", "/d/backup.mid"},
                                           ExtensionCase{"/d/v1.2", "/d/v1.mid"}));

} // namespace
