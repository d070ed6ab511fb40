#pragma once
// MIDI messages as the framework passes them: short messages with a sample
// offset inside the current block, and System Exclusive messages that point
// into storage owned by whoever delivers them.

#include <cstdint>

namespace iplug
{

struct IMidiMsg
{
  enum EStatusMsg
  {
    kNone = 0,
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyAftertouch = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelAftertouch = 13,
    kPitchWheel = 14
  };

  int mOffset = 0;
  uint8_t mStatus = 0;
  uint8_t mData1 = 0;
  uint8_t mData2 = 0;

  IMidiMsg() = default;
  IMidiMsg(int offset, uint8_t status, uint8_t data1, uint8_t data2)
      : mOffset(offset)
      , mStatus(status)
      , mData1(data1)
      , mData2(data2)
  {
  }

  // The message kind from the upper nibble of the status byte; kNone for
  // system messages.
  EStatusMsg StatusMsg() const
  {
    const unsigned hi = mStatus >> 4;
    return (hi >= kNoteOff && hi <= kPitchWheel) ? static_cast<EStatusMsg>(hi) : kNone;
  }
  int Channel() const { return mStatus & 0x0F; }
  int NoteNumber() const { return mData1; }
  int Velocity() const { return mData2; }
  int Program() const { return mData1; }
  // Pitch wheel as -1..1 (8192 is the centre).
  double PitchWheel() const
  {
    const int v = (mData2 << 7) | mData1;
    return (v - 8192) / 8192.0;
  }

  void MakeNoteOnMsg(int noteNumber, int velocity, int offset, int channel = 0)
  {
    mOffset = offset;
    mStatus = static_cast<uint8_t>(0x90 | (channel & 0x0F));
    mData1 = static_cast<uint8_t>(noteNumber & 0x7F);
    mData2 = static_cast<uint8_t>(velocity & 0x7F);
  }
  void MakeNoteOffMsg(int noteNumber, int offset, int channel = 0)
  {
    mOffset = offset;
    mStatus = static_cast<uint8_t>(0x80 | (channel & 0x0F));
    mData1 = static_cast<uint8_t>(noteNumber & 0x7F);
    mData2 = 0;
  }
  void MakeControlChangeMsg(int idx, int value, int channel = 0, int offset = 0)
  {
    mOffset = offset;
    mStatus = static_cast<uint8_t>(0xB0 | (channel & 0x0F));
    mData1 = static_cast<uint8_t>(idx & 0x7F);
    mData2 = static_cast<uint8_t>(value & 0x7F);
  }
};

struct ISysEx
{
  int mOffset = 0;
  const uint8_t* mData = nullptr;
  int mSize = 0;

  ISysEx() = default;
  ISysEx(int offset, const uint8_t* data, int size)
      : mOffset(offset)
      , mData(data)
      , mSize(size)
  {
  }
};

// The host's transport as seen at the start of a block.
struct ITimeInfo
{
  double mTempo = 120.0;
  double mSamplePos = -1.0;
  double mPPQPos = -1.0;
  double mLastBar = -1.0;
  double mCycleStart = -1.0;
  double mCycleEnd = -1.0;
  int mNumerator = 4;
  int mDenominator = 4;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};

} // namespace iplug
