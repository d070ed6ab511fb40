// Bulk dumps to a simulated MKS-80 on a fake clock: DAT frames sent one per
// ACK after the device's RQF, errors, the ACK time-out, cancel and restart,
// and the preset actions that drive the transfers.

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

// --------------------------------------------------------------- send side

class Mks80SendDumpTest : public ::testing::TestWithParam<Mks80Link::Route>
{
};

// Runs once per route through the instantiation below. The idle tick before the device's request
// shows that an armed send waits and transmits nothing on its own. Each later tick can carry
// frames, and the loop stops at the first tick that yields any result.
TEST_P(Mks80SendDumpTest, SixteenFramesGoOutOnePerAckAndEndOkAfterTheFinalAck)
{
  LogCapture log;
  Mks80Link link(0, GetParam());
  // A null reply means the outcome arrives later through the results queue. The start-error tests
  // below show the immediate reply that a bad payload gets instead.
  EXPECT_TRUE(link.plug->StartMidFileDump(Frames64(16)).is_null());
  EXPECT_EQ(log.Lines("dumpMidFileStart: armed 16 DAT frames, awaiting RQF").size(), 1u);
  link.Tick();
  EXPECT_TRUE(link.TakeSentToDevice().empty()); // armed: waits for the device
  link.device.RequestDumpFromProgram();
  std::vector<json> results;
  int ticks = 0;
  // 300 is only an upper bound. The loop ends as soon as a result appears, so a transfer that
  // hangs shows up as an empty results vector in the assertion below instead of an endless loop.
  for (; ticks < 300 && results.empty(); ++ticks) // the direct line carries a frame in 82 ms
  {
    link.Tick();
    results = TakeResults(link);
  }
  ASSERT_EQ(results.size(), 1u);
  // The count is 16 because every DAT was acknowledged. In the ERR test below the same field
  // reports 4.
  EXPECT_EQ(results[0], (json{{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 16}}));
  ASSERT_EQ(link.device.FramesFromProgram().size(), 16u);
  for (int k = 0; k < 16; ++k)
    EXPECT_EQ(link.device.FramesFromProgram()[static_cast<size_t>(k)], Dat(0, k)) << k;
  EXPECT_TRUE(link.device.DumpFromProgramComplete()); // its ACK of the EOF ended the transfer
  // Exactly one 0x45 frame, the EOF, reached the device, because it is sent only once, after the
  // sixteenth DAT's acknowledgement.
  EXPECT_EQ(link.device.CountReceived(0x45), 1);
  EXPECT_EQ(log.Lines("MidFileDump: RQF received (unit=0), sent DAT 1/16").size(), 1u);
  EXPECT_EQ(log.Lines("MidFileDump: final ACK received, complete (16 DATs sent)").size(), 1u);
  // After the final acknowledgement the send flag is down. On either route the simulated port must
  // also have seen no pacing violations and no cut messages.
  EXPECT_FALSE(link.plug->mSendRunning.load());
  EXPECT_TRUE(link.device.Refused().empty());
  EXPECT_EQ(link.port->pacingViolations, 0);
  EXPECT_EQ(link.port->cutMessages, 0);
}

// The naming lambda gives the two instances the readable suffixes HostMidi and DirectPort.
INSTANTIATE_TEST_SUITE_P(BothRoutes, Mks80SendDumpTest,
                         ::testing::Values(Mks80Link::Route::kHost, Mks80Link::Route::kDirect),
                         [](const auto& info)
                         { return std::string(info.param == Mks80Link::Route::kHost ? "HostMidi" : "DirectPort"); });

// Drives a send by hand: the device's messages are injected one tick apart.
struct ManualSend
{
  // The silent fault stops the simulated device from answering by itself, so every RQF and
  // acknowledgement comes through FromDevice. The link is built with 4, and the injected frames
  // below carry 04 in their fourth byte to match.
  explicit ManualSend(int frames)
      : link(4)
  {
    link.device.SetFault(SimulatedMks80::Fault::kSilent);
    EXPECT_TRUE(link.plug->StartMidFileDump(Frames64(frames)).is_null());
  }
  // Injects one frame on the host route and then ticks once, so each message is handled before the
  // next one is injected.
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
  // With the fault set at 4, the device takes four DATs before it errs, and both FramesFromProgram
  // and the result report 4.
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
  EXPECT_EQ(results[0], (json{{"operation", "dumpMidFileStart"},
                              {"status", "error"},
                              {"message", "MKS-80 reported a communication error"},
                              {"datMessages", 4}}));
  // No 0x4F frame leaves on the tick that produces the error result. It goes out on the following
  // tick, and it is the only frame sent then.
  auto sent = link.TakeSentToDevice();
  EXPECT_EQ(CountOpcode(sent, 0x4F), 0);
  link.Tick();
  sent = link.TakeSentToDevice();
  EXPECT_EQ(sent, std::vector<std::vector<uint8_t>>{Hex("F0 41 4F 00 20 F7")});
  EXPECT_EQ(link.device.FramesFromProgram().size(), 4u);
  EXPECT_FALSE(link.plug->mSendRunning.load());
}

