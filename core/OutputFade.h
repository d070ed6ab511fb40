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
  // Starts a fade of `samples`. While one runs, the new fade takes over from
  // the gain the running one gave last (at the point of its own way down
  // that is no louder), so the gain never jumps; and only when it stays
  // silent longer than the running one would: otherwise the running one
  // goes on unchanged. Any thread; one compare-and-swap.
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
  // The gain of the sample `elapsed` samples into a fade of `length`.
  static double GainAt(int32_t length, int32_t elapsed);
  // Samples until the fade starts to come back (0 or less: it is coming back).
  static int32_t SilenceLeft(State s);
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
