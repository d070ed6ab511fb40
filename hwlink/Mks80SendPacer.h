#pragma once
// Mks80SendPacer: paces what the program sends to the MKS-80 through a
// direct MIDI port to the speed of the device's line (Mks80LineClock: 3125
// bytes a second); a port driver that accepts messages faster than that
// would overrun the device or its own buffer. The next message is handed
// over only while the line is at most one idle tick (20 ms) ahead, so the
// port never holds more than a tick's worth plus one message, and the line
// is kept busy between ticks. Messages are handed over whole, never cut, in
// order; what cannot go yet waits here until Pump finds its turn.
//
// A message that only matters while it is the newest of its kind (an IPR,
// whose parameter may change again) does not wait here: SendIfLineFree hands
// it over only when nothing waits and the line has room, and otherwise
// leaves it to its caller, who sends the newest value later.
//
// Threads: one thread only, the owner's (in the plug-in object, the link
// thread that runs the idle tick); nothing here is safe to call from two.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "hwlink/DirectMidiPort.h"
#include "hwlink/Mks80LineClock.h"

namespace odl::hwlink
{

class Mks80SendPacer
{
public:
  static constexpr int64_t kMicrosPerByte = Mks80LineClock::kMicrosPerByte;
  // How far ahead of the line the port may be filled: one idle tick.
  static constexpr int64_t kMaxAheadMicros = Mks80LineClock::kMaxAheadMicros;
  // About 20 s of the line; a message that does not fit is dropped.
  static constexpr size_t kDefaultCapacityBytes = 65536;

  enum class Result
  {
    kSent,    // handed to the port now
    kQueued,  // waits for its turn
    kDropped, // no room left to wait
    kFailed,  // the port refused it
    kBusy     // SendIfLineFree: the line or waiting messages come first; nothing was taken
  };

  explicit Mks80SendPacer(size_t capacityBytes = kDefaultCapacityBytes);

  // One complete message; now is the caller's clock in microseconds.
  Result Send(DirectMidiPort& port, const uint8_t* data, int32_t size, int64_t nowMicros);
  // One complete message that never waits here: kSent when nothing waits
  // (after the messages whose turn has come were sent) and the line has room,
  // kFailed when the port refused it, else kBusy.
  Result SendIfLineFree(DirectMidiPort& port, const uint8_t* data, int32_t size, int64_t nowMicros);
  // Sends every waiting message whose turn has come; returns how many went.
  int Pump(DirectMidiPort& port, int64_t nowMicros);
  // Takes the oldest waiting message out (for a caller that routes it
  // elsewhere); false when none waits.
  bool TakeNext(std::vector<uint8_t>& message);

  size_t PendingMessages() const { return mPending.size(); }
  size_t PendingBytes() const { return mPendingBytes; }
  // The time at which the line will have carried everything handed over.
  int64_t LineFreeAtMicros() const { return mLine.FreeAtMicros(); }

private:
  bool SendNow(DirectMidiPort& port, const uint8_t* data, int32_t size, int64_t nowMicros);

  size_t mCapacityBytes;
  std::deque<std::vector<uint8_t>> mPending;
  size_t mPendingBytes = 0;
  Mks80LineClock mLine;
};

} // namespace odl::hwlink
