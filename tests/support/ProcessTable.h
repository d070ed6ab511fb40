#pragma once
// The machine's processes as /proc lists them, for tests that check which
// processes a program starts and leaves behind (zombies included).

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace odl::test
{

struct ProcessEntry
{
  pid_t pid = 0;
  std::string name; // the command name, without its parentheses
  char state = 0;   // 'R', 'S', 'Z', ...
  pid_t parent = 0;
  pid_t group = 0;
};

// Every process there is now; one that ends while it is read is left out.
inline std::vector<ProcessEntry> ProcessTable()
{
  std::vector<ProcessEntry> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc"))
  {
    const std::string id = entry.path().filename();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
      continue;
    ProcessEntry p;
    p.pid = static_cast<pid_t>(std::stol(id));
    p.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    rest >> p.state >> p.parent >> p.group;
    out.push_back(std::move(p));
  }
  return out;
}

// The running web process (WebKit's, which shows a page) in a process group,
// or 0.
inline pid_t WebProcessInGroup(pid_t group)
{
  for (const ProcessEntry& p : ProcessTable())
    if (p.group == group && p.name.rfind("WebKitWebProc", 0) == 0 && p.state != 'Z')
      return p.pid;
  return 0;
}

} // namespace odl::test
