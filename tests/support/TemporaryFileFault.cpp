/*
 * Fails creations of temporary files by name: __wrap_open, which the --wrap link substitutes for
 * open, checks the error the live instance stored and counts each refusal. The instance only sets
 * and clears these shared atomics.
 */
#include "support/TemporaryFileFault.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>

extern "C" int __real_open(const char* path, int flags, ...);

namespace
{
std::atomic<int> gError{0};
std::atomic<int> gRefused{0};

bool IsTemporaryName(const char* path)
{
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  return std::strncmp(name, ".odl-", 5) == 0;
}
} // namespace

extern "C" int __wrap_open(const char* path, int flags, ...)
{
  mode_t mode = 0;
  // The mode argument is passed only with these flags, so it is read only then.
  if (flags & (O_CREAT | O_TMPFILE))
  {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  const int error = gError.load();
  if (error != 0 && (flags & O_CREAT) && path && IsTemporaryName(path))
  {
    gRefused.fetch_add(1);
    errno = error;
    return -1;
  }
  return __real_open(path, flags, mode);
}

namespace odl::test
{

TemporaryFileFault::TemporaryFileFault(int error)
{
  // The count restarts with each instance and stays readable after it ends.
  gRefused.store(0);
  gError.store(error);
}

TemporaryFileFault::~TemporaryFileFault()
{
  gError.store(0);
}

int TemporaryFileFault::Refused() const
{
  return gRefused.load();
}

} // namespace odl::test
