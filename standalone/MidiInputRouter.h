#pragma once
// MidiInputRouter: the one callback every open MIDI input feeds. Each input
// delivers on its own system thread; a process-wide lock makes the callbacks
// take turns, so the two single-producer rings (short messages, System
// Exclusive up to 512 bytes) see one producer at a time. A short message
// keeps the number of the input it came through, so that what an input
// holds can be ended when it closes. The audio thread drains them. Once
// shutdown begins (SetExiting, set under the same lock) every later message
// is ignored.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/RingRecords.h"
#include "platform/IPlugMidi.h"
#include "platform/IPlugQueue.h"

namespace odl::app
{

class MidiInputRouter
{
public:
  static constexpr size_t kMaxSysExBytes = 512;
  // The input number of a message from no input that is told apart.
  static constexpr int kNoInput = -1;

  MidiInputRouter(int shortCapacity = 1024, int sysExCapacity = 64);

  // Any MIDI input thread: a message that came through input `input`.
  void OnMessage(int input, const uint8_t* data, size_t size);
  void OnMessage(const uint8_t* data, size_t size) { OnMessage(kNoInput, data, size); }
  // UI thread, before the inputs close.
  void SetExiting();
  bool IsExiting() const { return mExiting.load(std::memory_order_acquire); }

  // Audio thread: the next short message and the input it came through.
  bool PopShort(iplug::IMidiMsg& msg, int& input);
  bool PopShort(iplug::IMidiMsg& msg)
  {
    int input = kNoInput;
    return PopShort(msg, input);
  }
  bool PopSysEx(SysExRecord& rec) { return mSysEx.Pop(rec); }

private:
  struct ShortMessage
  {
    iplug::IMidiMsg msg;
    int input = kNoInput;
  };

  std::mutex mMutex;
  std::atomic<bool> mExiting{false};
  iplug::IPlugQueue<ShortMessage> mShort;
  iplug::IPlugQueue<SysExRecord> mSysEx;
};

} // namespace odl::app