TEST(Mks80SendDump, AStallAfterThreeFramesSendsAnEofAndReportsAnErrorWithTheCount)
{
  LogCapture log;
  Mks80Link link(0);
  link.device.SetFault(SimulatedMks80::Fault::kAckStall, 3);
  link.plug->StartMidFileDump(Frames64(16));
  link.device.RequestDumpFromProgram();
  for (int t = 0; t < 10; ++t)
    link.Tick();
  ASSERT_EQ(link.device.FramesFromProgram().size(), 3u);
  // Discards everything sent so far, so the later take sees only the EOF that the time-out
  // produces.
  link.TakeSentToDevice();
  // The unanswered fourth frame left at `sentAt`; the time-out fires on the
  // first tick more than 5000 ms later.
  int64_t sentAt = 0;
  int dats = 0;
  // Scans the device log for the arrival of the fourth frame whose third byte is 0x42 and converts
  // its time from microseconds to milliseconds. The time-out is measured from that unanswered
  // frame.
  for (const auto& r : link.device.Log())
    if (r.bytes.size() > 2 && r.bytes[2] == 0x42 && ++dats == 4)
      sentAt = r.atMicros / 1000;
  ASSERT_GT(sentAt, 0);
  std::vector<json> results;
  int64_t firedAt = 0;
  // Steps the fake clock one millisecond at a time and calls OnIdle directly, so firedAt records
  // the first millisecond at which a result appears. The sentAt + 6000 bound stops the loop if the
  // time-out never fires.
  for (int64_t ms = link.clock.nowMicros / 1000; ms < sentAt + 6000 && results.empty(); ++ms)
  {
    SetNowMs(link, ms);
    link.plug->OnIdle();
    results = TakeResults(link);
    firedAt = ms;
  }
  // If the fourth DAT left at 1000 ms, the call at 6000 ms yields nothing and the call at 6001 ms
  // yields the error, because the elapsed time must exceed 5000 ms.
  EXPECT_EQ(firedAt, sentAt + 5001);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], "error");
  EXPECT_EQ(results[0]["datMessages"], 3);
  EXPECT_EQ(results[0]["message"],
            "MKS-80 stopped responding: 3 of 16 DAT messages were acknowledged (timed out after 5s)");
  // The EOF sent after the time-out leaves through host output, which reaches the device only when
  // flushed.
  link.FlushHostOutput();
  EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 45 00 20 F7")});
  EXPECT_EQ(log.Lines("MidFileDump: ACK timeout (5s), sent EOF and finished (3 DATs ACKed)").size(), 1u);
}

TEST(Mks80SendDump, TheAckTimeoutFiresAt5001MsNotAt5000)
{
  ManualSend s(2);
  // Fixing the clock at 200000 ms makes frame 1's departure time, given in the next comment,
  // exact.
  SetNowMs(s.link, 200000);
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7"); // RQF: frame 1 leaves at 200020 ms
  ASSERT_EQ(CountOpcode(s.link.TakeSentToDevice(), 0x42), 1);
  // Exactly 5000 ms after frame 1 nothing happens. One millisecond later the error appears with 0
  // DATs, because frame 1 itself was never acknowledged.
  SetNowMs(s.link, 200020 + 5000);
  s.link.plug->OnIdle();
  EXPECT_TRUE(TakeResults(s.link).empty());
  SetNowMs(s.link, 200020 + 5001);
  s.link.plug->OnIdle();
  const auto results = TakeResults(s.link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["status"], "error");
  EXPECT_EQ(results[0]["datMessages"], 0);
}

// Both DATs are acknowledged, and the second acknowledgement sends the EOF, which the silent
// device never acknowledges. Over 300 ticks the time-out closes the transfer with status ok and 2
// DATs, not an error, and sends one more EOF.
TEST(Mks80SendDump, OnlyTheFinalAckMissingIsStillOk)
{
  ManualSend s(2);
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  s.FromDevice("F0 41 43 04 20 F7");
  s.FromDevice("F0 41 43 04 20 F7"); // the EOF leaves
  const auto sent = s.link.TakeSentToDevice();
  EXPECT_EQ(CountOpcode(sent, 0x42), 2);
  EXPECT_EQ(sent.back(), Hex("F0 41 45 04 20 F7")); // on the unit of the RQF
  for (int t = 0; t < 300; ++t)
    s.link.Tick();
  const auto results = TakeResults(s.link);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (json{{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 2}}));
  EXPECT_EQ(CountOpcode(s.link.TakeSentToDevice(), 0x45), 1); // the time-out's EOF
}

