/*
 * Keeps one instance per name, using a flock on a lock file and a Unix stream socket beside it.
 * Acquire creates and checks the folder and takes the lock without waiting. While holding it, it
 * replaces any stale socket file with a new non-blocking listener. A false result with an empty
 * error means another process holds the lock; RaiseFirst then writes "raise\n" to that process's
 * socket. The first instance calls TakeRaiseRequest when its listening descriptor is readable. The
 * destructor removes the socket file, then closes the lock file, which drops the lock.
 */
#include "standalone/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace odl::app
{

namespace
{
constexpr char kRaise[] = "raise\n";

// The terminating zero is copied too; a path of sun_path's size or longer is refused.
bool FillAddress(const std::string& path, sockaddr_un& addr)
{
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path))
    return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}
} // namespace

std::string SingleInstance::DefaultFolder()
{
  // The variable is used only when it holds an absolute path; otherwise the folder is named after
  // the uid.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/')
    return runtime;
  return "/tmp/ondrel-" + std::to_string(::getuid());
}

SingleInstance::SingleInstance(std::string name, std::string folder)
    : mName(std::move(name))
    , mFolder(folder.empty() ? DefaultFolder() : std::move(folder))
{
  mLockPath = mFolder + "/" + mName + ".lock";
  mSocketPath = mFolder + "/" + mName + ".sock";
}

SingleInstance::~SingleInstance()
{
  if (mListenFd >= 0)
  {
    ::close(mListenFd);
    ::unlink(mSocketPath.c_str());
  }
  if (mLockFd >= 0)
    ::close(mLockFd); // releases the lock
}

bool SingleInstance::Acquire(std::string& error)
{
  // A private folder under /tmp must be ours and nobody else's.
  if (::mkdir(mFolder.c_str(), 0700) != 0 && errno != EEXIST)
  {
    error = "cannot create " + mFolder + ": " + std::strerror(errno);
    return false;
  }
  struct stat st
  {
  };
  // lstat does not follow links, so a symbolic link at the folder's path fails the directory test;
  // the owner must also be this uid.
  if (::lstat(mFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
  {
    error = mFolder + " is not a folder of this user";
    return false;
  }
  // O_NOFOLLOW refuses a symbolic link as the lock file; mode 0600 keeps it to this user.
  mLockFd = ::open(mLockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (mLockFd < 0)
  {
    error = "cannot open " + mLockPath + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
  if (::flock(mLockFd, LOCK_EX | LOCK_NB) != 0)
  {
    ::close(mLockFd);
    mLockFd = -1;
    error.clear(); // another instance runs
    return false;
  }
  // We hold the lock: a socket file left by a crashed run can go.
  ::unlink(mSocketPath.c_str());
  sockaddr_un addr{};
  if (!FillAddress(mSocketPath, addr))
    return true; // works without the raise channel
  // Non-blocking, so accept4 returns at once when nobody is waiting.
  mListenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // A failed bind or listen still counts as success; mListenFd stays -1 and TakeRaiseRequest
  // returns false.
  if (mListenFd >= 0 &&
      (::bind(mListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(mListenFd, 4) != 0))
  {
    ::close(mListenFd);
    mListenFd = -1;
  }
  return true;
}

bool SingleInstance::RaiseFirst()
{
  sockaddr_un addr{};
  if (!FillAddress(mSocketPath, addr))
    return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE; success needs all 6 bytes written in
  // one send.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::send(fd, kRaise, sizeof(kRaise) - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof(kRaise) - 1);
  ::close(fd);
  return ok;
}

bool SingleInstance::TakeRaiseRequest()
{
  if (mListenFd < 0)
    return false;
  const int fd = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0)
    return false;
  char buf[16] = {};
  size_t got = 0;
  pollfd p{fd, POLLIN, 0};
  // A caller that connects and says nothing is given 200 ms.
  while (got < sizeof(kRaise) - 1 && ::poll(&p, 1, 200) > 0)
  {
    const ssize_t n = ::recv(fd, buf + got, sizeof(buf) - 1 - got, 0);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // Only the first six bytes are compared; after a short read, the zeros left in buf make the
  // comparison fail.
  return std::strncmp(buf, kRaise, sizeof(kRaise) - 1) == 0;
}

} // namespace odl::app
