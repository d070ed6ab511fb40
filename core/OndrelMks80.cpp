// Ondrel: the MKS-80 link of the plug-in object. Received System Exclusive
// is classified here and turned into parameter changes, handshake records
// and replies for the idle tick; everything the program sends to the device
// leaves through SendMks80Sysex. The link thread only (the thread of the idle
// tick, see Ondrel.h), except DeliverHostSysExOut (the audio thread).

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "core/Logger.h"
#include "core/Ondrel.h"
#include "core/ParamIndex.h"
#include "hwlink/Mks80Builders.h"
#include "hwlink/Mks80ParamTables.h"
#include "hwlink/Mks80Parsers.h"

namespace odl
{

namespace
{
// Capped log lines of the receive path per instance.
constexpr int32_t kMaxSysExLogLines = 100;
constexpr int kMaxDirectPollsPerTick = 64;
// The host's MIDI output record holds at most 512 bytes.
constexpr int32_t kMaxHostSysExBytes = 512;
constexpr size_t kLoggedBytes = 16;

double NormalizedOf(int32_t paramIdx, void* context)
{
  const iplug::IParam* p = static_cast<const Ondrel*>(context)->GetParam(paramIdx);
  return p ? p->GetNormalized() : 0.0;
}

// The lower tone: the builders ask for the upper tone's index.
double LowerToneNormalizedOf(int32_t paramIdx, void* context)
{
  return NormalizedOf(paramIdx + hwlink::kMks80LowerToneOffset, context);
}

// "F0 41 36 ..." : the first 16 bytes in upper-case hexadecimal.
void FormatBytes(const uint8_t* data, int32_t size, char* out, size_t outSize)
{
  size_t pos = 0;
  const size_t n = size < 0 ? 0 : std::min(static_cast<size_t>(size), kLoggedBytes);
  out[0] = '\0';
  for (size_t k = 0; k < n && pos + 4 < outSize; ++k)
    pos += static_cast<size_t>(std::snprintf(out + pos, outSize - pos, k == 0 ? "%02X" : " %02X", data[k]));
  if (static_cast<size_t>(size) > kLoggedBytes && pos + 5 < outSize)
    std::snprintf(out + pos, outSize - pos, " ...");
}
} // namespace

void Ondrel::SetDirectMidiPort(std::unique_ptr<hwlink::DirectMidiPort> port)
{
  mMidiPortIo = dynamic_cast<hwlink::MidiPortIo*>(port.get());
  mDirectPort = std::move(port);
}

void Ondrel::SetMks80Clock(std::function<int64_t()> nowMicros)
{
  mMks80Clock = std::move(nowMicros);
}

int64_t Ondrel::Mks80NowMicros() const
{
  if (mMks80Clock)
    return mMks80Clock();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool Ondrel::TakeSysExLogSlot()
{
  if (mSysExLogCount >= kMaxSysExLogLines)
    return false;
  ++mSysExLogCount;
  return true;
}

void Ondrel::DirectSysEx(const iplug::ISysEx& msg)
{
  const uint8_t* data = msg.mData;
  const int32_t size = msg.mSize;
  if (data == nullptr || size < 6)
    return;

  const hwlink::Mks80ParamChanges ipr = hwlink::ParseIpr(data, size);
  hwlink::Mks80ParamChanges apr;
  if (!ipr.ok)
    apr = hwlink::ParseApr(data, size);
  if (ipr.ok || apr.ok)
  {
    const hwlink::Mks80ParamChanges& changes = ipr.ok ? ipr : apr;
    if (!mDeviceParamSeen)
    {
      mDeviceParamSeen = true;
      ODL_LOG("DirectSysEx: first IPR/APR accepted (op=0x%02X, %d changes)", data[2], changes.count);
    }
    for (int32_t k = 0; k < changes.count; ++k)
    {
      const auto& e = changes.entries[static_cast<size_t>(k)];
      ParamChangeQueue.Push(ParamChange{e.paramIdx, e.value}); // a full ring loses it
    }
    return;
  }

  const hwlink::Mks80BulkMessage bulk = hwlink::ParseBulkMessage(data, size);
  if (bulk.ok)
  {
    Mks80BulkRecord rec;
    rec.opcode = bulk.opcode;
    rec.unit = bulk.unit;
    rec.format = hwlink::kMks80FormatType;
    switch (bulk.opcode)
    {
    case hwlink::kOpAck:
    case hwlink::kOpErr:
    case hwlink::kOpRjc:
      if (mSendRunning.load(std::memory_order_acquire))
        BulkQueue.Push(rec);
      else if (bulk.opcode != hwlink::kOpAck && TakeSysExLogSlot())
        ODL_LOG("DirectSysEx: %s received outside transfer (unit=%d), ignored",
                bulk.opcode == hwlink::kOpErr ? "ERR" : "RJC", bulk.unit);
      break;
    case hwlink::kOpRqf:
      if (mSendArmed.load(std::memory_order_acquire))
        BulkQueue.Push(rec);
      else
      {
        if (TakeSysExLogSlot())
          ODL_LOG("DirectSysEx: RQF (bulk request) received (unit=%d) but bulk send is not armed -> replied RJC",
                  bulk.unit);
        ReplyQueue.Push(Mks80Reply{hwlink::kOpRjc, bulk.unit});
      }
      break;
    default: // WSF, DAT, EOF: answered whatever the transfer state
    {
      rec.format = bulk.format;
      rec.checksum = bulk.checksum;
      if (bulk.opcode == hwlink::kOpDat)
        std::copy(bulk.data.begin(), bulk.data.end(), rec.data);
      const bool queued = BulkQueue.Push(rec);
      ReplyQueue.Push(Mks80Reply{queued ? uint8_t{hwlink::kOpAck} : uint8_t{hwlink::kOpRjc}, bulk.unit});
      break;
    }
    }
    return;
  }

  const bool badDat = bulk.opcode == hwlink::kOpDat;
  if (badDat)
    ReplyQueue.Push(Mks80Reply{hwlink::kOpErr, bulk.unit});
  if (!TakeSysExLogSlot())
    return;
  const char* reason = ipr.error                      ? ipr.error
                       : apr.error                    ? apr.error
                       : bulk.error                   ? bulk.error
                       : data[1] == hwlink::kRolandId ? "unrecognized Roland opcode"
                                                      : "non-Roland manufacturer ID";
  char hex[kLoggedBytes * 3 + 8];
  FormatBytes(data, size, hex, sizeof(hex));
  // The message's bytes travel as an argument, never as the format.
  ODL_LOG("DirectSysEx: dropped (%s)%s len=%d: %s", reason, badDat ? " -> replied ERR" : "", size, hex);
  if (mSysExLogCount >= kMaxSysExLogLines)
    ODL_LOG("DirectSysEx: further dropped-message logs suppressed");
}

void Ondrel::DrainDirectMidiIn()
{
  if (!mDirectPort || !mDirectPort->IsInputOpen())
    return;
  for (int k = 0; k < kMaxDirectPollsPerTick; ++k)
  {
    if (!mDirectPort->Poll(mDirectInBuffer))
      break;
    // Notes, controllers and other short messages from the device are dropped.
    if (mDirectInBuffer.size() >= 2 && mDirectInBuffer[0] == hwlink::kSysExStart)
      DirectSysEx(iplug::ISysEx(0, mDirectInBuffer.data(), static_cast<int>(mDirectInBuffer.size())));
  }
}

void Ondrel::HostSysExFallback()
{
  if (HostSysExQueue.ElementsAvailable() == 0)
    return;
  // While the direct input is open the device is heard there only.
  const bool directOpen = mDirectPort && mDirectPort->IsInputOpen();
  SysExRecord rec;
  while (HostSysExQueue.Pop(rec))
  {
    if (directOpen || rec.size < 2 || rec.size > SysExRecord::kMaxBytes || rec.data[0] != hwlink::kSysExStart)
      continue;
    if (!mHostSysExSeen)
    {
      mHostSysExSeen = true;
      ODL_LOG("HostSysExFallback: first sysex accepted from host MIDI in (%d bytes)", rec.size);
    }
    DirectSysEx(iplug::ISysEx(0, rec.data, rec.size));
  }
}

bool Ondrel::SendMks80ToHost(const uint8_t* data, int32_t size)
{
  // The effect edition has no MIDI output: it reaches the device through the
  // direct ports only.
  if (!DoesMIDIOut())
    return false;
  if (size < kMaxHostSysExBytes)
    return HostSysExOut.Push(data, size); // full while the host takes no blocks
  ODL_LOG("SendMks80Sysex: host fallback dropped oversized frame (%d bytes)", size);
  return false;
}

void Ondrel::PumpDirectOutput()
{
  if (mDirectPacer.PendingMessages() == 0)
    return;
  if (mDirectPort && mDirectPort->IsOutputOpen())
  {
    mDirectPacer.Pump(*mDirectPort, Mks80NowMicros());
  }
  else
  {
    // The output closed while messages waited: they take the host route.
    std::vector<uint8_t> message;
    while (mDirectPacer.TakeNext(message))
      SendOnHostRoute(message.data(), static_cast<int32_t>(message.size()));
  }
  if (mDirectPacer.PendingMessages() == 0)
    mDirectQueueFullLogged = false;
}

bool Ondrel::SendMks80Sysex(const uint8_t* data, int32_t size)
{
  if (data == nullptr || size <= 0)
    return false;
  PumpDirectOutput();
  if (mDirectPort && mDirectPort->IsOutputOpen())
  {
    const auto result = mDirectPacer.Send(*mDirectPort, data, size, Mks80NowMicros());
    if (result == hwlink::Mks80SendPacer::Result::kDropped && !mDirectQueueFullLogged)
    {
      mDirectQueueFullLogged = true;
      ODL_LOG("SendMks80Sysex: direct output backlog full, dropped frame (%d bytes)", size);
    }
    return result == hwlink::Mks80SendPacer::Result::kSent || result == hwlink::Mks80SendPacer::Result::kQueued;
  }
  return SendOnHostRoute(data, size);
}

bool Ondrel::SendIprIfLineFree(const uint8_t* ipr)
{
  PumpDirectOutput();
  const int64_t now = Mks80NowMicros();
  if (mDirectPort && mDirectPort->IsOutputOpen())
    return mDirectPacer.SendIfLineFree(*mDirectPort, ipr, hwlink::kIprBuiltBytes, now) ==
           hwlink::Mks80SendPacer::Result::kSent;
  // The host's ring takes one only while a block hands the host all that
  // waits there (at most kMaxOutputSysEx messages a block), so values never
  // grow stale in it when the host's blocks come far apart.
  constexpr size_t kBlockOfIprs =
      static_cast<size_t>(kMaxOutputSysEx - 1) * (hwlink::kIprBuiltBytes + iplug::SysExByteRing::kLengthBytes);
  return mHostLine.HasRoom(now) && HostSysExOut.UsedBytes() <= kBlockOfIprs &&
         SendOnHostRoute(ipr, hwlink::kIprBuiltBytes);
}

bool Ondrel::SendOnHostRoute(const uint8_t* data, int32_t size)
{
  if (!SendMks80ToHost(data, size))
    return false;
  // The host's MIDI output leads to the device's line as well: what the
  // program hands it counts there, so the IPR messages leave it room.
  mHostLine.Carry(size, Mks80NowMicros());
  return true;
}

void Ondrel::SendMks80SysexSlice(const std::vector<uint8_t>& bytes, uint64_t offset, uint64_t length)
{
  const uint64_t size = bytes.size();
  // Written so that offset + length cannot overflow.
  if (!(length > 0 && offset <= size && length <= size - offset))
    return;
  if (length > static_cast<uint64_t>(INT32_MAX))
    return;
  SendMks80Sysex(bytes.data() + offset, static_cast<int32_t>(length));
}

int Ondrel::SendCurrentSoundToMks80()
{
  uint8_t buffer[64];
  int sent = 0;
  bool allQueued = true;
  auto send = [&](int32_t n)
  {
    if (n <= 0)
      return;
    allQueued = SendMks80Sysex(buffer, n) && allQueued;
    ++sent;
  };
  void* self = this;
  send(hwlink::BuildProgramNumber(0, 0, buffer, sizeof(buffer)));
  send(hwlink::BuildAprPatch(1, 0, NormalizedOf, self, buffer, sizeof(buffer)));
  send(hwlink::BuildAprPatch(2, 0, NormalizedOf, self, buffer, sizeof(buffer)));
  send(hwlink::BuildAprTone(1, 0, NormalizedOf, self, buffer, sizeof(buffer)));
  send(hwlink::BuildAprTone(2, 0, LowerToneNormalizedOf, self, buffer, sizeof(buffer)));
  // The APR messages carry every value of the sound, ahead of any later IPR.
  if (allQueued)
    RememberDeviceHoldsCurrentValues(true);
  else
    MarkSoundForIprs();
  return sent;
}

void Ondrel::SendMks80Replies()
{
  PumpDirectOutput();
  Mks80Reply reply;
  while (ReplyQueue.Pop(reply))
  {
    if (reply.opcode != hwlink::kOpAck && reply.opcode != hwlink::kOpErr && reply.opcode != hwlink::kOpRjc)
      continue;
    uint8_t bytes[hwlink::kHandshakeBytes];
    const int32_t n = hwlink::BuildHandshake(reply.opcode, reply.unit, bytes, sizeof(bytes));
    SendMks80Sysex(bytes, n);
  }
}

void Ondrel::DeliverHostSysExOut()
{
  uint8_t buffer[kMaxHostSysExBytes];
  // What does not fit into this block's output waits for the next block.
  while (NOutgoingSysEx() < kMaxOutputSysEx)
  {
    const int n = HostSysExOut.Pop(buffer, sizeof(buffer));
    if (n <= 0)
      break;
    SendSysEx(iplug::ISysEx(0, buffer, n));
  }
}

} // namespace odl
