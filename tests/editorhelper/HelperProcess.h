#pragma once
// HelperProcess: the editor helper program started by a test itself, as the
// leader of a process group of its own, with a socket pair as its standard
// input and output (as the plug-in starts it). The test writes framed
// commands, reads the helper's lines, and reaps the helper itself, so it sees
// how the helper ended: by itself with an exit code, or by a signal.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

#include "platform/PipeLineReader.h"

namespace odl::test
{

class HelperProcess
{
public:
  HelperProcess() = default;
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  // Starts `path` inside the X11 window `parent`; false when it cannot start.
  bool Start(const std::string& path, unsigned long parent, int width, int height);
  bool Send(const std::string& name, uint64_t id, const std::string& payload);
  // The next line the helper wrote, waiting at most `limit`; nothing when
  // there is none by then or the helper's output has ended.
  std::optional<std::string> NextLine(std::chrono::milliseconds limit);
  // Waits at most `limit` for the helper to end and reaps it: its wait
  // status, or nothing when it is still running.
  std::optional<int> WaitForExit(std::chrono::milliseconds limit);
  bool Running();
  pid_t Pid() const { return mPid; }

private:
  pid_t mPid = -1;
  int mFd = -1;
  iplug::PipeLineReader mLines;
  std::optional<int> mStatus;
};

} // namespace odl::test
