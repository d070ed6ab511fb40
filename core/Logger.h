#pragma once
// Logger: the program's one diagnostic output, a plain-text file per process
// in the temporary folder, shared by every instance and written from any
// thread. The first message of a process moves the previous run's file aside
// as "ondrel-prev.log". Each line is "[hh:mm:ss.mmm] message" ending in CR LF
// and flushed at once.
//
// Each load of a module has a Logger of its own (a host may load the module
// twice, to scan it and then to use it, or hold both editions): the file's
// opening banner names the process, and a Logger that finds its own
// process's banner heading the file goes on with that file.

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

  // For tests: close the file and forget that this process rotated, so the
  // next message opens (and rotates) again, as a new process's would.
  void ResetForTesting();
  // For tests: make every open fail as a full disk or a locked file would.
  void SetOpenFailsForTesting(bool fails);
  // For tests: a Logger of its own, as another load of the module in this
  // process has.
  static std::unique_ptr<Logger> MakeForTesting();

  ~Logger();

private:
  Logger() = default;
  bool Open();

  mutable std::mutex mMutex;
  FILE* mFile = nullptr;
  std::string mPath;
  bool mRotated = false;
  bool mActAsNewProcess = false;
  bool mOpenFailsForTesting = false;
};

// Local time of day as "%02d:%02d:%02d.%03lld".
void FormatLogTimestamp(char* buffer, size_t size);

} // namespace odl

#define ODL_LOG(...) ::odl::Logger::Instance().Log(__VA_ARGS__)
