#pragma once
// SimulatedMks80: a model of the Roland MKS-80 for tests, written from the
// device's public System Exclusive documentation and sharing no code with the
// program's link (so a wrong table there cannot pass by agreeing with
// itself). It keeps a memory image and a current sound as raw device bytes,
// obeys IPR, APR and program-number messages on its unit, emits its own panel
// edits as IPR or APR, plays both sides of the bulk handshake, records
// everything it receives (with the time it arrived) and can be told to
// misbehave.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace odl::test
{

class SimulatedMks80
{
public:
  enum class Fault
  {
    kNone,
    kWrongUnit,      // its messages carry a unit byte with the high nibble set
    kForeignMaker,   // its messages carry another maker's id
    kBadChecksum,    // the DAT frame `faultFrame` has a wrong checksum
    kTooManyPairs,   // a panel edit goes out as one IPR of 70 pairs
    kSilent,         // neither answers nor emits anything
    kErrMidTransfer, // answers the program's DAT frame `faultFrame` with ERR
    kRjcMidTransfer, // answers the program's DAT frame `faultFrame` with RJC
    kAckStall        // stops answering the program's DAT frames from frame `faultFrame` on
  };

  struct Received
  {
    std::vector<uint8_t> bytes;
    int64_t atMicros = 0;
  };

  static constexpr int kToneParams = 48;
  static constexpr int kPatchParams = 15;
  static constexpr int kFrameDataBytes = 248;

  explicit SimulatedMks80(uint8_t unit = 0, int memoryFrames = 4);

  void SetFault(Fault fault, int faultFrame = 0);
  uint8_t Unit() const { return mUnit; }

  // The line from the program: one complete message.
  void Receive(const std::vector<uint8_t>& bytes, int64_t nowMicros);
  // The line to the program: everything emitted since the last call.
  std::vector<std::vector<uint8_t>> TakeOutgoing();

  // Panel actions. group 1 = upper, 2 = lower.
  void PanelEditTone(int group, int number, uint8_t value);
  void PanelEditPatch(int group, int number, uint8_t value);
  void SendToneApr(int group);
  void SendPatchApr(int group);
  void Emit(std::vector<uint8_t> bytes);
  // Starts sending its memory: WSF, then a DAT per ACK, then EOF. An RQF
  // from the program on its unit starts it too.
  void StartDumpToProgram();
  // The memory image, frames x 248 bytes.
  const std::vector<uint8_t>& Memory() const { return mMemory; }
  // Asks the program for a dump (RQF); the program's DATs are then answered.
  void RequestDumpFromProgram();

  // The current sound, as device bytes.
  uint8_t Tone(int group, int number) const { return mTone[Slot(group)][static_cast<size_t>(number)]; }
  uint8_t Patch(int group, int number) const { return mPatch[Slot(group)][static_cast<size_t>(number)]; }
  void SetTone(int group, int number, uint8_t v) { mTone[Slot(group)][static_cast<size_t>(number)] = v; }
  void SetPatch(int group, int number, uint8_t v) { mPatch[Slot(group)][static_cast<size_t>(number)] = v; }
  int Program() const { return mProgram; }

  const std::vector<Received>& Log() const { return mReceived; }
  // How many received messages carried this command byte.
  int CountReceived(uint8_t command) const;
  // Messages it could not make sense of, with its reason.
  const std::vector<std::string>& Refused() const { return mRefused; }
  // Frames received from the program in a dump, and whether its EOF came.
  const std::vector<std::vector<uint8_t>>& FramesFromProgram() const { return mFramesIn; }
  bool DumpFromProgramComplete() const { return mDumpInComplete; }
  bool DumpToProgramComplete() const { return mDumpOutState == DumpOut::kDone; }

private:
  enum class DumpOut
  {
    kIdle,
    kWaitWsfAck,
    kWaitDatAck,
    kWaitEofAck,
    kDone
  };

  static size_t Slot(int group) { return group == 2 ? 1 : 0; }
  std::vector<uint8_t> Frame(uint8_t command) const;
  std::vector<uint8_t> DataFrame(int index) const;
  void Reply(uint8_t command);
  void OnAck();
  void Refuse(const std::string& why) { mRefused.push_back(why); }

  uint8_t mUnit;
  Fault mFault = Fault::kNone;
  int mFaultFrame = 0;
  std::array<std::array<uint8_t, kToneParams>, 2> mTone{};
  std::array<std::array<uint8_t, kPatchParams>, 2> mPatch{};
  int mProgram = -1;
  std::vector<uint8_t> mMemory; // frames x 248 bytes
  int mMemoryFrames;

  std::vector<std::vector<uint8_t>> mOut;
  std::vector<Received> mReceived;
  std::vector<std::string> mRefused;

  DumpOut mDumpOutState = DumpOut::kIdle;
  int mNextFrameOut = 0;
  bool mDumpInRequested = false;
  std::vector<std::vector<uint8_t>> mFramesIn;
  bool mDumpInComplete = false;
};

} // namespace odl::test
