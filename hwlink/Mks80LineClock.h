#pragma once
// Mks80LineClock: the time at which the MKS-80's MIDI line will have carried
// everything handed to it. MIDI carries 31250 baud with ten bits a byte, 3125
// bytes a second (320 microseconds a byte). A sender keeps whatever leads to
// the device at most one idle tick (20 ms) ahead of the line: it hands over
// another message only while HasRoom, and tells the clock of every message
// it handed over (Carry), so nothing queued downstream of it (a port driver,
// a host's MIDI output) ever holds more than a tick plus one message.
//
// Threads: the owner's only.

#include <cstdint>

namespace odl::hwlink
{

class Mks80LineClock
{
public:
  static constexpr int64_t kMicrosPerByte = 320;
  // How far ahead of the line a sender may be: one idle tick.
  static constexpr int64_t kMaxAheadMicros = 20000;

  bool HasRoom(int64_t nowMicros) const { return mFreeAt <= nowMicros || mFreeAt - nowMicros <= kMaxAheadMicros; }
  // A message of `size` bytes handed over at `nowMicros`.
  void Carry(int32_t size, int64_t nowMicros)
  {
    mFreeAt = (mFreeAt > nowMicros ? mFreeAt : nowMicros) + static_cast<int64_t>(size) * kMicrosPerByte;
  }
  int64_t FreeAtMicros() const { return mFreeAt; }

private:
  int64_t mFreeAt = INT64_MIN;
};

} // namespace odl::hwlink
