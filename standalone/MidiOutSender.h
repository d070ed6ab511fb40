#pragma once
// MidiOutSender: the program's MIDI output is used from one thread of its
// own. The audio thread (MIDI pass-through of each block) and the UI thread
// (System Exclusive for the MKS-80 when no direct port is open) each fill a
// ring of their own, so neither ever waits for the MIDI system; the sender
// thread empties both and sends. The audio thread's messages are at most 512
// bytes (a block's outgoing MIDI); the UI thread's may be of any length up to
// 65535 bytes. A full ring drops the message and counts it. The sender keeps
// what the port holds (PortHeldNotes), so that a port that closes first gets
// the end of every note and pedal it was sent: the port changes on the
// sender's thread, between two sends.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/RingRecords.h"
#include "platform/IPlugQueue.h"
#include "platform/SysExByteRing.h"
#include "standalone/PortHeldNotes.h"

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
  // UI thread: the output port changes. On the sender's thread, everything
  // queued so far is sent, then the offs and pedal releases of what the
  // port holds, then `change` runs (closing the port, opening another);
  // returns once it has, throwing what it threw. After Stop, all of it runs
  // on the caller's thread.
  void ChangePort(const std::function<void()>& change);
  // Sends everything queued so far, then stops the thread (idempotent).
  void Stop();
  int Dropped() const { return mDropped.load(); }

private:
  void Run();
  void Drain();
  void Send(const uint8_t* data, size_t size);
  void EndHeldAndChange(const std::function<void()>& change);
  // The sender's thread: runs the waiting port change, if any.
  void RunPortChange();

  SendFunc mSend;
  iplug::IPlugQueue<SysExRecord> mFromAudio{256};
  iplug::SysExByteRing mFromUi{1 << 17};
  std::vector<uint8_t> mUiMessage; // the sender thread's buffer for one UI message
  PortHeldNotes mHeld;             // the sender thread's
  // A port change handed to the sender's thread: the change (null once it
  // ran) and what it threw.
  std::mutex mChangeMutex;
  std::condition_variable mChangeDone;
  const std::function<void()>* mChange = nullptr;
  std::exception_ptr mChangeError;
  std::atomic<bool> mRunning{true};
  std::atomic<int> mDropped{0};
  std::thread mThread;
};

} // namespace odl::app
