#pragma once
// Logger: the program's one diagnostic output, a plain-text file per process
// in the temporary folder, shared by every instance and written from any
// thread. Each line is "[hh:mm:ss.mmm] message" ending in CR LF and written at
// once.
//
// The first message of a process moves the previous run's file aside as
// "ondrel-prev.log", once in the process's life, whatever becomes of its
// module loads and whatever other processes write meanwhile. Where that name
// is taken by something the process may not replace, the previous run's file
// stays and this run's lines follow it, with the runs before it cut away
// (unless a process still running wrote among them), so that the file holds
// about two runs. Nothing else is ever moved aside or removed: a file holding
// the previous run's lines, or lines of a running process, stays.
//
// The log is written only into a regular file of the user's own with a single
// link (anyone may plant a file or a hard link at a fixed name in a shared
// folder); any other file there is treated as a file that cannot be opened.
// While the file cannot be opened, messages are dropped and one tries to open
// it again at most once a second, so that a log that cannot be written costs
// its callers next to nothing. The process waits for the log folder's lock
// (which anyone who can read a shared folder may hold) about a second at most
// in all, measured from its first attempt to open the log; after that it only
// tries the lock.
//
// Each load of a module has a Logger of its own (a host may load the module
// twice, to scan it and then to use it, or hold both editions, or unload and
// load it again): what the process has done with the log is kept in its
// environment, which every load shares and which outlives an unload. When a
// module is unloaded its logger closes the file; a message logged after that
// (from a static destructor of the unloading image) opens it, appends its line
// and closes it again.

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

namespace odl
{

class Logger
{
public:
  static constexpr size_t kMaxMessageBytes = 1023;
  // The environment variable in which a process keeps what its loggers have
  // done: its name as the log's banners give it (its id alone while /proc
  // cannot be read), then "|" and the monotonic time (CLOCK_MONOTONIC, in
  // nanoseconds) at which it first tried to open the log. A child process
  // inherits it and sees that it names another process.
  static constexpr const char* kProcessVariable = "ONDREL_LOG_PROCESS";

  static Logger& Instance();

  // printf-style; the format must be a literal, outside text only through %s
  // (or %c), whose control characters are written as escapes (\n, \r, \t,
  // \xNN) so that no outside text can start a line of its own.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void LogV(const char* format, va_list args);

  // The folder holding the logs: TEMP, else TMP, else TMPDIR, else /tmp.
  static std::string LogFolder();
  std::string GetPath() const;

  // Closes the file of this module's logger, when the module is unloaded (its
  // exit function; a destructor function of the image does it too, for the
  // loads that end without one). Messages after it each open the file, append
  // their line and close it, without moving anything aside.
  static void CloseAtUnload();

  using Clock = std::chrono::steady_clock;

  // For tests: close the file and forget what this process did with the log
  // (the environment variable is removed), so that the next message opens
  // (and moves the file aside) again, as a new process's would; this logger's
  // counts and clock start afresh, and it is no longer closed at unload.
  void ResetForTesting();
  // For tests: make every open fail as a full disk or a locked file would.
  void SetOpenFailsForTesting(bool fails);
  // For tests: the clock that spaces the retries of a failed open (nullptr:
  // the steady clock).
  void SetClockForTesting(Clock::time_point (*now)());
  // For tests: how many times this logger has tried to open its file.
  int OpenAttemptsForTesting() const;
  // For tests: how many times the loggers of this module found the log
  // folder's lock held by another.
  static int RefusedLockTriesForTesting();
  // For tests: a Logger of its own, as another load of the module in this
  // process has.
  static std::unique_ptr<Logger> MakeForTesting();

  ~Logger();

private:
  Logger() = default;
  // Opens the file: the first opening of the process first moves the
  // previous run's file aside (or cuts it to its last run); a late one (after
  // CloseAtUnload) only opens.
  bool Open(bool late);
  void CloseFile();
  Clock::time_point Now() const;

  mutable std::mutex mMutex;
  int mFd = -1;
  std::string mPath;
  bool mClosedAtUnload = false;
  // Set by ResetForTesting: the next first opening takes no file for this
  // process's own, whatever its banner says.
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
