#pragma once
// MidiInputRouter: the one callback every open MIDI input feeds. Each input
// delivers on its own system thread; a process-wide lock makes the callbacks
// take turns, so the two single-producer rings (short messages, System
// Exclusive up to 512 bytes) see one producer at a time. The audio thread
// drains them. Once shutdown begins (SetExiting, set under the same lock)
// every later message is ignored.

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

  MidiInputRouter(int shortCapacity = 1024, int sysExCapacity = 64);

  // Any MIDI input thread.
  void OnMessage(const uint8_t* data, size_t size);
  // UI thread, before the inputs close.
  void SetExiting();
  bool IsExiting() const { return mExiting.load(std::memory_order_acquire); }

  // Audio thread.
  bool PopShort(iplug::IMidiMsg& msg) { return mShort.Pop(msg); }
  bool PopSysEx(SysExRecord& rec) { return mSysEx.Pop(rec); }

private:
  std::mutex mMutex;
  std::atomic<bool> mExiting{false};
  iplug::IPlugQueue<iplug::IMidiMsg> mShort;
  iplug::IPlugQueue<SysExRecord> mSysEx;
};

} // namespace odl::app
