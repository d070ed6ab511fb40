// Bulk dumps from a simulated MKS-80 on a fake clock: the capture of the
// device's memory, asked for or not, and the request's time-out.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "Mks80DumpSupport.h"

using namespace odl::test;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{

// ------------------------------------------------------------ receive side

enum class DumpStart
{
  kRequestAnswered,  // the program's RQF starts the device (unit 0)
  kRequestThenPanel, // the device on unit 3 ignores the RQF on unit 0; its panel starts the dump
  kUnasked           // the device's panel, without a request
};

// One way of starting a dump, on a given device unit.
struct CaptureCase
{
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
  // The harness is set up for the case's unit. Its device is then replaced by one whose memory
  // spans 16 DAT frames, matching the 16 datMessages below.
  Mks80Link link(c.unit);
  link.device = SimulatedMks80(c.unit, 16);
  if (c.start != DumpStart::kUnasked)
  {
    // The request always goes out as the unit 0 RQF, even toward a device on unit 3.
    link.plug->RequestMksBulkDump();
    // The request is sent to the device only once the host output is flushed.
    link.FlushHostOutput();
    EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{kRqf0});
    EXPECT_EQ(log.Lines("requestMksBulkDump: sent RQF (13 bytes)").size(), 1u);
  }
  // In both panel cases the device starts its dump without being asked; the unit 3 device ignored
  // the unit 0 request.
  if (c.start != DumpStart::kRequestAnswered)
    link.device.StartDumpToProgram();
  // Up to 40 ticks let the whole dump through; the assert below fails if it has not finished.
  for (int t = 0; t < 40 && !link.device.DumpToProgramComplete(); ++t)
    link.Tick();
  ASSERT_TRUE(link.device.DumpToProgramComplete());
  // WSF, 16 DAT and EOF, each acknowledged on the device's unit.
  const auto sent = link.TakeSentToDevice();
  // Opcode 0x43 (byte 2) is the acknowledgement: 1 WSF + 16 DAT + 1 EOF = 18.
  EXPECT_EQ(CountOpcode(sent, 0x43), 18);
  // Each acknowledgement carries the device's unit in byte 3, not the request's unit 0.
  for (const auto& m : sent)
    EXPECT_EQ(m[3], c.unit);
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  // The finished capture is offered to the page exactly once.
  EXPECT_EQ(results[0], (json{{"operation", "mksBulkDumpAvailable"},
                              {"status", "ok"},
                              {"datMessages", 16},
                              {"sourceName", "MKS-80 MIDI dump"}}));
  EXPECT_EQ(link.plug->GetReceivedDump().datCount, 16);
  // The captured bytes are the device's frames joined exactly as sent.
  EXPECT_EQ(link.plug->GetReceivedDump().bytes, DeviceFrames(link.device));
  // The request was answered: no time-out later.
  for (int t = 0; t < 300; ++t)
    link.Tick();
  EXPECT_TRUE(TakeResults(link).empty());
  // The device refused none of the program's messages.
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
  // An EOF with no frames before it offers nothing.
  link.FromDevice(Hex("F0 41 45 02 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  EXPECT_TRUE(TakeResults(link).empty());
  // Three DAT frames open a capture even without a WSF, and the next EOF closes it.
  for (int k = 0; k < 3; ++k)
    link.FromDevice(Dat(2, k), Mks80Link::Route::kHost);
  link.Tick();
  link.FromDevice(Hex("F0 41 45 02 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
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
  // The first batch holds a WSF, 2 frames, a second WSF that restarts the capture, 1 frame and an
  // EOF, which is offered with 1 frame. The second batch is a full dump of 2 frames.
  Mks80Link link(1);
  const auto wsf = Hex("F0 41 40 01 20 4D 4B 53 2D 38 30 00 F7");
  const auto eof = Hex("F0 41 45 01 20 F7");
  for (const auto& m : {wsf, Dat(1, 1), Dat(1, 2), wsf, Dat(1, 3), eof})
    link.FromDevice(m, Mks80Link::Route::kHost);
  link.Tick();
  for (const auto& m : {wsf, Dat(1, 4), Dat(1, 5), eof})
    link.FromDevice(m, Mks80Link::Route::kHost);
  link.Tick();
  // Both dumps are offered, and the received dump is the later one.
  EXPECT_EQ(TakeResults(link).size(), 2u);
  auto expected = Dat(1, 4);
  const auto second = Dat(1, 5);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(link.plug->GetReceivedDump().datCount, 2);
  EXPECT_EQ(link.plug->GetReceivedDump().bytes, expected);
}

TEST(Mks80Capture, ACaptureKeepsAtMost256FramesAndLogsTheRestOnce)
{
  LogCapture log;
  Mks80Link link(0);
  // 300 frames arrive, with a tick after every 50.
  for (int k = 0; k < 300; ++k)
  {
    link.FromDevice(Dat(0, k), Mks80Link::Route::kHost);
    if (k % 50 == 49)
      link.Tick();
  }
  link.Tick();
  link.FromDevice(Hex("F0 41 45 00 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["datMessages"], 256);
  // 256 frames of 255 bytes each: 5 header bytes, 248 data bytes, a checksum and F7.
  EXPECT_EQ(link.plug->GetReceivedDump().bytes.size(), 256u * 255u);
  EXPECT_EQ(log.Lines("BulkDumpCapture: 256 DAT frames captured, further frames discarded").size(), 1u);
  // 300 DAT frames plus the EOF give 301 acknowledgements, including those for discarded frames.
  EXPECT_EQ(CountOpcode(link.TakeSentToDevice(), 0x43), 301); // every frame is still acknowledged
}

TEST(Mks80Capture, ARequestWithoutAnswerTimesOutOnTheFirstTickPast5000Ms)
{
  Mks80Link link(0);
  // A silent device never answers, so only the clock can end the request.
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  SetNowMs(link, 100000);
  link.plug->RequestMksBulkDump();
  // Exactly 5000 ms after the request, nothing has timed out yet.
  SetNowMs(link, 105000);
  link.plug->OnIdle();
  EXPECT_TRUE(TakeResults(link).empty());
  // One millisecond later the time-out fires.
  SetNowMs(link, 105001);
  link.plug->OnIdle();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (json{{"operation", "requestMksBulkDump"},
                              {"status", "error"},
                              {"message", "Timed out waiting for MKS-80 response (5s)"}}));
  // Later idle ticks do not repeat the error.
  SetNowMs(link, 120000);
  link.plug->OnIdle();
  EXPECT_TRUE(TakeResults(link).empty()); // once
  link.FlushHostOutput();
  // The time-out sends nothing to the device; only the original request was ever sent.
  EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{kRqf0}); // nothing but the request
}

TEST(Mks80Capture, AWsfAndThenSilenceNeverTimesOut)
{
  Mks80Link link(0);
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  link.plug->RequestMksBulkDump();
  // Once a WSF has arrived, no time-out ends the wait for frames.
  link.FromDevice(Hex("F0 41 40 00 20 4D 4B 53 2D 38 30 00 F7"), Mks80Link::Route::kHost);
  // 1000 ticks span 20 s, so each Tick advances the fake clock by 20 ms.
  for (int t = 0; t < 1000; ++t) // 20 s
    link.Tick();
  EXPECT_TRUE(TakeResults(link).empty());
  // The capture is still open: frames and an EOF complete it.
  link.FromDevice(Dat(0, 7), Mks80Link::Route::kHost);
  link.FromDevice(Hex("F0 41 45 00 20 F7"), Mks80Link::Route::kHost);
  link.Tick();
  const auto results = TakeResults(link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["operation"], "mksBulkDumpAvailable");
}

} // namespace
