#pragma once
// Vst3IdleTimer: the plug-in's idle timer in a VST3 host. It is made by the
// plug-in base's constructor, before the plug-in itself is fully built, so it
// fires only after the wrapper has called Start. Linux has no global
// run loop: the timer runs on a thread of its own until the host offers its
// IRunLoop (through the host context or the frame of an open view), then on
// the host's run loop, and back on its own thread when that run loop is taken
// away again.
//
// Threads: AttachRunLoop, DetachRunLoop and destruction happen on the host's
// UI thread. Stop may be called from inside the callback, whichever drives it;
// the run-loop handler outlives an unregistration from inside its own call.

#include <memory>
#include <mutex>

#include "platform/IPlugTimer.h"

namespace Steinberg::Linux
{
class IRunLoop;
}

namespace iplug
{

class Vst3IdleTimer : public Timer
{
public:
  Vst3IdleTimer(Callback cb, int intervalMs);
  ~Vst3IdleTimer() override;
  Vst3IdleTimer(const Vst3IdleTimer&) = delete;
  Vst3IdleTimer& operator=(const Vst3IdleTimer&) = delete;

  // Begins firing (on the run loop when attached, else on its own thread).
  void Start();

  // Moves the timer onto the host's run loop. False (and the own thread keeps
  // running) when the run loop refuses the timer. Attaching the run loop that
  // is already attached changes nothing.
  bool AttachRunLoop(Steinberg::Linux::IRunLoop* runLoop);
  // Takes the timer off the host's run loop, back onto a thread of its own.
  void DetachRunLoop();
  bool IsOnRunLoop() const;

  // Ends all firing for good.
  void Stop() override;

  // Called by the driving thread or run loop.
  void Fire();

  class Handler;

private:
  void StartThreadLocked();
  void UnregisterLocked();

  mutable std::recursive_mutex mMutex;
  // Shared with each call in flight, so a callback that destroys its own
  // timer does not destroy itself while it runs.
  std::shared_ptr<Callback> mSharedCallback;
  bool mStarted = false;
  bool mStopped = false;
  std::unique_ptr<Timer> mThreadTimer;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  Handler* mHandler = nullptr;
};

} // namespace iplug
