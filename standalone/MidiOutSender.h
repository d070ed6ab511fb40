#pragma once
// MidiOutSender: the program's MIDI output is used from one thread of its
// own. The audio thread (MIDI pass-through of each block) and the UI thread
// (System Exclusive for the MKS-80 when no direct port is open) each fill a
// ring of their own, so neither ever waits for the MIDI system; the sender
// thread empties both and sends. The audio thread's messages are at most 512
// bytes (a block's outgoing MIDI); the UI thread's may be of any length up to
// 65535 bytes. A full ring drops the message and counts it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/RingRecords.h"
#include "platform/IPlugQueue.h"
#include "platform/SysExByteRing.h"

namespace odl::app
{

class MidiOutSender
{
public:
  using SendFunc = std::function<void(const uint8_t* data, size_t size)>;

  explicit MidiOutSender(SendFunc send);
  ~MidiOutSender();

  // Audio thread: never blocks.
  bool PushFromAudio(const uint8_t* data, size_t size);
  // UI thread.
  bool PushFromUi(const uint8_t* data, size_t size);
  // Sends everything queued so far, then stops the thread (idempotent).
  void Stop();
  int Dropped() const { return mDropped.load(); }

private:
  void Run();
  void Drain();

  SendFunc mSend;
  iplug::IPlugQueue<SysExRecord> mFromAudio{256};
  iplug::SysExByteRing mFromUi{1 << 17};
  std::vector<uint8_t> mUiMessage; // the sender thread's buffer for one UI message
  std::atomic<bool> mRunning{true};
  std::atomic<int> mDropped{0};
  std::thread mThread;
};

} // namespace odl::app
