/*
 * Starts a program with a URI as its one argument and paces those starts with a credit that
 * refills over time. Open refills the credit from its clock, refuses when less than one credit is
 * left or kMaxRunning started programs still run, and otherwise spends one and calls Start. Start
 * spawns through posix_spawnp and adds the child to a process-wide list, which ReapFinished trims
 * without blocking on each Running or Start call.
 */
#include "editor/UriLauncher.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <mutex>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ProcessEnvironment.h"

namespace odl
{

using iplug::CurrentEnvironment;

namespace
{
// Started programs not yet reaped. No thread waits for them: a plug-in's
// module may be unloaded while a browser still runs, and a thread of ours
// must not outlive its code. Finished ones are reaped at the next launch.
std::mutex gPendingMutex;
std::vector<pid_t> gPending;

void ReapFinished()
{
  std::lock_guard<std::mutex> lock(gPendingMutex);
  for (size_t i = 0; i < gPending.size();)
  {
    const pid_t r = ::waitpid(gPending[i], nullptr, WNOHANG);
    // WNOHANG returns 0 for a child that still runs, and it stays; a reaped child, or one that is
    // no longer ours (ECHILD), is dropped by moving the last entry into its slot, so i does not
    // advance.
    if (r == gPending[i] || (r < 0 && errno == ECHILD))
    {
      gPending[i] = gPending.back();
      gPending.pop_back();
    }
    else
      ++i;
  }
}
} // namespace

bool UriLauncher::IsAcceptedWebUrl(const std::string& url)
{
  const bool https = url.rfind("https://", 0) == 0;
  const bool http = url.size() >= 7 && url.rfind("http://", 0) == 0;
  if (!https && !http)
    return false;
  for (const char c : url)
  {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F)
      return false;
  }
  return true;
}

size_t UriLauncher::Running()
{
  ReapFinished();
  std::lock_guard<std::mutex> lock(gPendingMutex);
  return gPending.size();
}

void UriLauncher::SetClock(std::function<int64_t()> nowMs)
{
  mNowMs = std::move(nowMs);
  mClockRead = false;
}

UriLauncher::Outcome UriLauncher::Open(const std::string& program, const std::string& uri)
{
  const int64_t now =
      mNowMs
          ? mNowMs()
          : std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
  if (mClockRead && now > mCreditAtMs)
    mCredit = std::min<double>(kBurst, mCredit + static_cast<double>(now - mCreditAtMs) / kIntervalMs);
  mCreditAtMs = now;
  mClockRead = true;
  if (mCredit < 1.0 || Running() >= kMaxRunning)
  {
    ++mRefusedInARow;
    return Outcome::TooMany;
  }
  mCredit -= 1.0;
  mRefusedInARow = 0;
  return Start(program, uri) ? Outcome::Started : Outcome::NotStarted;
}

bool UriLauncher::Start(const std::string& program, const std::string& uri)
{
  if (program.empty() || uri.empty())
    return false;
  ReapFinished();
  // Copies, because argv needs writable char pointers.
  std::string arg0 = program;
  std::string arg1 = uri;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  // The child starts with no blocked signals instead of the calling thread's mask.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv, CurrentEnvironment());
  posix_spawnattr_destroy(&attr);
  if (rc != 0)
    return false;
  std::lock_guard<std::mutex> lock(gPendingMutex);
  gPending.push_back(pid);
  return true;
}

} // namespace odl
