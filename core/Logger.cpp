#include "core/Logger.h"

#include "core/FileAccess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <new>
#include <optional>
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
// The banner that opens a logger's lines: after the timestamp, the opening,
// the path, then the process that wrote it (when known) and the closing.
constexpr std::string_view kBannerOpening = "] ===== Ondrel logger opened (";
constexpr std::string_view kBannerProcess = ") in process ";
constexpr std::string_view kBannerClosing = " =====";
// How long the process waits, all told, for other loggers to finish with the
// folder's lock (each holds it for a few file operations): about a second
// from its first attempt to open the log, polled every millisecond. Anyone
// who can read a shared folder can hold its lock, so a wait may never end:
// the time is the process's, not each opening's nor each load's, and once it
// has passed the lock is only tried.
constexpr int64_t kLockWaitNs = 1000000000;
constexpr int64_t kLockPollNs = 1000000;
// Refused tries of the folder's lock, for the tests.
std::atomic<int> gRefusedLockTries{0};
// After a failed open, how long messages are dropped before one tries again:
// an attempt costs several file operations, a dropped message a clock read.
constexpr Logger::Clock::duration kOpenRetryInterval = std::chrono::seconds(1);
// The longest banner line looked at when a log is cut to its last run (the
// path in it is at most PATH_MAX bytes).
constexpr size_t kMaxBannerLine = 8192;

