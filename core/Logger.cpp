#include "core/Logger.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

namespace odl
{

namespace
{
const char* kLogName = "ondrel.log";
const char* kPrevLogName = "ondrel-prev.log";
} // namespace

Logger& Logger::Instance()
{
  static Logger* instance = new Logger(); // lives until the process ends, even past static destructors
  return *instance;
}

Logger::~Logger()
{
  if (mFile)
    std::fclose(mFile);
}

std::string Logger::LogFolder()
{
  for (const char* var : {"TEMP", "TMP", "TMPDIR"})
  {
    const char* v = std::getenv(var);
    if (v && *v)
      return v;
  }
  return "/tmp";
}

std::string Logger::GetPath() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mPath;
}

void FormatLogTimestamp(char* buffer, size_t size)
{
  if (!buffer || size == 0)
    return;
  using namespace std::chrono;
  const auto now = system_clock::now();
  const long long units = duration_cast<nanoseconds>(now.time_since_epoch()).count() / 100; // 100 ns units
  const time_t secs = static_cast<time_t>(units / 10000000LL);
  const long long ms = (units / 10000LL) % 1000LL;
  struct tm local;
  if (!localtime_r(&secs, &local))
    std::memset(&local, 0, sizeof(local));
  std::snprintf(buffer, size, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec, ms);
}

bool Logger::Open()
{
  const std::string folder = LogFolder();
  const std::string path = folder + "/" + kLogName;
  const std::string prev = folder + "/" + kPrevLogName;
  mPath = path;

  // Rotate once per process: a retry after a failed open must not delete the
  // previous run's log a second time.
  if (!mRotated)
  {
    std::remove(prev.c_str());
    std::rename(path.c_str(), prev.c_str());
    mRotated = true;
  }

  // The folder is shared and world-writable: never follow a link planted at
  // our name, and keep the file readable by the user only.
  if (mOpenFailsForTesting)
    return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  mFile = ::fdopen(fd, "wb");
  if (!mFile)
  {
    ::close(fd);
    return false;
  }
  char ts[64];
  FormatLogTimestamp(ts, sizeof(ts));
  std::fprintf(mFile, "[%s] ===== Ondrel logger opened (%s) =====\r\n", ts, path.c_str());
  std::fflush(mFile);
  return true;
}

void Logger::Log(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

void Logger::LogV(const char* format, va_list args)
{
  if (!format)
    return;
  char message[kMaxMessageBytes + 1];
  // Numbers in the C locale whatever the host or GTK made of the process's
  // locale (a comma locale writes 0.5 as "0,5").
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  std::vsnprintf(message, sizeof(message), format, args);
  if (cLocale)
    uselocale(previous);

  std::lock_guard<std::mutex> lock(mMutex);
  if (!mFile && !Open())
    return;
  char ts[64];
  FormatLogTimestamp(ts, sizeof(ts));
  // Line feeds inside the message become CR LF like the line end.
  std::fprintf(mFile, "[%s] ", ts);
  for (const char* p = message; *p; ++p)
  {
    if (*p == '\n' && (p == message || p[-1] != '\r'))
      std::fputc('\r', mFile);
    std::fputc(*p, mFile);
  }
  std::fputs("\r\n", mFile);
  std::fflush(mFile);
}

void Logger::ResetForTesting()
{
  std::lock_guard<std::mutex> lock(mMutex);
  if (mFile)
  {
    std::fclose(mFile);
    mFile = nullptr;
  }
  mRotated = false;
  mOpenFailsForTesting = false;
  mPath.clear();
}

void Logger::SetOpenFailsForTesting(bool fails)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mOpenFailsForTesting = fails;
}

} // namespace odl
