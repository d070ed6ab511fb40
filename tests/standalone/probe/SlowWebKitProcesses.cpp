// libodl-slowwebkit: preloaded (LD_PRELOAD) into the standalone program and
// so into WebKit's processes, which it slows the way a busy machine does.
//   ODL_SLOW_START=<prefix>  a process whose name begins with it does not
//                            get to run (it waits before its main, as one
//                            that has not yet told WebKit its process id)
//   ODL_SLOW_END=<prefix>    a process whose name begins with it takes
//                            0.8 s to end on SIGTERM
//   ODL_SLOW_MARKS=<folder>  each process slowed makes an empty file there,
//                            named by its process id, once it is slowed
// Any other process, the program among them, is left as it is.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

namespace
{
bool NamedBy(const char* variable)
{
  const char* prefix = std::getenv(variable);
  if (!prefix || !*prefix)
    return false;
  char name[32] = {};
  const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const ssize_t n = ::read(fd, name, sizeof name - 1);
  ::close(fd);
  return n > 0 && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

void Pause(long nanoseconds)
{
  timespec t{nanoseconds / 1000000000L, nanoseconds % 1000000000L};
  while (::nanosleep(&t, &t) != 0)
  {
  }
}

// Tells the test that this process is slowed from now on.
void Mark()
{
  const char* folder = std::getenv("ODL_SLOW_MARKS");
  if (!folder || !*folder)
    return;
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s/%d", folder, static_cast<int>(::getpid())) >= static_cast<int>(sizeof path))
    return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0)
    ::close(fd);
}

void EndSlowly(int)
{
  Pause(800000000L);
  ::_exit(0);
}

__attribute__((constructor)) void Slow()
{
  if (NamedBy("ODL_SLOW_END"))
  {
    std::signal(SIGTERM, EndSlowly);
    Mark();
  }
  if (NamedBy("ODL_SLOW_START"))
  {
    Mark();
    for (int i = 0; i < 600; ++i) // ten minutes at most: never an orphan for long
      Pause(1000000000L);
  }
}
} // namespace
