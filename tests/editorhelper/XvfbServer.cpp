/*
 * Starts Xvfb from PATH with -displayfd naming a pipe's write end, then reads the display number
 * the server writes there, byte by byte up to a newline. Its error output goes to /dev/null, and
 * the destructor stops it with SIGTERM and reaps it.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace odl::test
{

XvfbServer::~XvfbServer()
{
  if (mPid > 0)
  {
    ::kill(mPid, SIGTERM);
    ::waitpid(mPid, nullptr, 0);
  }
}

bool XvfbServer::Start(int width, int height)
{
  int fds[2];
  if (::pipe(fds) != 0)
    return false;
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  const int rc = posix_spawnp(&mPid, "Xvfb", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0)
  {
    ::close(fds[0]);
    mPid = -1;
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The write end was closed before this, so a server that dies without writing makes read return
  // 0; each byte waits at most 10 s.
  while (::poll(&p, 1, 10000) > 0)
  {
    char c = 0;
    if (::read(fds[0], &c, 1) != 1 || c == '\n')
      break;
    number += c;
  }
  ::close(fds[0]);
  // mPid is still set here, so a server that gave no number is still stopped by the destructor.
  if (number.empty())
    return false;
  mDisplay = ":" + number;
  return true;
}

} // namespace odl::test
