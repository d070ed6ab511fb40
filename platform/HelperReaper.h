#pragma once
// HelperReaper: ends editor helpers that the plug-in has let go, without
// making anybody wait. A helper leads its own process group, in which its
// WebKit processes run too. When the editor closes, the helper has been asked
// to quit; the reaper gives it a grace period to end by itself (and to end
// its WebKit processes), then kills it. Either way it then kills whatever is
// left of the helper's process group, while the ended helper, not yet reaped,
// still holds the group's id (so no other group can have it), and reaps it.
// Each outcome is logged with the time it took.
//
// One reaper per module, with one thread that runs only while it has helpers
// to watch. It cannot outlive the module: unloading the module (its static
// destructors) kills what is still adopted at once and joins the thread.
//
// Threads: Adopt and Shutdown from any thread.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace iplug
{

class HelperReaper
{
public:
  static HelperReaper& Instance();

  HelperReaper() = default;
  ~HelperReaper();
  HelperReaper(const HelperReaper&) = delete;
  HelperReaper& operator=(const HelperReaper&) = delete;

  // Takes over pid, a child of this process that leads its own process
  // group. grace 0: kill at once.
  void Adopt(pid_t pid, std::chrono::milliseconds grace);
  // Kills every adopted helper's group now, reaps them and stops the thread.
  void Shutdown();
  // Helpers adopted and not yet reaped.
  size_t Pending() const;

private:
  struct Entry
  {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point adopted;
    std::chrono::steady_clock::time_point deadline;
  };
  void Run();
  // Ends the group and reaps the leader; logs how it ended unless quiet.
  static void Finish(const Entry& entry, bool endedByItself, bool quiet);

  mutable std::mutex mMutex;
  std::condition_variable mWake;
  std::vector<Entry> mEntries;
  std::thread mThread;
  bool mRunning = false; // the thread is in Run
  bool mStopped = false;
};

} // namespace iplug