int64_t MonotonicNs()
{
  struct timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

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

std::string BootId()
{
  return ReadProcText("/proc/sys/kernel/random/boot_id", 64);
}

// The start time of a process (clock ticks after boot, the 22nd field) from
// the text of its /proc/<pid>/stat; empty when it does not tell.
std::string StartTimeOf(const std::string& stat)
{
  // The command name (field 2) is in parentheses and may hold anything;
  // the fields after its closing parenthesis start with field 3.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos)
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
  return std::string(p, startEnd);
}

// This process as the banner names it, so that no other process can be
// taken for it: its id, which a later process may get again, its start time
// and the boot's id. Empty when /proc does not tell (no descriptor left, no
// /proc mounted). Read afresh at each opening: a forked child is another
// process.
std::string ThisProcessName()
{
  const std::string start = StartTimeOf(ReadProcText("/proc/self/stat", 1024));
  const std::string boot = BootId();
  if (start.empty() || boot.empty())
    return std::string();
  std::string name = std::to_string(::getpid());
  name.append(", started ").append(start).append(", boot ").append(boot);
  return name;
}

// A process's name split into its parts; start and boot are empty when only
// the id is known.
struct ProcessName
{
  std::string_view id, start, boot;
};

ProcessName SplitProcessName(std::string_view name)
{
  ProcessName parts;
  const size_t started = name.find(", started ");
  const size_t boot = name.find(", boot ");
  if (started == std::string_view::npos || boot == std::string_view::npos || boot < started)
  {
    parts.id = name;
    return parts;
  }
  parts.id = name.substr(0, started);
  parts.start = name.substr(started + 10, boot - started - 10);
  parts.boot = name.substr(boot + 7);
  return parts;
}

// Whether the process named `recorded` is this process (named `self`): the
// same id, and the same start and boot wherever both names tell them. A name
// recorded while /proc could not be read (no descriptor left) has the id
// only, and still stands for the process once /proc tells more.
bool SameProcess(std::string_view recorded, std::string_view self)
{
  const ProcessName a = SplitProcessName(recorded);
  const ProcessName b = SplitProcessName(self);
  const auto agree = [](std::string_view x, std::string_view y) { return x.empty() || y.empty() || x == y; };
  return !a.id.empty() && a.id == b.id && agree(a.start, b.start) && agree(a.boot, b.boot);
}

// What the process's environment tells of this process's log: when it names
// this process, the time at which the process first tried to open the log.
// (A variable inherited from the process that started this one names that
// one.)
std::optional<int64_t> RecordedWaitStart(const std::string& self)
{
  const char* value = std::getenv(Logger::kProcessVariable);
  if (!value)
    return std::nullopt;
  const std::string_view text(value);
  const size_t bar = text.rfind('|');
  if (bar == std::string_view::npos || !SameProcess(text.substr(0, bar), self))
    return std::nullopt;
  int64_t ns = 0;
  const std::string_view digits = text.substr(bar + 1);
  if (digits.empty() || digits.size() > 18)
    return std::nullopt;
  for (char c : digits)
  {
    if (c < '0' || c > '9')
      return std::nullopt;
    ns = ns * 10 + (c - '0');
  }
  return ns;
}

// Records in the process's environment that this process has had its first
// opening of the log: from now on none of its loggers, in any load of any
// module, moves the log aside, and their wait for the folder's lock ends a
// second after `waitStart`. The environment is the one memory that every
// module image in the process shares and that outlives an unload. It is set
// once per process and never changed afterwards: setenv may move the
// environment while another thread reads it with getenv, and one write in a
// process's life keeps that risk to a single moment.
void RecordProcess(const std::string& self, int64_t waitStart)
{
  const std::string value = self + "|" + std::to_string(waitStart);
  ::setenv(Logger::kProcessVariable, value.c_str(), 1);
}

// A banner line (without its line end) split into the parts it names; the
// process is empty in the banners of versions that did not name it.
std::optional<std::string_view> BannerProcess(std::string_view line)
{
  const size_t stampEnd = line.find(']');
  if (!line.starts_with('[') || stampEnd == std::string_view::npos ||
      !line.substr(stampEnd).starts_with(kBannerOpening) || !line.ends_with(kBannerClosing))
    return std::nullopt;
  const size_t process = line.rfind(kBannerProcess);
  if (process == std::string_view::npos || process < stampEnd)
    return std::string_view();
  const size_t from = process + kBannerProcess.size();
  return line.substr(from, line.size() - kBannerClosing.size() - from);
}

// Whether the process a banner names is running: on this boot, with its id
// and start time. A process without a name in its banner (an earlier
// version's) counts as ended.
bool BannerProcessRunning(std::string_view name, const std::string& boot)
{
  const ProcessName parts = SplitProcessName(name);
  if (boot.empty())
    return true; // /proc does not tell: it may be
  if (parts.start.empty() || parts.boot != boot || parts.id.empty() || parts.id.size() > 10 ||
      parts.id.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const std::string stat = "/proc/" + std::string(parts.id) + "/stat";
  return StartTimeOf(ReadProcText(stat.c_str(), 1024)) == parts.start;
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
  const std::optional<std::string_view> process = BannerProcess(text.substr(0, end));
  return process && *process == name;
}

// Whether an open file may take the log's lines: a regular file of the
// user's own with a single link. Anyone may plant a file of theirs at the
// log's name in a shared folder, or a hard link to a file of the user's (or,
// for root, to any file); neither gets a line.
bool IsOwnLogFile(int fd)
{
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// An advisory lock on the log folder while a logger decides whether to move
// the file aside and opens it, so that two loggers (of two module loads or
// of two processes) starting at once neither move aside the file the other
// has just begun nor cut it. The lock is waited for until `deadlineNs` (on
// the monotonic clock), then only tried; without it the logger goes on
// alone, so that a lock anyone else holds on the shared folder costs the
// process about a second once.
class FolderLock
{
public:
  FolderLock(const std::string& folder, int64_t deadlineNs)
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
      if (errno == EINTR)
        continue;
      if (errno != EWOULDBLOCK)
        return;
      gRefusedLockTries.fetch_add(1, std::memory_order_relaxed);
      const int64_t left = deadlineNs - MonotonicNs();
      if (left <= 0)
        return;
      const int64_t pause = std::min(left, kLockPollNs);
      const struct timespec step = {static_cast<time_t>(pause / 1000000000), static_cast<long>(pause % 1000000000)};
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

// The size of an open file, so that a line is measured against the file
// size limit where it lands: at the end, after the lines of the other
// loggers of the process.
uintmax_t FileSize(int fd)
{
  struct stat st;
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uintmax_t>(st.st_size) : 0;
}

// What a log holds, read line by line: where its last run begins (the
// offset of its last banner; -1 without one) and whether a banner in it
// names a process that is still running.
struct LogRuns
{
  off_t lastBanner = -1;
  bool running = false;
  bool read = true;
};

LogRuns FindRuns(int fd)
{
  LogRuns runs;
  const std::string boot = BootId();
  std::string line;
  bool tooLong = false;
  off_t lineStart = 0;
  off_t at = 0;
  char buffer[8192];
  for (;;)
  {
    const ssize_t n = ::pread(fd, buffer, sizeof(buffer), at);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
    {
      runs.read = false;
      return runs;
    }
    if (n == 0)
      return runs; // a last line without its line end is no banner
    for (ssize_t i = 0; i < n; ++i)
    {
      const char c = buffer[i];
      if (c != '\n')
      {
        if (line.size() < kMaxBannerLine)
          line.push_back(c);
        else
          tooLong = true;
        continue;
      }
      if (!tooLong && line.ends_with('\r'))
      {
        line.pop_back();
        if (const std::optional<std::string_view> process = BannerProcess(line))
        {
          runs.lastBanner = lineStart;
          runs.running = runs.running || BannerProcessRunning(*process, boot);
        }
      }
      line.clear();
      tooLong = false;
      lineStart = at + i + 1;
    }
    at += n;
  }
}

// Where the previous run's file cannot be moved aside (the previous name is
// taken by something the user may not replace), the log at `path` is cut to
// its last run: the lines from its last banner on are written to a new file
// of the user's own in the folder, which then takes the log's name. The runs
// before it go, as the run before last goes when the file is moved aside;
// nothing is cut while a banner in the file names a running process (it may
// still be writing there) or the file is not the user's own. Returns the new
// file open for appending, or -1 when the log stays as it is.
int CutToLastRun(const std::string& folder, const std::string& path)
{
  const int in = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0)
    return -1;
  int out = -1;
  std::string temporary = folder + "/" + kLogName + ".XXXXXX";
  const LogRuns runs = IsOwnLogFile(in) ? FindRuns(in) : LogRuns{-1, false, false};
  const off_t end = static_cast<off_t>(FileSize(in));
  if (runs.read && !runs.running && runs.lastBanner > 0 &&
      FitsFileSizeLimit(static_cast<uintmax_t>(end - runs.lastBanner)))
    out = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
  bool copied = out >= 0;
  char buffer[8192];
  for (off_t at = runs.lastBanner; copied && at < end;)
  {
    const ssize_t n = ::pread(in, buffer, static_cast<size_t>(std::min<off_t>(end - at, sizeof(buffer))), at);
    if (n < 0 && errno == EINTR)
      continue;
    copied = n > 0 && WriteAllToDescriptor(out, buffer, static_cast<size_t>(n));
    at += n;
  }
  ::close(in);
  if (out < 0)
    return -1;
  if (!copied || ::rename(temporary.c_str(), path.c_str()) != 0 || ::fcntl(out, F_SETFL, O_APPEND) != 0)
  {
    ::unlink(temporary.c_str());
    ::close(out);
    return -1;
  }
  return out;
}

// The log's first opening in a process: the file a previous run left at
// `path` is moved aside as `prev` (replacing the run before last), or, where
// that cannot be done, cut to its last run. Nothing is moved aside that
// holds no line (an empty file from a run that could not write, which would
// replace the previous run's log with nothing) or that this process began.
// Returns the cut file open for appending, else -1.
int MoveAsideOrCut(const std::string& folder, const std::string& path, const std::string& prev, const std::string& self)
{
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0) ||
      (!self.empty() && HeadedBy(path, self)))
    return -1;
  if (::rename(path.c_str(), prev.c_str()) == 0)
    return -1;
  return CutToLastRun(folder, path);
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

namespace
{
// The module's logger, once made: the destructor function below closes it.
std::atomic<Logger*> gInstance{nullptr};
} // namespace

Logger& Logger::Instance()
{
  // Made in storage of the image, never destroyed: it serves the static
  // destructors that run after the image's own (and log), and it leaves
  // nothing behind on the heap when the module is unloaded.
  alignas(Logger) static unsigned char storage[sizeof(Logger)];
  static Logger* const instance = []
  {
    Logger* made = new (storage) Logger();
    gInstance.store(made);
    return made;
  }();
  return *instance;
}

// When the module is unloaded (dlclose, or the end of the program), after
// its exit function if the host called one. The image's static destructors
// run after this: what they log is appended by a short opening of its own.
__attribute__((destructor)) static void CloseLogWhenTheImageGoes()
{
  Logger::CloseAtUnload();
}

void Logger::CloseAtUnload()
{
  Logger* logger = gInstance.load();
  if (!logger)
    return;
  std::lock_guard<std::mutex> lock(logger->mMutex);
  logger->CloseFile();
  logger->mClosedAtUnload = true;
  // The path's text would stay on the heap after the image is gone.
  std::string().swap(logger->mPath);
}

Logger::~Logger()
{
  CloseFile();
}

void Logger::CloseFile()
{
  if (mFd >= 0)
    ::close(mFd);
  mFd = -1;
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

bool Logger::Open(bool late)
{
  ++mOpenAttempts;
  const std::string folder = LogFolder();
  const std::string path = folder + "/" + kLogName;
  const std::string prev = folder + "/" + kPrevLogName;
  std::string self;
  int fd = -1;
  std::optional<FolderLock> lock;
  if (!late)
  {
    mPath = path;
    self = ThisProcessName();
    // The process as its environment records it: the id alone while /proc
    // cannot be read.
    const std::string recordedSelf = self.empty() ? std::to_string(::getpid()) : self;
    const std::optional<int64_t> recorded = RecordedWaitStart(recordedSelf);
    const int64_t waitStart = recorded ? *recorded : MonotonicNs();
    lock.emplace(folder, waitStart + kLockWaitNs);
    // Under the folder's lock another load of the module in this process
    // may have had the process's first opening while this one waited: the
    // record is read again once the lock is held, and written before
    // anything is moved. (Where the lock could not be had, two loads opening
    // at the same moment are kept apart only by that order.)
    if (!recorded && !RecordedWaitStart(recordedSelf))
    {
      RecordProcess(recordedSelf, waitStart);
      fd = MoveAsideOrCut(folder, path, prev, mActAsNewProcess ? std::string() : self);
    }
    mActAsNewProcess = false;
  }

  // The folder is shared and world-writable: never follow a link planted at
  // our name, never wait on a pipe planted there (an open for writing waits
  // for a reader), and write into nothing but a file of the user's own with
  // a single link; keep the file readable by the user only. Every logger
  // appends, so that none writes over the lines of another in the process
  // or over a previous run's log left in place.
  if (mOpenFailsForTesting)
  {
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  if (fd < 0)
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  if (!IsOwnLogFile(fd) || ::fcntl(fd, F_SETFL, O_APPEND) != 0)
  {
    ::close(fd);
    return false;
  }
  mFd = fd;
  if (late)
    return true;
  char ts[64];
  FormatLogTimestamp(ts, sizeof(ts));
  std::string banner = "[";
  banner.append(ts).append(kBannerOpening).append(path);
  if (!self.empty())
    banner.append(kBannerProcess).append(self);
  banner.append(kBannerClosing).append("\r\n");
  // One write, so that no other logger sees half a banner.
  WriteAllToDescriptor(mFd, banner.data(), banner.size());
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
  if (mFd < 0)
  {
    // A file that cannot be opened is tried again now and then, not on every
    // message: the message is dropped until then.
    if (Now() < mRetryAt)
      return;
    if (!Open(mClosedAtUnload))
    {
      mRetryAt = Now() + kOpenRetryInterval;
      return;
    }
  }
  // The line as it is written: "[hh:mm:ss.mmm] ", the message with each line
  // feed inside it made CR LF like the line end, and CR LF. One write, so
  // that the lines of the loggers of other loads and processes never
  // interleave with it; a line that would take the file past the process's
  // file size limit is dropped whole (written, it would end the program).
  char line[80 + 2 * kMaxMessageBytes + 2];
  char ts[64];
  FormatLogTimestamp(ts, sizeof(ts));
  size_t length = std::min<size_t>(static_cast<size_t>(std::snprintf(line, 80, "[%s] ", ts)), 79);
  for (const char* p = message; *p; ++p)
  {
    if (*p == '\n' && (p == message || p[-1] != '\r'))
      line[length++] = '\r';
    line[length++] = *p;
  }
  line[length++] = '\r';
  line[length++] = '\n';
  WriteAllToDescriptor(mFd, line, length);
  if (mClosedAtUnload)
    CloseFile();
}

void Logger::ResetForTesting()
{
  std::lock_guard<std::mutex> lock(mMutex);
  CloseFile();
  ::unsetenv(kProcessVariable);
  mClosedAtUnload = false;
  mActAsNewProcess = true;
  mRetryAt = Clock::time_point::min();
  mOpenAttempts = 0;
  mOpenFailsForTesting = false;
  mClockForTesting = nullptr;
  mPath.clear();
  gRefusedLockTries.store(0);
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

int Logger::RefusedLockTriesForTesting()
{
  return gRefusedLockTries.load();
}

} // namespace odl
