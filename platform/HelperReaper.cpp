#include "platform/HelperReaper.h"

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/PlatformLog.h"

namespace iplug
{

namespace
{
constexpr auto kPollInterval = std::chrono::milliseconds(10);

long long MsSince(std::chrono::steady_clock::time_point t)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// True once pid has ended (it stays a zombie: the group id stays ours).
// ECHILD: somebody else (a host's own child handler) has reaped it.
enum class State
{
  Running,
  Ended,
  Gone
};

State Peek(pid_t pid)
{
  siginfo_t info{};
  for (;;)
  {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
      return info.si_pid == pid ? State::Ended : State::Running;
    if (errno != EINTR)
      return State::Gone;
  }
}
} // namespace

HelperReaper& HelperReaper::Instance()
{
  static HelperReaper reaper;
  return reaper;
}

HelperReaper::~HelperReaper()
{
  Shutdown();
}

void HelperReaper::Adopt(pid_t pid, std::chrono::milliseconds grace)
{
  if (pid <= 0)
    return;
  const auto now = std::chrono::steady_clock::now();
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopped)
    {
      Finish(Entry{pid, now, now}, false, true);
      return;
    }
    mEntries.push_back(Entry{pid, now, now + grace});
    if (!mRunning)
    {
      finished = std::move(mThread); // a thread that has left Run, or none
      mRunning = true;
      mThread = std::thread([this] { Run(); });
    }
  }
  mWake.notify_all();
  if (finished.joinable())
    finished.join();
}

size_t HelperReaper::Pending() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mEntries.size();
}

void HelperReaper::Finish(const Entry& entry, bool endedByItself, bool quiet)
{
  const pid_t pid = entry.pid;
  if (!endedByItself)
    ::kill(pid, SIGKILL);
  // The leader is a zombie at the latest now: its id still names our group.
  ::kill(-pid, SIGKILL);
  int status = 0;
  pid_t r;
  do
    r = ::waitpid(pid, &status, 0);
  while (r < 0 && errno == EINTR);
  if (quiet)
    return;
  if (endedByItself && r == pid && WIFEXITED(status))
    PlatformLog::Write("EditorHelper: helper %d ended by itself (code %d) %lld ms after it was let go", pid,
                       WEXITSTATUS(status), MsSince(entry.adopted));
  else if (endedByItself)
    PlatformLog::Write("EditorHelper: helper %d ended by signal %d %lld ms after it was let go", pid,
                       r == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0, MsSince(entry.adopted));
  else
    PlatformLog::Write("EditorHelper: helper %d did not end within %lld ms: killed with its process group", pid,
                       MsSince(entry.adopted));
}

void HelperReaper::Run()
{
  std::unique_lock<std::mutex> lock(mMutex);
  while (!mStopped && !mEntries.empty())
  {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::pair<Entry, bool>> done;
    for (auto it = mEntries.begin(); it != mEntries.end();)
    {
      const State state = Peek(it->pid);
      if (state == State::Gone)
      {
        // Reaped by somebody else: its group id may be anybody's now.
        PlatformLog::Write("EditorHelper: helper %d was reaped by the host", it->pid);
        it = mEntries.erase(it);
      }
      else if (state == State::Ended || now >= it->deadline)
      {
        done.emplace_back(*it, state == State::Ended);
        it = mEntries.erase(it);
      }
      else
        ++it;
    }
    if (!done.empty())
    {
      lock.unlock();
      for (const auto& [entry, byItself] : done)
        Finish(entry, byItself, false);
      lock.lock();
      continue;
    }
    mWake.wait_for(lock, kPollInterval);
  }
  mRunning = false;
}

void HelperReaper::Shutdown()
{
  std::vector<Entry> left;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopped = true;
    left.swap(mEntries);
    thread = std::move(mThread);
  }
  mWake.notify_all();
  if (thread.joinable())
    thread.join();
  // The module is going: what is left is ended now, quietly (the log may be
  // gone already).
  for (const Entry& entry : left)
    Finish(entry, Peek(entry.pid) == State::Ended, true);
}

} // namespace iplug
