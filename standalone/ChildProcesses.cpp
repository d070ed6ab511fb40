/*
 * Finds this process's live children by name through /proc and ends them. EndAll sends SIGTERM to
 * each match, polls every 5 ms until none is running or the grace time is over, then sends SIGKILL
 * to those still running and reaps each one. A process whose stat file can no longer be read
 * counts as ended.
 */
#include "standalone/ChildProcesses.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace odl::app
{

namespace
{
// Name, state and parent of a process from /proc/<pid>/stat.
bool ReadStat(pid_t pid, std::string& name, char& state, pid_t& parent)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line))
    return false;
  // The name sits in parentheses and may itself hold ')' or spaces, so the last ')' ends it.
  const size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    return false;
  name = line.substr(open + 1, close - open - 1);
  std::istringstream rest(line.substr(close + 1));
  // After the name come the state letter and then the parent's id.
  rest >> state >> parent;
  return static_cast<bool>(rest);
}

bool Running(pid_t pid)
{
  std::string name;
  char state = 0;
  pid_t parent = 0;
  return ReadStat(pid, name, state, parent) && state != 'Z' && state != 'X';
}

// Reaps an ended child unless somebody (GLib's child watch) already has.
void Reap(pid_t pid)
{
  // Retries only when interrupted; WNOHANG never blocks, and a child that was already reaped makes
  // waitpid fail and ends the loop.
  while (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR)
  {
  }
}
} // namespace

std::vector<pid_t> ChildProcesses::Named(const std::string& prefix)
{
  std::vector<pid_t> out;
  const pid_t self = ::getpid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec))
  {
    const std::string id = entry.path().filename();
    // Only all-digit entries of /proc are processes.
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(id));
    std::string name;
    char state = 0;
    pid_t parent = 0;
    // An empty prefix matches every live child.
    if (ReadStat(pid, name, state, parent) && parent == self && state != 'Z' && state != 'X' &&
        name.rfind(prefix, 0) == 0)
      out.push_back(pid);
  }
  return out;
}

int ChildProcesses::EndAll(const std::string& prefix, std::chrono::milliseconds grace)
{
  const std::vector<pid_t> children = Named(prefix);
  for (pid_t pid : children)
    ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + grace;
  for (;;)
  {
    bool left = false;
    for (pid_t pid : children)
      left = left || Running(pid);
    if (!left || std::chrono::steady_clock::now() >= end)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int killed = 0;
  for (pid_t pid : children)
  {
    if (Running(pid))
    {
      ::kill(pid, SIGKILL);
      ++killed;
    }
    Reap(pid);
  }
  return killed;
}

} // namespace odl::app