TEST(Mks80SendDump, CancelWhileArmedSendsNoEofAndTheNextRqfIsRejected)
{
  LogCapture log;
  ManualSend s(3);
  // Cancel answers at once with a complete result object, and that object carries the start
  // operation's name, not dumpMidFileCancel.
  const json reply = s.link.plug->CancelMidFileDump();
  EXPECT_EQ(reply, (json{{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 0}}));
  EXPECT_EQ(log.Lines("dumpMidFileCancel: aborted (0 DATs sent before cancel, no EOF, was awaiting RQF)").size(), 1u);
  // After a cancel while armed, nothing waits for an RQF any more. The device's RQF therefore gets
  // the same lone 0x4F frame that a failed start produces.
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  EXPECT_EQ(s.link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 4F 04 20 F7")});
}

TEST(Mks80SendDump, CancelWhileRunningSendsAnEofAndIgnoresLaterAcks)
{
  LogCapture log;
  ManualSend s(5);
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  s.FromDevice("F0 41 43 04 20 F7");
  s.FromDevice("F0 41 43 04 20 F7");
  s.link.TakeSentToDevice();
  // Two acknowledgements had arrived, so the cancel reports 2 DATs. Its EOF goes out through host
  // output and appears only after FlushHostOutput.
  const json reply = s.link.plug->CancelMidFileDump();
  EXPECT_EQ(reply, (json{{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 2}}));
  s.link.FlushHostOutput();
  EXPECT_EQ(s.link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 45 04 20 F7")});
  EXPECT_EQ(log.Lines("dumpMidFileCancel: aborted (2 DATs sent before cancel, EOF sent)").size(), 1u);
  // An acknowledgement arriving after the cancel causes no further frame, and even 300 ticks later
  // no time-out result appears.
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
  // Starting again with two new frames, built by Frames64(2, 9), while the five-frame send runs
  // drops the old transfer without an EOF or a result. The new frames then wait for a fresh RQF.
  EXPECT_TRUE(s.link.plug->StartMidFileDump(Frames64(2, 9)).is_null());
  for (int t = 0; t < 300; ++t)
    s.link.Tick();
  EXPECT_TRUE(s.link.TakeSentToDevice().empty()); // no EOF, no time-out
  EXPECT_TRUE(TakeResults(s.link).empty());
  s.FromDevice("F0 41 41 04 20 4D 4B 53 2D 38 30 00 F7");
  EXPECT_EQ(s.link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Dat(9, 0)}); // sent as found
}

struct StartErrorCase
{
  const char* name;
  std::string data;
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
  // A rejected payload leaves mSendArmed false, so a later RQF is answered with the 0x4F frame
  // instead of a DAT.
  EXPECT_FALSE(link.plug->mSendArmed.load());
  link.FromDevice(kRqf0, Mks80Link::Route::kHost);
  link.Tick();
  EXPECT_EQ(link.TakeSentToDevice(), std::vector<std::vector<uint8_t>>{Hex("F0 41 4F 00 20 F7")});
}

// This frame's third byte is 0x35 rather than 0x42, so its base64 form decodes but contains no DAT
// frame.
const std::vector<uint8_t> kAprOnly = Hex("F0 41 35 00 20 30 01 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E F7");

// There is one case for each stage that can refuse a payload: no text at all, text that is not
// base64, and valid base64 whose frames include no DAT.
INSTANTIATE_TEST_SUITE_P(Payloads, Mks80StartErrorTest,
                         ::testing::Values(StartErrorCase{"Empty", "", "Empty payload"},
                                           StartErrorCase{"NotBase64", "F0*41", "base64 decode failed"},
                                           StartErrorCase{"NoDat", odl::Base64Encode(kAprOnly.data(), kAprOnly.size()),
                                                          "No MKS-80 DAT frames found in payload"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reply counts five SysEx messages. After the host output is flushed, the device is on program
// 0 and has received four frames whose third byte is 0x35.
TEST(Mks80SendCurrent, TheCurrentSoundIsFiveMessages)
{
  Mks80Link link(0);
  EXPECT_EQ(link.plug->DumpCurrentToMidi(),
            (json{{"operation", "dumpCurrentToMidi"}, {"status", "ok"}, {"sysexMessages", 5}}));
  link.FlushHostOutput();
  EXPECT_EQ(link.device.Program(), 0);
  EXPECT_EQ(link.device.CountReceived(0x35), 4);
}

// ------------------------------------------------------------ preset actions

struct ActionCase
{
  const char* name;
  const char* operation;
  json request;
  json reply;
};

class Mks80DumpActionTest : public ::testing::TestWithParam<ActionCase>
{
};

TEST_P(Mks80DumpActionTest, ReadsItsKeysWithDefaults)
{
  Mks80Link link(0);
  // Keeping the device silent means that no action which arms or requests a dump gets an answer
  // during the test, so only the immediate return is compared.
  link.device.SetFault(SimulatedMks80::Fault::kSilent);
  const ActionCase& c = GetParam();
  EXPECT_EQ(link.plug->RunDumpPresetAction(c.operation, c.request, nullptr, nullptr), c.reply);
}

// A null reply marks an action that answers later. A number under "data" counts as an empty
// payload, the format choice defaults to cancelled, dumpCurrentToMidi accepts even an array as its
// request, and an unknown operation is answered with an error that echoes its name.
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

} // namespace
