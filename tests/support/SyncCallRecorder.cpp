/*
 * Records, and on request stalls, the program's flush calls. Each __wrap_ function, which the
 * --wrap link substitutes for the real call, passes through Note and then makes the real call.
 * Note and the recorder's methods share one State under one mutex. Note records only while a
 * recorder is active, and while held it parks the flushing thread until Release, the destructor or
 * a 20-second limit.
 */
#include "support/SyncCallRecorder.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <limits.h>
#include <unistd.h>

extern "C" int __real_fsync(int fd);
extern "C" int __real_fdatasync(int fd);
extern "C" int __real_syncfs(int fd);
extern "C" void __real_sync();

namespace
{
using odl::test::SyncCallRecorder;

struct State
{
  std::mutex mutex;
  std::condition_variable changed;
  bool active = false;
  bool held = false;
  int waiting = 0;
  int timedOut = 0;
  std::function<bool()> condition;
  std::vector<SyncCallRecorder::Call> calls;
};

State& Shared()
{
  static State* state = new State(); // outlives threads that flush at exit
  return *state;
}

std::filesystem::path PathOf(int fd)
{
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminating NUL, so the string is built from the returned length; a failed
  // lookup gives an empty path.
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof(buffer) - 1);
  return n > 0 ? std::filesystem::path(std::string(buffer, static_cast<size_t>(n))) : std::filesystem::path();
}

void Note(const char* kind, int fd)
{
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.active)
    return;
  SyncCallRecorder::Call call{kind, fd >= 0 ? PathOf(fd) : std::filesystem::path(), false};
  // The condition runs on the flushing thread with the mutex held, so it must not call back into
  // the recorder.
  if (s.condition)
    call.condition = s.condition();
  s.calls.push_back(std::move(call));
  if (!s.held)
    return;
  // waiting counts parked flushes; the notify wakes WaitForHeldCall, and the destructor waits for
  // this count to fall to 0.
  ++s.waiting;
  s.changed.notify_all();
  if (!s.changed.wait_for(lock, std::chrono::seconds(20), [&] { return !s.held; }))
    ++s.timedOut;
  --s.waiting;
}
} // namespace

extern "C" int __wrap_fsync(int fd)
{
  Note("fsync", fd);
  // The call is noted, and perhaps held, before the real flush, so a held test sees the data not
  // yet flushed.
  return __real_fsync(fd);
}

extern "C" int __wrap_fdatasync(int fd)
{
  Note("fdatasync", fd);
  return __real_fdatasync(fd);
}

extern "C" int __wrap_syncfs(int fd)
{
  Note("syncfs", fd);
  return __real_syncfs(fd);
}

extern "C" void __wrap_sync()
{
  Note("sync", -1);
  __real_sync();
}

namespace odl::test
{

SyncCallRecorder::SyncCallRecorder(std::function<bool()> condition)
{
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.active = true;
  s.held = false;
  s.timedOut = 0;
  s.condition = std::move(condition);
  // A new recorder starts with no calls and no timeouts from an earlier one.
  s.calls.clear();
}

SyncCallRecorder::~SyncCallRecorder()
{
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.held = false;
  s.changed.notify_all();
  // Releasing first and waiting for parked flushes before deactivating means none of them sits out
  // its 20 seconds after the recorder is gone.
  s.changed.wait(lock, [&] { return s.waiting == 0; });
  s.active = false;
  s.condition = nullptr;
}

std::vector<SyncCallRecorder::Call> SyncCallRecorder::Calls() const
{
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.calls;
}

int SyncCallRecorder::WholeFileSystemFlushes() const
{
  int n = 0;
  for (const Call& c : Calls())
    n += c.kind == "syncfs" || c.kind == "sync" ? 1 : 0;
  return n;
}

void SyncCallRecorder::Hold()
{
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.held = true;
}

void SyncCallRecorder::Release()
{
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.held = false;
  s.changed.notify_all();
}

bool SyncCallRecorder::WaitForHeldCall(std::chrono::milliseconds limit) const
{
  State& s = Shared();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, limit, [&] { return s.waiting > 0; });
}

int SyncCallRecorder::TimedOut() const
{
  State& s = Shared();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.timedOut;
}

} // namespace odl::test
