/*
 * Starts the editor helper as the leader of its own process group, with one end of a Unix socket
 * pair as both its standard input and output, and keeps the other end in mFd for framed commands
 * out and lines back. NextLine hands out lines already buffered in mLines and polls the socket
 * only when no whole line is waiting. WaitForExit reaps the helper at most once and keeps its wait
 * status in mStatus. Running and the destructor go by that state, so the destructor kills and
 * reaps only a helper not yet reaped.
 */
#include "HelperProcess.h"

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/PipeFrameReader.h"

extern char** environ;

namespace odl::test
{

HelperProcess::~HelperProcess()
{
  // The negative id signals the helper's whole group, so processes it started there end too, and
  // the wait leaves no zombie behind.
  if (mPid > 0 && !mStatus)
  {
    ::kill(-mPid, SIGKILL);
    int status = 0;
    ::waitpid(mPid, &status, 0);
  }
  if (mFd >= 0)
    ::close(mFd);
}

bool HelperProcess::Start(const std::string& path, unsigned long parent, int width, int height)
{
  int fds[2] = {-1, -1};
  // SOCK_CLOEXEC keeps both ends out of the helper; only the dup2 copies on 0 and 1 reach it,
  // since dup2 clears that flag.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Group 0 with POSIX_SPAWN_SETPGROUP makes the group id equal the helper's pid, which is what
  // kill(-mPid) relies on.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> args = {
      path, "--parent", std::to_string(parent), "--width", std::to_string(width), "--height", std::to_string(height)};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawn(&mPid, path.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[1]);
  // The parent's copy of the helper's end is already closed, so once the helper and its group let
  // go of it, recv in NextLine returns 0.
  if (rc != 0)
  {
    ::close(fds[0]);
    mPid = -1;
    return false;
  }
  mFd = fds[0];
  return true;
}

bool HelperProcess::Send(const std::string& name, uint64_t id, const std::string& payload)
{
  const std::string frame = iplug::PipeFrameReader::Encode(name, id, payload);
  size_t done = 0;
  while (done < frame.size())
  {
    // MSG_NOSIGNAL turns a vanished helper into an EPIPE failure instead of a SIGPIPE for the
    // test; a short send resumes from `done`.
    const ssize_t n = ::send(mFd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
      return false;
  }
  return true;
}

std::optional<std::string> HelperProcess::NextLine(std::chrono::milliseconds limit)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;)
  {
    std::string line;
    // Buffered lines come first, so several lines from one recv are returned one per call without
    // touching the socket.
    if (mLines.Next(line))
      return line;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return std::nullopt;
    pollfd p{mFd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return std::nullopt;
    char buf[65536];
    const ssize_t n = ::recv(mFd, buf, sizeof(buf), MSG_DONTWAIT);
    if (n > 0)
      mLines.Feed(buf, static_cast<size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      return std::nullopt; // its output has ended
  }
}

std::optional<int> HelperProcess::WaitForExit(std::chrono::milliseconds limit)
{
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!mStatus)
  {
    siginfo_t info{};
    // Looked at, not reaped: while the ended helper is a zombie its id still
    // names its group, so what is left of the group is ended first.
    if (::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == mPid)
    {
      ::kill(-mPid, SIGKILL);
      int status = 0;
      // The status is stored once; later calls skip the loop and return it without waiting.
      if (::waitpid(mPid, &status, 0) == mPid)
        mStatus = status;
    }
    else if (std::chrono::steady_clock::now() >= end)
      break;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return mStatus;
}

bool HelperProcess::Running()
{
  // A zero limit makes WaitForExit check once, and a helper found ended is reaped here, so its
  // status stays available afterwards.
  return !WaitForExit(std::chrono::milliseconds(0));
}

} // namespace odl::test
