#pragma once
// Logger: the program's one diagnostic output, a plain-text file per process
// in the temporary folder, shared by every instance and written from any
// thread. The first message of a process moves the previous run's file aside
// as "ondrel-prev.log"; where that name is taken by something the process may
// not replace, the previous run's file stays and this run's lines follow it.
// Each line is "[hh:mm:ss.mmm] message" ending in CR LF and flushed at once.
//
// While the file cannot be opened, messages are dropped and one tries to open
// it again at most once a second, so that a log that cannot be written costs
// its callers next to nothing. The process waits for the log folder's lock
// (which anyone who can read a shared folder may hold) about a second at most
// in all; once it has given up waiting, it only tries the lock.
//
// Each load of a module has a Logger of its own (a host may load the module
// twice, to scan it and then to use it, or hold both editions): the file's
// opening banner names the process, and a Logger that finds its own
// process's banner heading the file goes on with that file.

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace odl
{

class Logger
{
public:
  static constexpr size_t kMaxMessageBytes = 1023;

  static Logger& Instance();

  // printf-style; the format must be a literal, outside text only through %s
  // (or %c), whose control characters are written as escapes (\n, \r, \t,
  // \xNN) so that no outside text can start a line of its own.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args);

  // The folder holding the logs: TEMP, else TMP, else TMPDIR, else /tmp.
  static std::string LogFolder();
  std::string GetPath() const;

  using Clock = std::chrono::steady_clock;

  // For tests: close the file and forget that this process rotated, so the
  // next message opens (and rotates) again, as a new process's would; the
  // process may wait for the folder's lock again, and this logger's counts
  // and clock start afresh.
  void ResetForTesting();
  // For tests: make every open fail as a full disk or a locked file would.
  void SetOpenFailsForTesting(bool fails);
  // For tests: the clock that spaces the retries of a failed open (nullptr:
  // the steady clock).
  void SetClockForTesting(Clock::time_point (*now)());
  // For tests: how many times this logger has tried to open its file.
  int OpenAttemptsForTesting() const;
  // For tests: how long the process has waited for the log folder's lock, in
  // milliseconds as the wait counts them (its steps, not a measured time).
  static int LockWaitMsForTesting();
  // For tests: a Logger of its own, as another load of the module in this
  // process has.
  static std::unique_ptr<Logger> MakeForTesting();

  ~Logger();

private:
  Logger() = default;
  bool Open();
  Clock::time_point Now() const;

  mutable std::mutex mMutex;
  FILE* mFile = nullptr;
  std::string mPath;
  bool mRotated = false;
  bool mActAsNewProcess = false;
  // After a failed open, no message tries again before this time.
  Clock::time_point mRetryAt = Clock::time_point::min();
  int mOpenAttempts = 0;
  bool mOpenFailsForTesting = false;
  Clock::time_point (*mClockForTesting)() = nullptr;
};

// Local time of day as "%02d:%02d:%02d.%03lld".
void FormatLogTimestamp(char* buffer, size_t size);

} // namespace odl

#define ODL_LOG(...) ::odl::Logger::Instance().Log(__VA_ARGS__)
