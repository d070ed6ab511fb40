/*
 * Plays an MKS-80 on a simulated line. Receive takes one whole message from the program, checks
 * its framing, maker, unit and format, and logs it; it then changes the sound, advances one side
 * of the bulk handshake or records a refusal. Every message the model builds starts with Frame's
 * five-byte header and leaves through Emit into an outbox that TakeOutgoing empties. Outgoing
 * memory frames advance one per ACK through the mDumpOutState machine, while incoming frames are
 * kept only while mDumpInRequested is set.
 */
#include "SimulatedMks80.h"

namespace odl::test
{

namespace
{
// Command bytes as the device's documentation lists them.
constexpr uint8_t kPgr = 0x34;
constexpr uint8_t kApr = 0x35;
constexpr uint8_t kIpr = 0x36;
constexpr uint8_t kWsf = 0x40;
constexpr uint8_t kRqf = 0x41;
constexpr uint8_t kDat = 0x42;
constexpr uint8_t kAck = 0x43;
constexpr uint8_t kEof = 0x45;
constexpr uint8_t kErr = 0x4E;
constexpr uint8_t kRjc = 0x4F;
constexpr uint8_t kToneLevel = 0x20;
constexpr uint8_t kPatchLevel = 0x30;
} // namespace

SimulatedMks80::SimulatedMks80(uint8_t unit, int memoryFrames)
    : mUnit(unit)
    , mMemoryFrames(memoryFrames)
{
  // A recognisable memory image: every byte below 0x80.
  mMemory.resize(static_cast<size_t>(memoryFrames) * kFrameDataBytes);
  // Byte k holds (k*7+3) % 128, so byte 0 is 3, byte 1 is 10 and byte 20 is 143 % 128 = 15; since
  // 7 and 128 share no factor, no value repeats within any 128 bytes.
  for (size_t k = 0; k < mMemory.size(); ++k)
    mMemory[k] = static_cast<uint8_t>((k * 7 + 3) % 128);
}

void SimulatedMks80::SetFault(Fault fault, int faultFrame)
{
  mFault = fault;
  mFaultFrame = faultFrame;
}

std::vector<uint8_t> SimulatedMks80::Frame(uint8_t command) const
{
  const uint8_t maker = mFault == Fault::kForeignMaker ? 0x42 : 0x41;
  // Sets the high nibble on top of the unit number, so unit 3 goes out as 0x13.
  const uint8_t unit = mFault == Fault::kWrongUnit ? static_cast<uint8_t>(0x10 | mUnit) : mUnit;
  return {0xF0, maker, command, unit, 0x20};
}

void SimulatedMks80::Emit(std::vector<uint8_t> bytes)
{
  // A silent device loses every reply, panel edit, APR and dump frame here.
  if (mFault == Fault::kSilent)
    return;
  mOut.push_back(std::move(bytes));
}

std::vector<std::vector<uint8_t>> SimulatedMks80::TakeOutgoing()
{
  std::vector<std::vector<uint8_t>> out;
  // Swapping hands over all pending messages and leaves the outbox empty for the next call.
  out.swap(mOut);
  return out;
}

void SimulatedMks80::Reply(uint8_t command)
{
  std::vector<uint8_t> m = Frame(command);
  m.push_back(0xF7);
  Emit(std::move(m));
}

void SimulatedMks80::PanelEditTone(int group, int number, uint8_t value)
{
  SetTone(group, number, value);
  std::vector<uint8_t> m = Frame(kIpr);
  m.push_back(kToneLevel);
  m.push_back(static_cast<uint8_t>(group));
  // One pair normally; the fault repeats the same number and value 70 times, giving an IPR of 8 +
  // 140 = 148 bytes.
  const int pairs = mFault == Fault::kTooManyPairs ? 70 : 1;
  for (int k = 0; k < pairs; ++k)
  {
    m.push_back(static_cast<uint8_t>(number));
    m.push_back(value);
  }
  m.push_back(0xF7);
  Emit(std::move(m));
}

void SimulatedMks80::PanelEditPatch(int group, int number, uint8_t value)
{
  SetPatch(group, number, value);
  std::vector<uint8_t> m = Frame(kIpr);
  m.insert(m.end(), {kPatchLevel, static_cast<uint8_t>(group), static_cast<uint8_t>(number), value, 0xF7});
  Emit(std::move(m));
}

void SimulatedMks80::SendToneApr(int group)
{
  std::vector<uint8_t> m = Frame(kApr);
  m.push_back(kToneLevel);
  m.push_back(static_cast<uint8_t>(group));
  // The whole current tone of the group follows level and group, so the message is 8 + 48 = 56
  // bytes, the exact length Receive demands of a tone APR.
  m.insert(m.end(), mTone[Slot(group)].begin(), mTone[Slot(group)].end());
  m.push_back(0xF7);
  Emit(std::move(m));
}

void SimulatedMks80::SendPatchApr(int group)
{
  std::vector<uint8_t> m = Frame(kApr);
  m.push_back(kPatchLevel);
  m.push_back(static_cast<uint8_t>(group));
  // Likewise 8 + 15 = 23 bytes, the length Receive demands of a patch APR.
  m.insert(m.end(), mPatch[Slot(group)].begin(), mPatch[Slot(group)].end());
  m.push_back(0xF7);
  Emit(std::move(m));
}

std::vector<uint8_t> SimulatedMks80::DataFrame(int index) const
{
  std::vector<uint8_t> m = Frame(kDat);
  int sum = 0;
  for (int k = 0; k < kFrameDataBytes; ++k)
  {
    const uint8_t b = mMemory[static_cast<size_t>(index * kFrameDataBytes + k)];
    m.push_back(b);
    sum += b;
  }
  // The checksum makes data plus checksum a multiple of 128: data summing to 300 leaves 44, so the
  // checksum is 84 and 300 + 84 = 384 = 3 * 128; a sum already divisible gives 0, not 128.
  int checksum = (128 - sum % 128) % 128;
  if (mFault == Fault::kBadChecksum && index == mFaultFrame)
    checksum = (checksum + 1) % 128;
  m.push_back(static_cast<uint8_t>(checksum));
  m.push_back(0xF7);
  return m;
}

void SimulatedMks80::StartDumpToProgram()
{
  std::vector<uint8_t> m = Frame(kWsf);
  m.insert(m.end(), {'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7});
  Emit(std::move(m));
  // The first frame goes out only when the WSF's ACK arrives; numbering restarts at 0 with every
  // new dump.
  mDumpOutState = DumpOut::kWaitWsfAck;
  mNextFrameOut = 0;
}

void SimulatedMks80::RequestDumpFromProgram()
{
  std::vector<uint8_t> m = Frame(kRqf);
  m.insert(m.end(), {'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7});
  Emit(std::move(m));
  // Arms the receiving side so the program's DAT frames are accepted, dropping the frames and
  // finished flag of any earlier dump.
  mDumpInRequested = true;
  mDumpInComplete = false;
  mFramesIn.clear();
}

void SimulatedMks80::OnAck()
{
  switch (mDumpOutState)
  {
  case DumpOut::kWaitWsfAck:
  case DumpOut::kWaitDatAck:
    // The WSF's ACK and each DAT's ACK both ask for the next frame: with 4 frames, ACKs 1 to 4
    // bring frames 0 to 3, ACK 5 brings EOF and ACK 6 ends the dump; with no frames the first ACK
    // brings EOF.
    if (mNextFrameOut < mMemoryFrames)
    {
      Emit(DataFrame(mNextFrameOut++));
      mDumpOutState = DumpOut::kWaitDatAck;
    }
    else
    {
      Reply(kEof);
      mDumpOutState = DumpOut::kWaitEofAck;
    }
    break;
  case DumpOut::kWaitEofAck:
    mDumpOutState = DumpOut::kDone;
    break;
  default:
    break;
  }
}

int SimulatedMks80::CountReceived(uint8_t command) const
{
  int n = 0;
  for (const auto& r : mReceived)
    n += (r.bytes.size() > 2 && r.bytes[2] == command) ? 1 : 0;
  return n;
}

void SimulatedMks80::Receive(const std::vector<uint8_t>& m, int64_t nowMicros)
{
  // Logging comes before any check, so malformed messages and other units' messages appear in Log
  // too.
  mReceived.push_back({m, nowMicros});
  if (m.size() < 6 || m.front() != 0xF0 || m.back() != 0xF7)
    return Refuse("not a complete System Exclusive message");
  if (m[1] != 0x41)
    return Refuse("not Roland");
  // Only the first and last bytes may be 0x80 or above.
  for (size_t k = 1; k + 1 < m.size(); ++k)
    if (m[k] >= 0x80)
      return Refuse("status byte inside the message");
  const uint8_t command = m[2];
  // Only the low nibble selects the unit; another unit's message is ignored without a refusal.
  if ((m[3] & 0x0F) != mUnit)
    return; // another unit's message
  // DAT frames may carry 0x01 here as well as 0x20; every other command needs 0x20.
  if (m[4] != 0x20 && !(command == kDat && m[4] == 0x01))
    return Refuse("format type");
  if (mFault == Fault::kSilent)
    return;

  switch (command)
  {
  case kIpr:
  {
    // An IPR is 8 bytes of framing plus 2 per pair, so one pair gives 10 and every valid length is
    // even.
    if (m.size() < 10 || m.size() % 2 != 0)
      return Refuse("IPR length");
    const int group = m[6];
    if (group != 1 && group != 2)
      return Refuse("IPR group");
    // Pairs start at byte 7 and the loop stops before F7; with 10 bytes only bytes 7 and 8 are
    // read. Numbers out of range are skipped, not refused.
    for (size_t k = 7; k + 2 < m.size(); k += 2)
    {
      if (m[5] == kToneLevel && m[k] < kToneParams)
        SetTone(group, m[k], m[k + 1]);
      else if (m[5] == kPatchLevel && m[k] < kPatchParams)
        SetPatch(group, m[k], m[k + 1]);
      // Other levels and numbers mean nothing to the device.
    }
    return;
  }
  case kApr:
  {
    const int group = m[6];
    if (group != 1 && group != 2)
      return Refuse("APR group");
    // Only the exact length is obeyed, 56 bytes for a tone and 23 for a patch.
    if (m[5] == kToneLevel && m.size() == 8 + kToneParams)
      for (int k = 0; k < kToneParams; ++k)
        SetTone(group, k, m[7 + static_cast<size_t>(k)]);
    else if (m[5] == kPatchLevel && m.size() == 8 + kPatchParams)
      for (int k = 0; k < kPatchParams; ++k)
        SetPatch(group, k, m[7 + static_cast<size_t>(k)]);
    else
      Refuse("APR level or length");
    return;
  }
  case kPgr:
    // The program number sits at byte 7 of a 10-byte message that has 0x30 at byte 5.
    if (m.size() != 10 || m[5] != 0x30)
      return Refuse("program number layout");
    mProgram = m[7];
    return;
  case kAck:
    OnAck();
    return;
  case kErr:
    // mNextFrameOut - 1 is the frame last sent; an ERR at any other stage is ignored.
    if (mDumpOutState == DumpOut::kWaitDatAck && mNextFrameOut > 0)
      Emit(DataFrame(mNextFrameOut - 1)); // send the frame again
    return;
  case kRjc:
    // An RJC abandons the outgoing dump, so DumpToProgramComplete stays false.
    mDumpOutState = DumpOut::kIdle;
    return;
  case kWsf:
    mDumpInRequested = true;
    mFramesIn.clear();
    Reply(kAck);
    return;
  case kDat:
  {
    if (!mDumpInRequested)
      return Reply(kRjc);
    int sum = 0;
    // Sums data and checksum, from byte 5 up to but not including F7; 248 data bytes make a frame
    // of 5 + 248 + 1 + 1 = 255 bytes.
    for (size_t k = 5; k + 1 < m.size(); ++k)
      sum += m[k];
    if (m.size() != 255 || sum % 128 != 0)
      return Reply(kErr);
    // The index is the count of frames accepted so far, so a refused or unanswered frame does not
    // advance it.
    const int index = static_cast<int>(mFramesIn.size());
    if (index == mFaultFrame && mFault == Fault::kErrMidTransfer)
      return Reply(kErr);
    // Nothing is stored from here on, so every later DAT meets the same index and is left
    // unanswered too.
    if (index >= mFaultFrame && mFault == Fault::kAckStall)
      return;
    if (index == mFaultFrame && mFault == Fault::kRjcMidTransfer)
    {
      // Disarming sends any later DAT to the RJC at the top of this case.
      mDumpInRequested = false;
      return Reply(kRjc);
    }
    mFramesIn.push_back(m);
    return Reply(kAck);
  }
  case kRqf:
    StartDumpToProgram();
    return;
  case kEof:
    if (mDumpInRequested)
    {
      mDumpInRequested = false;
      mDumpInComplete = true;
    }
    // EOF is always acknowledged, but it marks a dump complete only while one was being received.
    return Reply(kAck);
  default:
    return Refuse("unknown command");
  }
}

} // namespace odl::test
