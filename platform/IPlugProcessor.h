#pragma once
// IPlugProcessor: the audio side of a plug-in. The format wrapper sets the
// sample rate and block size, hands each block's MIDI to ProcessMidiMsg and
// ProcessSysEx, sets the time information and then calls ProcessBlock, all on
// the host's audio thread. Outgoing MIDI is queued here for the wrapper to
// deliver to the host's event output after the block.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstddef>
#include <vector>

#include "platform/IPlugConfig.h"
#include "platform/IPlugConstants.h"
#include "platform/IPlugMidi.h"

namespace iplug
{

class IPlugProcessor
{
public:
  static constexpr int kMaxSysExBytes = 512;
  static constexpr int kMaxOutputMidi = 1024;
  static constexpr int kMaxOutputSysEx = 16;

  struct SysExOut
  {
    int mOffset = 0;
    int mSize = 0;
    std::array<uint8_t, kMaxSysExBytes> mData{};
  };

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor() = default;

  // Audio thread.
  virtual void ProcessBlock(sample** inputs, sample** outputs, int nFrames);
  virtual void ProcessMidiMsg(const IMidiMsg& msg) { (void)msg; }
  // A message the wrapper makes itself to end what a source that is gone
  // left held (a note's off, a pedal's release, a wheel's rest): it sounds
  // and passes on as ProcessMidiMsg, but no player sent it, so a plug-in may
  // keep it from what follows the player's moves (a controller map, MIDI
  // learn). Unless overridden, it is handed to ProcessMidiMsg.
  virtual void ProcessHeldMidiEnd(const IMidiMsg& msg) { ProcessMidiMsg(msg); }
  virtual void ProcessSysEx(const ISysEx& msg) { (void)msg; }
  // Processing is set up: the sample rate and block size are known.
  virtual void OnReset() {}
  virtual void OnActivate(bool active) { (void)active; }

  double GetSampleRate() const { return mSampleRate; }
  int GetLatency() const { return mLatency; }
  int NInChannels() const { return mNInChannels; }
  int NOutChannels() const { return mNOutChannels; }
  bool IsInstrument() const { return mPlugType == kInstrument; }
  bool DoesMIDIIn() const { return mDoesMidiIn; }
  bool DoesMIDIOut() const { return mDoesMidiOut; }

  const ITimeInfo& GetTimeInfo() const { return mTimeInfo; }
  // Any thread: the idle tick shows the tempo while the audio thread sets it.
  double GetTempo() const { return mTempo.load(std::memory_order_relaxed); }

  // Queue a message for the host's event output (in the standalone
  // program: its MIDI output); false when the block's output queue is full
  // or the plug-in sends no MIDI (the message is dropped).
  bool SendMidiMsg(const IMidiMsg& msg);
  bool SendSysEx(const ISysEx& msg);

  // Wrapper side.
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  void SetBlockSize(int blockSize) { mBlockSize = blockSize; }
  void SetTimeInfo(const ITimeInfo& info)
  {
    mTimeInfo = info;
    mTempo.store(info.mTempo, std::memory_order_relaxed);
  }
  int NOutgoingMidi() const { return mNOutMidi; }
  const IMidiMsg& OutgoingMidi(int i) const { return mOutMidi[static_cast<std::size_t>(i)]; }
  int NOutgoingSysEx() const { return mNOutSysEx; }
  const SysExOut& OutgoingSysEx(int i) const { return mOutSysEx[static_cast<std::size_t>(i)]; }
  void ClearOutgoingMidi()
  {
    mNOutMidi = 0;
    mNOutSysEx = 0;
  }

private:
  double mSampleRate = 44100.0;
  int mBlockSize = 0;
  int mLatency = 0;
  int mNInChannels = 0;
  int mNOutChannels = 2;
  int mPlugType = 0;
  bool mDoesMidiIn = false;
  bool mDoesMidiOut = false;
  ITimeInfo mTimeInfo;
  std::atomic<double> mTempo{ITimeInfo{}.mTempo};
  std::vector<IMidiMsg> mOutMidi;
  int mNOutMidi = 0;
  std::vector<SysExOut> mOutSysEx;
  int mNOutSysEx = 0;
};

// Parses a channel I/O text such as "0-2" or "2-2" into input and output counts.
bool ParseChannelIO(const char* text, int& nIn, int& nOut);

} // namespace iplug
