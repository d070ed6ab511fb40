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
// the controller (Ardour does both, in single precision), at times after the
// controller has moved on. A value equal in single precision to the last one
// told of that parameter is such an echo (IsEcho), which must change nothing.
// Whatever else changes the parameter (the host or the editor) makes the
// told value stale: Forget it, or ForgetAll for a restored state.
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

  explicit ProcessorEdits(int nParams);
  ProcessorEdits(const ProcessorEdits&) = delete;
  ProcessorEdits& operator=(const ProcessorEdits&) = delete;

  // Any thread (the audio thread): the plug-in moved the parameter.
  void Mark(int paramIdx) { mMarked.Mark(paramIdx); }
  // Any thread: whether a value the host sends for the parameter is what it
  // was last told of it (compared in single precision).
  bool IsEcho(int paramIdx, double normalized) const;
  // Any thread: the host was not told the parameter's value last.
  void Forget(int paramIdx);
  void ForgetAll();

  // Tick: every parameter marked since the last tick, in ascending order:
  // begin(i) unless its edit is open, then perform(i, v) with v = value(i),
  // which is what the host was told of it from then on. Then end(i) for every
  // edit that has rested kQuietTicks ticks.
  template <class Value, class Begin, class Perform, class End>
  void Tell(Value&& value, Begin&& begin, Perform&& perform, End&& end)
  {
    mMarked.TakeAll(
        [&](int i)
        {
          if (mQuietTicks[static_cast<size_t>(i)] < 0)
          {
            begin(i);
            mOpen.push_back(i);
          }
          mQuietTicks[static_cast<size_t>(i)] = 0;
          const double v = value(i);
          Told(i, v);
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
  void Told(int paramIdx, double normalized);
  // Removes the open edit at position k (its parameter's count back to none).
  void Close(size_t k);

  int mSize;
  AtomicIndexSet mMarked;
  // The value last told, as the bits of a float; kNone when stale or none.
  std::unique_ptr<std::atomic<uint32_t>[]> mTold;
  // Tick thread only: ticks since the last move of an open edit, -1 when its
  // edit is closed; the parameters with an open edit (room for all).
  std::vector<int> mQuietTicks;
  std::vector<int> mOpen;
};

} // namespace iplug
