#pragma once
// ChildProcesses: the program's own child processes by name, and their end.
// WebKitGTK runs the page in processes of its own ("WebKitWebProcess",
// "WebKitNetworkProcess"), children of the program; left alone at the
// program's exit they notice it only later and may go on running for
// seconds. The program ends them before it exits.
//
// Threads: the GTK main thread. Nothing of the main loop runs while it
// waits: a WebKit process still being started, ended before it has told
// WebKit its process id, ends the program from WebKit's launcher the next
// time the loop runs ("readPIDFromPeer: Unexpected short read").

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace odl::app
{

class ChildProcesses
{
public:
  // Running (not yet ended) children of this process whose name begins with
  // prefix.
  static std::vector<pid_t> Named(const std::string& prefix);
  // Asks those children to end (SIGTERM), waits until they have ended or
  // grace has passed, then kills what is left. Returns how many had to be
  // killed.
  static int EndAll(const std::string& prefix, std::chrono::milliseconds grace);
};

} // namespace odl::app
