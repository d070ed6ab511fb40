// libodl-slowwebkit: preloaded (LD_PRELOAD) into the standalone program and
// so into WebKit's processes, which it slows the way a busy machine does.
//   ODL_SLOW_START=<prefix>  a process whose name begins with it does not
//                            get to run (it waits before its main, as one
//                            that has not yet told WebKit its process id)
//   ODL_SLOW_END=<prefix>    a process whose name begins with it takes
//                            0.8 s to end on SIGTERM
//   ODL_SLOW_MARKS=<folder>  each process slowed makes an empty file there,
//                            named by its process id, once it is slowed
//   ODL_SNAPSHOT_FAILS=<n>   the first n pictures the program asks of its
//                            view fail, as WebKit's do now and then on a
//                            loaded machine
// Any other process, and the program but for its pictures, is left as it is.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>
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

int snapshotsFailed = 0;
} // namespace

// WebKit's own, called in its place: the real one is called (the picture is
// made and freed as ever), and while pictures are to fail its picture is
// dropped and the error WebKit gives when it could not make one is set.
// Only the program's main thread calls it. The types are GLib's and
// cairo's, named by what they are passed as.
extern "C" void* webkit_web_view_get_snapshot_finish(void* view, void* result, void** error)
{
  using Finish = void* (*)(void*, void*, void**);
  static const auto real = reinterpret_cast<Finish>(::dlsym(RTLD_NEXT, "webkit_web_view_get_snapshot_finish"));
  void* surface = real ? real(view, result, error) : nullptr;
  const char* fails = std::getenv("ODL_SNAPSHOT_FAILS");
  if (!surface || !fails || snapshotsFailed >= std::atoi(fails))
    return surface;
  ++snapshotsFailed;
  using Destroy = void (*)(void*);
  using Quark = unsigned (*)(const char*);
  using SetError = void (*)(void**, unsigned, int, const char*);
  const auto destroy = reinterpret_cast<Destroy>(::dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
  const auto quark = reinterpret_cast<Quark>(::dlsym(RTLD_DEFAULT, "g_quark_from_static_string"));
  const auto setError = reinterpret_cast<SetError>(::dlsym(RTLD_DEFAULT, "g_set_error_literal"));
  if (destroy)
    destroy(surface);
  if (quark && setError)
    setError(error, quark("WebKitSnapshotError"), 0, "There was an error creating the snapshot");
  return nullptr;
}

namespace
{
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
