#include "core/Logger.h"

#include "core/FileAccess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace odl
{

namespace
{
const char* kLogName = "ondrel.log";
const char* kPrevLogName = "ondrel-prev.log";
// The banner that opens a log: after the timestamp, the opening, the path,
// then the process that wrote it (when known) and the closing.
constexpr std::string_view kBannerOpening = "] ===== Ondrel logger opened (";
constexpr std::string_view kBannerProcess = ") in process ";
constexpr std::string_view kBannerClosing = " =====";
// How long the process waits, all told, for other loggers to finish with the
// folder's lock (each holds it for a few file operations): about a second, in
// steps of a millisecond. Anyone who can read a shared folder can hold its
// lock, so a wait may never end: the budget is the process's, not each
// opening's, and once a wait has used it up the lock is only tried.
constexpr int kLockWaitSteps = 1000;
constexpr int kLockStepMs = 1;
std::atomic<int> gLockStepsLeft{kLockWaitSteps};
std::atomic<int> gLockStepsWaited{0};
// After a failed open, how long messages are dropped before one tries again:
// an attempt costs several file operations, a dropped message a clock read.
constexpr Logger::Clock::duration kOpenRetryInterval = std::chrono::seconds(1);

// Up to `size` bytes of a small file under /proc, without its line end;
// empty when it cannot be read.
std::string ReadProcText(const char* path, size_t size)
{
  char text[1024];
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::string();
  const ssize_t n = ::read(fd, text, std::min(size, sizeof(text)));
  ::close(fd);
  if (n <= 0)
    return std::string();
  std::string out(text, static_cast<size_t>(n));
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// This process as the banner names it, so that no other process can be
// taken for it: its id, which a later process may get again, its start time
// (clock ticks after boot, the 22nd field of /proc/self/stat) and the boot's
// id. Empty when /proc does not tell; such a log is never gone on with.
// Read afresh at each opening: a forked child is another process.
std::string ThisProcessName()
{
  const std::string stat = ReadProcText("/proc/self/stat", 1024);
  const std::string boot = ReadProcText("/proc/sys/kernel/random/boot_id", 64);
  // The command name (field 2) is in parentheses and may hold anything;
  // the fields after its closing parenthesis start with field 3.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || boot.empty())
    return std::string();
  const char* p = stat.c_str() + close + 1;
  for (int field = 3; field < 22; ++field)
  {
    while (*p == ' ')
      ++p;
    while (*p && *p != ' ')
      ++p;
  }
  while (*p == ' ')
    ++p;
  const char* startEnd = p;
  while (*startEnd >= '0' && *startEnd <= '9')
    ++startEnd;
  if (startEnd == p)
    return std::string();
  std::string name = std::to_string(::getpid());
  name.append(", started ").append(p, startEnd).append(", boot ").append(boot);
  return name;
}

// Whether the file at `path` opens with the banner of the process `name`.
// Never follows a link, never waits on a pipe planted at the name.
bool HeadedBy(const std::string& path, const std::string& name)
{
  char head[8192];
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    n = ::pread(fd, head, sizeof(head), 0);
  ::close(fd);
  if (n <= 0)
    return false;
  const std::string_view text(head, static_cast<size_t>(n));
  const size_t end = text.find("\r\n");
  if (end == std::string_view::npos)
    return false;
  const std::string_view line = text.substr(0, end);
  std::string tail(kBannerProcess);
  tail.append(name).append(kBannerClosing);
  const size_t stampEnd = line.find(']');
  return line.starts_with('[') && stampEnd != std::string_view::npos &&
         line.substr(stampEnd).starts_with(kBannerOpening) && line.ends_with(tail);
}

// An advisory lock on the log folder while a logger decides whether to move
// the file aside and opens it, so that two loggers (of two module loads or
// of two processes) starting at once neither move aside the file the other
// has just begun nor delete the previous run's log twice. The wait comes out
// of the process's budget (kLockWaitSteps); without the lock the logger goes
// on alone, so that a lock anyone else holds on the shared folder costs at
// most that budget once.
class FolderLock
{
public:
  explicit FolderLock(const std::string& folder)
      : mFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
  {
    if (mFd < 0)
      return;
    for (;;)
    {
      if (::flock(mFd, LOCK_EX | LOCK_NB) == 0)
      {
        mLocked = true;
        return;
      }
      if (errno != EWOULDBLOCK && errno != EINTR)
        return;
      if (gLockStepsLeft.fetch_sub(1) <= 0)
      {
        gLockStepsLeft.store(0);
        return;
      }
      gLockStepsWaited.fetch_add(1);
      const struct timespec step = {0, kLockStepMs * 1000000L};
      ::nanosleep(&step, nullptr);
    }
  }
  ~FolderLock()
  {
    if (mLocked)
      ::flock(mFd, LOCK_UN);
    if (mFd >= 0)
      ::close(mFd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

private:
  int mFd;
  bool mLocked = false;
};

// The size of the open file, so that a line is measured against the file
// size limit where it lands: at the end, after the lines of the other
// loggers of the process.
uintmax_t FileSize(FILE* file)
{
  struct stat st;
  return ::fstat(::fileno(file), &st) == 0 && st.st_size > 0 ? static_cast<uintmax_t>(st.st_size) : 0;
}

// Appends to a fixed buffer, cutting what does not fit; the text in it stays
// terminated.
class MessageBuffer
{
public:
  MessageBuffer(char* out, size_t size)
      : mOut(out)
      , mSize(size)
  {
    if (mSize > 0)
      mOut[0] = '\0';
  }
  bool Full() const { return mUsed + 1 >= mSize; }
  void Append(const char* text, size_t n)
  {
    if (Full())
      return;
    const size_t k = std::min(n, mSize - 1 - mUsed);
    std::memcpy(mOut + mUsed, text, k);
    mUsed += k;
    mOut[mUsed] = '\0';
  }
  // One conversion, formatted by snprintf from its own specification.
  template <class T> void Format(const char* spec, T value)
  {
    if (Full())
      return;
    const int n = std::snprintf(mOut + mUsed, mSize - mUsed, spec, value);
    if (n > 0)
      mUsed += std::min(static_cast<size_t>(n), mSize - 1 - mUsed);
  }

private:
  char* mOut;
  size_t mSize;
  size_t mUsed = 0;
};

// Outside text (a key name from the page, a file or port name, an error
// text) may hold control characters, and a line feed in it would start a
// forged log line: each becomes an escape (\n, \r, \t, \xNN). Everything else,
// UTF-8 included, passes unchanged.
void EscapeControls(const char* text, char* out, size_t size)
{
  MessageBuffer buffer(out, size);
  for (const char* p = text; *p && !buffer.Full(); ++p)
  {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F)
    {
      buffer.Append(p, 1);
      continue;
    }
    char escape[8];
    switch (c)
    {
    case '\n':
      std::memcpy(escape, "\\n", 3);
      break;
    case '\r':
      std::memcpy(escape, "\\r", 3);
      break;
    case '\t':
      std::memcpy(escape, "\\t", 3);
      break;
    default:
      std::snprintf(escape, sizeof(escape), "\\x%02X", c);
      break;
    }
    buffer.Append(escape, std::strlen(escape));
  }
}

// vsnprintf into out, except that the text of %s and %c arguments, the only
// way outside text enters a message, has its control characters escaped.
// Control characters of the format itself are the program's own and stay.
void FormatMessage(char* out, size_t size, const char* format, va_list args)
{
  MessageBuffer buffer(out, size);
  char escaped[Logger::kMaxMessageBytes + 1];
  const char* p = format;
  while (*p && !buffer.Full())
  {
    if (*p != '%')
    {
      const char* next = std::strchr(p, '%');
      const size_t n = next ? static_cast<size_t>(next - p) : std::strlen(p);
      buffer.Append(p, n);
      p += n;
      continue;
    }
    // One conversion: its flags, width and precision are kept (a '*' replaced
    // by its argument), its length tells the argument's type.
    char spec[64] = "%";
    size_t specLen = 1;
    auto add = [&](char c)
    {
      if (specLen + 1 < sizeof(spec))
      {
        spec[specLen++] = c;
        spec[specLen] = '\0';
      }
    };
    auto addNumber = [&](int value)
    {
      char digits[16];
      std::snprintf(digits, sizeof(digits), "%d", value);
      for (const char* d = digits; *d; ++d)
        add(*d);
    };
    ++p;
    while (*p && std::strchr("-+ #0'", *p))
      add(*p++);
    if (*p == '*')
    {
      addNumber(va_arg(args, int));
      ++p;
    }
    while (*p >= '0' && *p <= '9')
      add(*p++);
    if (*p == '.')
    {
      add(*p++);
      if (*p == '*')
      {
        addNumber(va_arg(args, int));
        ++p;
      }
      while (*p >= '0' && *p <= '9')
        add(*p++);
    }
    const size_t beforeLength = specLen;
    std::string_view length;
    for (std::string_view l : {"hh", "h", "ll", "l", "j", "z", "t", "L"})
      if (std::strncmp(p, l.data(), l.size()) == 0)
      {
        length = l;
        break;
      }
    for (char c : length)
      add(c);
    p += length.size();
    const char conversion = *p;
    if (!conversion)
      break;
    ++p;
    add(conversion);
    switch (conversion)
    {
    case '%':
      buffer.Append("%", 1);
      break;
    case 'd':
    case 'i':
      if (length == "ll")
        buffer.Format(spec, va_arg(args, long long));
      else if (length == "l")
        buffer.Format(spec, va_arg(args, long));
      else if (length == "j")
        buffer.Format(spec, va_arg(args, intmax_t));
      else if (length == "z" || length == "t")
        buffer.Format(spec, va_arg(args, ptrdiff_t));
      else
        buffer.Format(spec, va_arg(args, int));
      break;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (length == "ll")
        buffer.Format(spec, va_arg(args, unsigned long long));
      else if (length == "l")
        buffer.Format(spec, va_arg(args, unsigned long));
      else if (length == "j")
        buffer.Format(spec, va_arg(args, uintmax_t));
      else if (length == "z" || length == "t")
        buffer.Format(spec, va_arg(args, size_t));
      else
        buffer.Format(spec, va_arg(args, unsigned));
      break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (length == "L")
        buffer.Format(spec, va_arg(args, long double));
      else
        buffer.Format(spec, va_arg(args, double));
      break;
    case 'p':
      buffer.Format(spec, va_arg(args, void*));
      break;
    case 'c':
    case 's':
    {
      // Narrow text only: the program logs no wide characters.
      char one[2] = {'\0', '\0'};
      const char* text = one;
      if (conversion == 'c')
        one[0] = static_cast<char>(va_arg(args, int));
      else if (const char* arg = va_arg(args, const char*))
        text = arg;
      else
        text = "(null)";
      EscapeControls(text, escaped, sizeof(escaped));
      specLen = beforeLength;
      spec[specLen] = '\0';
      add('s');
      buffer.Format(spec, static_cast<const char*>(escaped));
      break;
    }
    default:
      // Nothing the program writes (%n among them): the text stays as it is.
      buffer.Append(spec, specLen);
      break;
    }
  }
}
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

Logger::Clock::time_point Logger::Now() const
{
  return mClockForTesting ? mClockForTesting() : Clock::now();
}

bool Logger::Open()
{
  ++mOpenAttempts;
  const std::string folder = LogFolder();
  const std::string path = folder + "/" + kLogName;
  const std::string prev = folder + "/" + kPrevLogName;
  mPath = path;
  const std::string self = ThisProcessName();

  const FolderLock lock(folder);
  // A file headed by this process's banner was begun by another load of the
  // module in this process: this logger goes on with it. Any other file is
  // the previous run's, moved aside once per process; and once per logger:
  // a retry after a failed open must not delete the previous run's log a
  // second time. A file that could not be moved aside (the previous name is
  // taken by something this user may not replace) is the previous run's log
  // all the same: it is never truncated, this run's lines follow it.
  const bool ours = !mActAsNewProcess && !self.empty() && HeadedBy(path, self);
  if (!mRotated && !ours)
  {
    std::remove(prev.c_str());
    std::rename(path.c_str(), prev.c_str());
  }
  mRotated = true;
  mActAsNewProcess = false;

  // The folder is shared and world-writable: never follow a link planted at
  // our name, never wait on a pipe planted there (an open for writing waits
  // for a reader) and write into nothing but a regular file; keep the file
  // readable by the user only. Every logger appends, so that none writes
  // over the lines of another in the process or over a previous run's log
  // left in place.
  if (mOpenFailsForTesting)
    return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0)
  {
    ::close(fd);
    return false;
  }
  mFile = ::fdopen(fd, "ab");
  if (!mFile)
  {
    ::close(fd);
    return false;
  }
  char ts[64];
  FormatLogTimestamp(ts, sizeof(ts));
  std::string banner = "[";
  banner.append(ts).append(kBannerOpening).append(path);
  if (!self.empty())
    banner.append(kBannerProcess).append(self);
  banner.append(kBannerClosing).append("\r\n");
  if (FitsFileSizeLimit(FileSize(mFile) + banner.size()))
  {
    std::fputs(banner.c_str(), mFile);
    std::fflush(mFile);
  }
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
  FormatMessage(message, sizeof(message), format, args);
  if (cLocale)
    uselocale(previous);

  std::lock_guard<std::mutex> lock(mMutex);
  if (!mFile)
  {
    // A file that cannot be opened is tried again now and then, not on every
    // message: the message is dropped until then.
    if (Now() < mRetryAt)
      return;
    if (!Open())
    {
      mRetryAt = Now() + kOpenRetryInterval;
      return;
    }
  }
  char ts[64];
  FormatLogTimestamp(ts, sizeof(ts));
  // Line feeds inside the message become CR LF like the line end. A line
  // that would take the file past the process's file size limit is dropped
  // whole: written, it would end the program.
  size_t length = std::strlen(ts) + 3 + 2;
  for (const char* p = message; *p; ++p)
    length += *p == '\n' && (p == message || p[-1] != '\r') ? 2 : 1;
  if (!FitsFileSizeLimit(FileSize(mFile) + length))
    return;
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
  mActAsNewProcess = true;
  mRetryAt = Clock::time_point::min();
  mOpenAttempts = 0;
  mOpenFailsForTesting = false;
  mClockForTesting = nullptr;
  mPath.clear();
  gLockStepsLeft.store(kLockWaitSteps);
  gLockStepsWaited.store(0);
}

std::unique_ptr<Logger> Logger::MakeForTesting()
{
  return std::unique_ptr<Logger>(new Logger());
}

void Logger::SetOpenFailsForTesting(bool fails)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mOpenFailsForTesting = fails;
}

void Logger::SetClockForTesting(Clock::time_point (*now)())
{
  std::lock_guard<std::mutex> lock(mMutex);
  mClockForTesting = now;
}

int Logger::OpenAttemptsForTesting() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return mOpenAttempts;
}

int Logger::LockWaitMsForTesting()
{
  return gLockStepsWaited.load() * kLockStepMs;
}

} // namespace odl
