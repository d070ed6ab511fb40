#pragma once
// SingleInstance: one running program per edition and user. The first start
// holds an exclusive lock on "<name>.lock" in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder under /tmp) and listens on the
// Unix socket "<name>.sock" beside it; a second start finds the lock taken,
// asks the first through the socket to bring its window forward, and ends.
// The lock goes with the process, so a crashed first instance never blocks
// the next start.

#include <string>

namespace odl::app
{

class SingleInstance
{
public:
  explicit SingleInstance(std::string name, std::string folder = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this process is the first: the lock is held and the socket
  // listens. False when another holds it (or the folder is unusable:
  // `error` says which).
  bool Acquire(std::string& error);
  // Second start: asks the first to come forward; false when nobody answered.
  bool RaiseFirst();
  // First start: the listening socket (readable when a second start calls).
  int ListenDescriptor() const { return mListenFd; }
  // Takes one waiting call; true when it asked to raise the window.
  bool TakeRaiseRequest();

  static std::string DefaultFolder();

private:
  std::string mName, mFolder, mLockPath, mSocketPath;
  int mLockFd = -1;
  int mListenFd = -1;
};

} // namespace odl::app
