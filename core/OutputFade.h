#pragma once
// OutputFade: fades the output down over the first quarter of its length,
// keeps it silent, and brings it back over the last quarter. Length and
// remaining count live in one atomic word, so the UI thread (which starts
// fades) and the audio thread (which counts them down) never see one half of
// an update.

#include <atomic>
#include <cstdint>

namespace odl
{

class OutputFade
{
public:
  // Starts a fade of `samples` unless one with at least that much left runs.
  void Start(int32_t samples);
  // Audio thread: the gain for this sample (0..1); counts the fade down.
  double NextGain();
  // True when the next gain is 0: the fade is in its silent middle.
  bool Silent() const;
  int32_t Length() const { return Unpack(mState.load(std::memory_order_acquire)).length; }
  int32_t Remaining() const { return Unpack(mState.load(std::memory_order_acquire)).remaining; }

private:
  struct State
  {
    int32_t length;
    int32_t remaining;
  };
  static uint64_t Pack(State s)
  {
    return (static_cast<uint64_t>(static_cast<uint32_t>(s.length)) << 32) | static_cast<uint32_t>(s.remaining);
  }
  static State Unpack(uint64_t v)
  {
    return {static_cast<int32_t>(static_cast<uint32_t>(v >> 32)), static_cast<int32_t>(static_cast<uint32_t>(v))};
  }

  std::atomic<uint64_t> mState{0};
};

} // namespace odl
