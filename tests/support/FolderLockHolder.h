#pragma once
// Holds a folder's lock (flock) from another process until the object goes,
// as any user who can read a shared folder may hold the log folder's.

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace odl::test
{

class FolderLockHolder
{
public:
  explicit FolderLockHolder(const std::filesystem::path& folder)
  {
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
      return;
    if (::pipe2(release, O_CLOEXEC) != 0)
    {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    const char* path = folder.c_str();
    mChild = ::fork();
    if (mChild == 0)
    {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      char byte = 1;
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
        ::_exit(1);
      ssize_t n; // until the test closes its end
      do
        n = ::read(release[0], &byte, 1);
      while (n > 0 || (n < 0 && errno == EINTR));
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    mRelease = release[1];
    char byte = 0;
    ssize_t n;
    do
      n = ::read(ready[0], &byte, 1);
    while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    mHeld = mChild > 0 && n == 1;
  }
  ~FolderLockHolder()
  {
    if (mRelease >= 0)
      ::close(mRelease);
    int status = 0;
    if (mChild > 0)
      ::waitpid(mChild, &status, 0);
  }
  FolderLockHolder(const FolderLockHolder&) = delete;
  FolderLockHolder& operator=(const FolderLockHolder&) = delete;

  bool Held() const { return mHeld; }

private:
  pid_t mChild = -1;
  int mRelease = -1;
  bool mHeld = false;
};

} // namespace odl::test
