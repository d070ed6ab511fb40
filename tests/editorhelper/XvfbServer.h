#pragma once
// XvfbServer: a private virtual X server for one test program. It picks a
// free display number itself (-displayfd) and listens on no network socket.

#include <string>
#include <sys/types.h>

namespace odl::test
{

class XvfbServer
{
public:
  XvfbServer() = default;
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts Xvfb; false when it is not installed or does not come up.
  bool Start(int width = 1280, int height = 1024);
  // ":N"
  const std::string& Display() const { return mDisplay; }

private:
  pid_t mPid = -1;
  std::string mDisplay;
};

} // namespace odl::test
