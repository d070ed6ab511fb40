#pragma once
// ProcessorEdits: parameters that the plug-in moved by itself on the audio
// thread (a learned MIDI controller), told to the host as its edits by the
// idle tick, and the host's handing back of what it was told.
//
// A host keeps a parameter's value in its project, and records automation,
// from the edits it is told of through the format's edit notifications
// (VST3: beginEdit, performEdit, endEdit of the component handler), which
// must not be called on the audio thread. So the audio thread only marks the
// parameter (Mark: one bit, never full, never waits, never allocates), and
// the tick tells the host the parameter's value then (Tell). A controller has
// no touch and release of its own: the edit begins with its first move and
// ends once it has rested for kQuietTicks ticks.
//
// Hosts hand back what they were told: to the processor as a change, and to
// the controller, at times after the controller has moved on, even after the
// next tick has told them a newer value. Ardour does both, from the plain
// value it keeps of the parameter in single precision, so what comes back
// may differ from what it was told in the last bits. A value equal in single
// precision to one of the kToldKept values last told of that parameter, as
// told or as such a host gives it back, is such an echo (IsEcho), which must
// change nothing, but only while a host may still be handing it back: for
// kEchoTicks ticks after it was told, and within its own edit; the value
// told last, which the parameter still holds, for as long as it holds it (a
// host hands it back whenever it reads its controls). After that an earlier
// told value from the host is the host's own edit (an undo, automation, a
// selector's step), which applies. Whatever else changes the parameter (the
// host or the editor) makes the told values stale: Forget them, or
// ForgetAll for a restored state.
//
// Threads: Mark, IsEcho, Forget and ForgetAll from any thread; Tell and
// EndEdit on the thread of the idle tick only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/AtomicIndexSet.h"

namespace iplug
{

class ProcessorEdits
{
public:
  // Ticks without a move after which the edit ends: 200 ms at 20 ms a tick.
  static constexpr int kQuietTicks = 10;
  // Told values of a parameter a host may still hand back: hosts hand back
  // within a block or two of being told, and between two values told of a
  // parameter lies at least one block (the move that marked it).
  static constexpr int kToldKept = 8;
  // Ticks for which a told value counts as handed back: 300 ms, two blocks
  // of 4096 frames even at 32 kHz with room to spare. A told value of an
  // edit that has ended is no echo once a new edit of the parameter begins
  // (at least kQuietTicks later).
  static constexpr uint32_t kEchoTicks = 15;

  explicit ProcessorEdits(int nParams);
  ProcessorEdits(const ProcessorEdits&) = delete;
  ProcessorEdits& operator=(const ProcessorEdits&) = delete;

  // Any thread (the audio thread): the plug-in moved the parameter.
  void Mark(int paramIdx) { mMarked.Mark(paramIdx); }
  // Any thread: whether a value the host sends for the parameter is one of
  // the values last told of it, as told or as returned (see Tell), compared
  // in single precision.
  bool IsEcho(int paramIdx, double normalized) const;
  // Any thread: the values the host was told of the parameter are stale.
  void Forget(int paramIdx);
  void ForgetAll();

  // Tick: every parameter marked since the last tick, in ascending order:
  // begin(i) unless its edit is open, then perform(i, v) with v = value(i),
  // which the host was told of it, together with returned(i, v), what a host
  // that keeps the parameter's plain value hands back of v. Then end(i) for
  // every edit that has rested kQuietTicks ticks.
  template <class Value, class Returned, class Begin, class Perform, class End>
  void Tell(Value&& value, Returned&& returned, Begin&& begin, Perform&& perform, End&& end)
  {
    mTick.store(mTick.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    mMarked.TakeAll(
        [&](int i)
        {
          if (mQuietTicks[static_cast<size_t>(i)] < 0)
          {
            // What an earlier edit told is no longer on its way back.
            Forget(i);
            begin(i);
            mOpen.push_back(i);
          }
          mQuietTicks[static_cast<size_t>(i)] = 0;
          const double v = value(i);
          Told(i, v, returned(i, v));
          perform(i, v);
        });
    for (size_t k = 0; k < mOpen.size();)
    {
      const int i = mOpen[k];
      if (++mQuietTicks[static_cast<size_t>(i)] <= kQuietTicks)
      {
        ++k;
        continue;
      }
      Close(k);
      end(i);
    }
  }

  // Tick: ends the parameter's open edit at once (another edit of it is about
  // to begin); nothing when none is open.
  template <class End> void EndEdit(int paramIdx, End&& end)
  {
    for (size_t k = 0; k < mOpen.size(); ++k)
    {
      if (mOpen[k] != paramIdx)
        continue;
      Close(k);
      end(paramIdx);
      return;
    }
  }

private:
  void Told(int paramIdx, double normalized, double returned);
  // Removes the open edit at position k (its parameter's count back to none).
  void Close(size_t k);

  int mSize;
  AtomicIndexSet mMarked;
  // Per parameter kToldKept pairs (the value told, the value returned), as
  // the bits of floats; kNone when stale or none.
  std::unique_ptr<std::atomic<uint32_t>[]> mTold;
  // Per pair, the tick it was told at (mTick then).
  std::unique_ptr<std::atomic<uint32_t>[]> mToldTick;
  // Ticks so far: written by the tick, read by IsEcho on any thread.
  std::atomic<uint32_t> mTick{0};
  // Tick thread only: the pair each parameter's next told value goes to;
  // ticks since the last move of an open edit, -1 when its edit is closed;
  // the parameters with an open edit (room for all).
  std::vector<uint8_t> mNextTold;
  std::vector<int> mQuietTicks;
  std::vector<int> mOpen;
};

} // namespace iplug
