// Ondrel: bulk dumps with the MKS-80. The receive side collects the DAT
// frames the device sends after its WSF (asked for with an RQF, or not) and
// offers the completed dump to the page; the send side arms DAT frames from
// the page, waits for the device's RQF and sends one frame per ACK, then the
// EOF. The idle tick consumes the handshake records that DirectSysEx queued
// in BulkQueue and checks the time-outs. UI thread only.

#include <cstdio>

#include "core/JsonAccess.h"
#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/OperationReply.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80Messages.h"

namespace odl
{

namespace
{
// The one time-out serves both sides: on receive it counts from the RQF until a WSF or DAT
// arrives, on send from the last frame or EOF sent. The page's messages say "5s", so they must
// change with it.
constexpr int64_t kDumpTimeoutMs = 5000;
// A full memory is 16 frames; a capture keeps at most this many.
constexpr int32_t kMaxCaptureFrames = 256;
} // namespace

// Truncates the microsecond clock to milliseconds. Time-outs compare differences, so the clock's
// origin does not matter, but mLastSendMs uses 0 to mean nothing sent yet.
int64_t Ondrel::SteadyNowMs() const
{
  return Mks80NowMicros() / 1000;
}

// Leaves mCapturing and mAwaitingDump alone; each caller sets them for its own case.
void Ondrel::ResetCapture()
{
  mCaptureBuffer.clear();
  mCaptureDatCount = 0;
  mCaptureFullLogged = false;
}

void Ondrel::RequestMksBulkDump()
{
  // Setting mAwaitingDump starts the receive time-out that RunBulkTransfers checks; the first WSF
  // or DAT that arrives stops it.
  mDumpRequestMs = SteadyNowMs();
  mAwaitingDump = true;
  mCapturing = true;
  ResetCapture();
  uint8_t rqf[hwlink::kFileRequestBytes];
  const int32_t n = hwlink::BuildRqf(0, rqf, sizeof(rqf));
  SendMks80Sysex(rqf, n);
  ODL_LOG("requestMksBulkDump: sent RQF (%d bytes)", n);
}

// Rebuilds each DAT as a whole System Exclusive frame (start, Roland ID, opcode, unit's low 4
// bits, format, kDatDataBytes of data, checksum, end), so the dump is the frames back to back.
// completed is only ever set to true here, never cleared.
void Ondrel::CaptureRecord(const Mks80BulkRecord& rec, bool& completed)
{
  switch (rec.opcode)
  {
  // A WSF starts a fresh dump and drops any partial one.
  case hwlink::kOpWsf:
    ResetCapture();
    mCapturing = true;
    mAwaitingDump = false;
    break;
  case hwlink::kOpDat:
  {
    // A DAT with no WSF before it still opens a capture, so a dump the device sends unasked is
    // kept.
    if (!mCapturing)
    {
      ResetCapture();
      mCapturing = true;
    }
    mAwaitingDump = false;
    // Past the limit further DATs are dropped, but the capture stays open, so the EOF still
    // delivers the first 256 frames. The log line appears once per capture.
    if (mCaptureDatCount >= kMaxCaptureFrames)
    {
      if (!mCaptureFullLogged)
      {
        mCaptureFullLogged = true;
        ODL_LOG("BulkDumpCapture: %d DAT frames captured, further frames discarded", kMaxCaptureFrames);
      }
      break;
    }
    mCaptureBuffer.insert(mCaptureBuffer.end(), {hwlink::kSysExStart, hwlink::kRolandId, hwlink::kOpDat,
                                                 static_cast<uint8_t>(rec.unit & 0x0F), rec.format});
    mCaptureBuffer.insert(mCaptureBuffer.end(), rec.data, rec.data + hwlink::kDatDataBytes);
    mCaptureBuffer.push_back(rec.checksum);
    mCaptureBuffer.push_back(hwlink::kSysExEnd);
    ++mCaptureDatCount;
    break;
  }
  case hwlink::kOpEof:
    // An EOF with no capture or no frames delivers nothing. If two dumps end in one tick, the
    // later one replaces the earlier.
    if (mCapturing && !mCaptureBuffer.empty())
    {
      mCompletedThisTick.bytes.swap(mCaptureBuffer);
      mCompletedThisTick.datCount = mCaptureDatCount;
      completed = true;
    }
    ResetCapture();
    mCapturing = false;
    break;
  default:
    break;
  }
}

// mLastSendMs = 0 switches off the send time-out in RunBulkTransfers. mSendUnit is kept.
void Ondrel::ResetSendSide()
{
  mSendRunning.store(false, std::memory_order_release);
  mSendArmed.store(false, std::memory_order_release);
  mSendPayload.clear();
  mSendFrames.clear();
  mSendNext = 0;
  mSendAcks = 0;
  mLastSendMs = 0;
}

// Every send outcome is reported under "dumpMidFileStart", with the count of acknowledged frames.
void Ondrel::SendDumpTransferResult(const std::string& status, int32_t count, const std::string& message)
{
  nlohmann::json reply = MakeOperationReply("dumpMidFileStart", status, message);
  reply["datMessages"] = count;
  SendJsonToUI(*this, kMsgTagPresetActionResult, reply);
}

void Ondrel::SendBulkDumpTimeout()
{
  SendJsonToUI(*this, kMsgTagPresetActionResult,
               MakeOperationReply("requestMksBulkDump", "error", "Timed out waiting for MKS-80 response (5s)"));
}

// Example with 3 frames: RQF sends DAT 1 (next 1); ACK sends DAT 2 (acks 1); ACK sends DAT 3 (acks
// 2); ACK sends the EOF (acks 3, next 4); the next ACK reports ok with 3.
void Ondrel::SendRecord(const Mks80BulkRecord& rec)
{
  const int32_t frameCount = static_cast<int32_t>(mSendFrames.size());
  // A running transfer always has its frames.
  const bool running = mSendRunning.load(std::memory_order_acquire) && frameCount > 0;
  auto sendFrame = [&](int32_t k)
  {
    const hwlink::DatFrameRef& f = mSendFrames[static_cast<size_t>(k)];
    SendMks80SysexSlice(mSendPayload, f.offset, f.length);
    mLastSendMs = SteadyNowMs();
  };
  auto sendEof = [&]
  {
    uint8_t eof[hwlink::kHandshakeBytes];
    SendMks80Sysex(eof, hwlink::BuildEof(mSendUnit, eof, sizeof(eof)));
  };

  switch (rec.opcode)
  {
  case hwlink::kOpRqf:
    // Ignored unless armed. Arming clears when a transfer starts, so a second RQF during a running
    // transfer does nothing.
    if (!mSendArmed.load(std::memory_order_acquire) || mSendFrames.empty())
      return;
    mSendArmed.store(false, std::memory_order_release);
    mSendRunning.store(true, std::memory_order_release);
    // The unit from the RQF addresses the later EOF and any RJC.
    mSendUnit = rec.unit;
    mSendNext = 0;
    mSendAcks = 0;
    sendFrame(0);
    mSendNext = 1;
    ODL_LOG("MidFileDump: RQF received (unit=%d), sent DAT 1/%zu", rec.unit, mSendFrames.size());
    return;
  case hwlink::kOpAck:
    if (!running)
      return;
    if (mSendNext < frameCount)
    {
      ++mSendAcks;
      sendFrame(mSendNext);
      ++mSendNext;
    }
    else if (mSendNext == frameCount)
    {
      ++mSendAcks;
      sendEof();
      ++mSendNext;
      // sendEof stamps no time, so this restarts the time-out for the final ACK.
      mLastSendMs = SteadyNowMs();
      ODL_LOG("MidFileDump: sent EOF, awaiting final ACK");
    }
    else
    {
      const int32_t acks = mSendAcks;
      SendDumpTransferResult("ok", acks, "");
      ResetSendSide();
      ODL_LOG("MidFileDump: final ACK received, complete (%d DATs sent)", acks);
    }
    return;
  case hwlink::kOpErr:
  case hwlink::kOpRjc:
  {
    // ERR or RJC are ignored while a transfer is only armed; during a running one they end it with
    // an error.
    if (!running)
      return;
    ReplyQueue.Push(Mks80Reply{hwlink::kOpRjc, mSendUnit}); // sent by the next tick
    const int32_t acks = mSendAcks;
    ResetSendSide();
    SendDumpTransferResult("error", acks, "MKS-80 reported a communication error");
    ODL_LOG("MidFileDump: aborted on ERR/RJC from MKS-80");
    return;
  }
  default:
    return;
  }
}

// Drains the whole queue: WSF, DAT and EOF go to capture, the rest to the send side. Then it
// delivers a finished dump and checks both time-outs.
void Ondrel::RunBulkTransfers()
{
  // Every record is taken in the tick that queued it, so the ring never
  // fills across ticks.
  bool completed = false;
  Mks80BulkRecord rec;
  while (BulkQueue.Pop(rec))
  {
    if (rec.opcode == hwlink::kOpWsf || rec.opcode == hwlink::kOpDat || rec.opcode == hwlink::kOpEof)
      CaptureRecord(rec, completed);
    else
      SendRecord(rec);
  }

  const int64_t now = SteadyNowMs();
  if (completed)
  {
    // Replaces any earlier dump the page has not yet consumed with a format choice.
    mReceivedDump.bytes.swap(mCompletedThisTick.bytes);
    mReceivedDump.datCount = mCompletedThisTick.datCount;
    mCompletedThisTick = ReceivedDump{};
    mAwaitingDump = false;
    nlohmann::json reply = MakeOperationReply("mksBulkDumpAvailable", "ok", "");
    reply["datMessages"] = mReceivedDump.datCount;
    reply["sourceName"] = "MKS-80 MIDI dump";
    SendJsonToUI(*this, kMsgTagPresetActionResult, reply);
  }

  // Once a WSF or DAT has arrived, mAwaitingDump is false, so this check no longer applies to that
  // capture.
  if (mAwaitingDump && now - mDumpRequestMs > kDumpTimeoutMs)
  {
    mAwaitingDump = false;
    mCapturing = false;
    ResetCapture();
    SendBulkDumpTimeout();
  }

  // An armed transfer still waiting for its RQF has mLastSendMs 0 and never times out here.
  if (mSendRunning.load(std::memory_order_acquire) && mLastSendMs > 0 && now - mLastSendMs > kDumpTimeoutMs)
  {
    uint8_t eof[hwlink::kHandshakeBytes];
    SendMks80Sysex(eof, hwlink::BuildEof(mSendUnit, eof, sizeof(eof)));
    const int32_t acks = mSendAcks;
    const int32_t frames = static_cast<int32_t>(mSendFrames.size());
    ResetSendSide();
    // Only a transfer whose every frame was acknowledged (the final ACK after
    // the EOF may be missing) is a success.
    if (acks >= frames)
    {
      SendDumpTransferResult("ok", acks, "");
    }
    else
    {
      char message[160];
      std::snprintf(message, sizeof(message),
                    "MKS-80 stopped responding: %d of %d DAT messages were acknowledged (timed out after 5s)", acks,
                    frames);
      SendDumpTransferResult("error", acks, message);
    }
    ODL_LOG("MidFileDump: ACK timeout (5s), sent EOF and finished (%d DATs ACKed)", acks);
  }
}

// On success it returns null: the reply comes later from SendRecord or the time-out. Each failure
// clears the payload, so nothing stays armed.
nlohmann::json Ondrel::StartMidFileDump(const std::string& base64)
{
  // A transfer that was running ends here, without an EOF and without a reply.
  ResetSendSide();
  const char* op = "dumpMidFileStart";
  if (base64.empty())
    return MakeOperationReply(op, "error", "Empty payload");
  if (!Base64Decode(base64, mSendPayload))
  {
    mSendPayload.clear();
    return MakeOperationReply(op, "error", "base64 decode failed");
  }
  // The frames are offsets and lengths into mSendPayload, so the payload must outlive them;
  // ResetSendSide clears both together.
  mSendFrames = hwlink::FindDatFrames(mSendPayload);
  if (mSendFrames.empty())
  {
    mSendPayload.clear();
    return MakeOperationReply(op, "error", "No MKS-80 DAT frames found in payload");
  }
  mSendArmed.store(true, std::memory_order_release);
  ODL_LOG("dumpMidFileStart: armed %zu DAT frames, awaiting RQF", mSendFrames.size());
  return nullptr;
}

nlohmann::json Ondrel::CancelMidFileDump()
{
  // The exchange reads and clears the running flag in one step. An EOF goes out only if the device
  // had already asked with an RQF.
  const bool wasRunning = mSendRunning.exchange(false, std::memory_order_acq_rel);
  mSendArmed.store(false, std::memory_order_release);
  if (wasRunning)
  {
    uint8_t eof[hwlink::kHandshakeBytes];
    SendMks80Sysex(eof, hwlink::BuildEof(mSendUnit, eof, sizeof(eof)));
  }
  // Read before ResetSendSide zeroes it.
  const int32_t count = mSendAcks;
  ResetSendSide();
  nlohmann::json reply = MakeOperationReply("dumpMidFileStart", "cancelled", "");
  reply["datMessages"] = count;
  ODL_LOG("dumpMidFileCancel: aborted (%d DATs sent before cancel, %s)", count,
          wasRunning ? "EOF sent" : "no EOF, was awaiting RQF");
  return reply;
}

nlohmann::json Ondrel::DumpCurrentToMidi()
{
  // The reply is ok only when exactly 5 messages were reported. Any other count is an error, and
  // the count is returned either way.
  const int n = SendCurrentSoundToMks80();
  nlohmann::json reply =
      MakeOperationReply("dumpCurrentToMidi", n == 5 ? "ok" : "error", n == 5 ? "" : "Failed to build APR sequence.");
  reply["sysexMessages"] = n;
  return reply;
}

nlohmann::json Ondrel::RunDumpPresetAction(const std::string& operation, const nlohmann::json& request,
                                           const DumpSaveDialog& saveDialog, const DumpFolderDialog& folderDialog)
{
  if (operation == "requestMksBulkDump")
  {
    RequestMksBulkDump();
    // The answer comes later as "mksBulkDumpAvailable" or as a time-out.
    return nullptr;
  }
  if (operation == "mksBulkDumpFormatChoice")
    return MksBulkDumpFormatChoice(JsonGetString(request, "choice", "cancel"), saveDialog, folderDialog);
  if (operation == "dumpMidFileStart")
    return StartMidFileDump(JsonGetString(request, "data", ""));
  if (operation == "dumpMidFileCancel")
    return CancelMidFileDump();
  if (operation == "dumpCurrentToMidi")
    return DumpCurrentToMidi();
  return MakeOperationReply(operation, "error", "Unknown operation");
}

nlohmann::json Ondrel::MksBulkDumpFormatChoice(const std::string& choice, const DumpSaveDialog& saveDialog,
                                               const DumpFolderDialog& folderDialog)
{
  // Every choice consumes the dump.
  ReceivedDump dump;
  // The dump is moved out before any check, so every path, errors included, leaves no dump; the
  // page must request a new one.
  dump.bytes.swap(mReceivedDump.bytes);
  dump.datCount = mReceivedDump.datCount;
  mReceivedDump = ReceivedDump{};
  const char* op = "mksBulkDumpFormatChoice";
  if (choice == "cancel" || dump.bytes.empty())
    return MakeOperationReply(op, "cancelled", "");
  if (choice == "patchTone")
    return ImportReceivedMks80Dump(dump.bytes, dump.datCount, folderDialog);
  if (choice == "mid")
    return DispatchMks80DumpAsMidiFile(dump.bytes, dump.datCount, saveDialog);
  return MakeOperationReply(op, "error", "Unknown format choice");
}

} // namespace odl
