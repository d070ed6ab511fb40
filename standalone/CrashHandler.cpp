#include "standalone/CrashHandler.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "core/Logger.h"

namespace odl::app
{

namespace
{
constexpr size_t kPathMax = 1024;
constexpr size_t kMessageMax = 512;
char gReportPath[kPathMax] = {};
char gLogPath[kPathMax] = {};
std::atomic<int> gState{0}; // 0 idle, 1 writing, 2 written
long gZoneOffset = 0;       // seconds east of UTC, taken at install
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
alignas(16) char gAltStack[64 * 1024];

// A tiny async-signal-safe text builder.
struct Text
{
  char buf[kMessageMax + 128] = {};
  size_t len = 0;
  void Add(const char* s)
  {
    while (s && *s && len + 1 < sizeof(buf))
      buf[len++] = *s++;
    buf[len] = 0;
  }
  void AddNumber(unsigned long long v, int base = 10, int minDigits = 1)
  {
    char tmp[32];
    int n = 0;
    do
    {
      tmp[n++] = "0123456789abcdef"[v % static_cast<unsigned>(base)];
      v /= static_cast<unsigned>(base);
    } while (v && n < 31);
    while (n < minDigits && n < 31)
      tmp[n++] = '0';
    while (n > 0 && len + 1 < sizeof(buf))
      buf[len++] = tmp[--n];
    buf[len] = 0;
  }
};

void WriteAll(int fd, const char* data, size_t size)
{
  while (size > 0)
  {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0)
      return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

const char* SignalName(int sig)
{
  switch (sig)
  {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGILL:
    return "SIGILL";
  case SIGFPE:
    return "SIGFPE";
  case SIGABRT:
    return "SIGABRT";
  default:
    return "signal";
  }
}

// The one writer. False when another event already wrote (or is writing):
// then this caller waits until that is done.
bool WriteReport(const char* message, const void* address)
{
  int expected = 0;
  if (!gState.compare_exchange_strong(expected, 1))
  {
    const timespec pause{0, 10 * 1000 * 1000};
    for (int i = 0; i < 500 && gState.load() != 2; ++i)
      nanosleep(&pause, nullptr);
    return false;
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);

  const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0)
  {
    Text t;
    t.Add("Ondrel crash report\nversion: " ODL_VERSION_TEXT "\nmessage: ");
    t.Add(message);
    t.Add("\npid: ");
    t.AddNumber(static_cast<unsigned long long>(::getpid()));
    t.Add("\ntime: ");
    t.AddNumber(static_cast<unsigned long long>(now.tv_sec));
    if (address)
    {
      t.Add("\naddress: 0x");
      t.AddNumber(reinterpret_cast<unsigned long long>(address), 16);
    }
    t.Add("\nbacktrace:\n");
    WriteAll(fd, t.buf, t.len);
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
  }

  // The log line, written past the logger (its lock may be held by the
  // thread that crashed).
  Text line;
  // Local time from the zone offset taken at install (no time-zone lookup here).
  const long long day = ((static_cast<long long>(now.tv_sec) + gZoneOffset) % 86400 + 86400) % 86400;
  line.Add("[");
  line.AddNumber(static_cast<unsigned long long>(day / 3600), 10, 2);
  line.Add(":");
  line.AddNumber(static_cast<unsigned long long>(day / 60 % 60), 10, 2);
  line.Add(":");
  line.AddNumber(static_cast<unsigned long long>(day % 60), 10, 2);
  line.Add(".");
  line.AddNumber(static_cast<unsigned long long>(now.tv_nsec / 1000000), 10, 3);
  line.Add("] FATAL: ");
  line.Add(message);
  line.Add(" (dump: ");
  line.Add(gReportPath);
  line.Add(")\r\n");
  if (gLogPath[0])
  {
    // Only into a file of the user's own with a single link, as the logger
    // writes (fstat and geteuid are async-signal-safe).
    const int logFd = ::open(gLogPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (logFd >= 0)
    {
      struct stat st;
      if (::fstat(logFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1)
        WriteAll(logFd, line.buf, line.len);
      ::close(logFd);
    }
  }
  WriteAll(STDERR_FILENO, line.buf, line.len);
  gState.store(2);
  return true;
}

[[noreturn]] void DieBy(int sig)
{
  struct sigaction sa
  {
  };
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

void OnSignal(int sig, siginfo_t* info, void* context)
{
  (void)context;
  Text t;
  if (sig == SIGABRT)
    t.Add("abort() called (SIGABRT)");
  else
  {
    t.Add("fatal signal ");
    t.Add(SignalName(sig));
  }
  WriteReport(t.buf, sig == SIGABRT || !info ? nullptr : info->si_addr);
  DieBy(sig);
}

[[noreturn]] void OnTerminate()
{
  // Not a signal handler: the exception may be looked at here. The text is
  // formatted into a fixed buffer before the report is written.
  char message[kMessageMax] = "std::terminate (no active exception)";
  if (std::exception_ptr current = std::current_exception())
  {
    try
    {
      std::rethrow_exception(current);
    }
    catch (const std::exception& e)
    {
      std::snprintf(message, sizeof(message), "std::terminate — uncaught exception: %s", e.what());
    }
    catch (...)
    {
      std::snprintf(message, sizeof(message), "std::terminate — uncaught non-std exception");
    }
  }
  WriteReport(message, nullptr);
  DieBy(SIGABRT);
}

void CopyPath(char* dest, const std::string& src)
{
  if (src.size() >= kPathMax)
    return;
  std::memcpy(dest, src.c_str(), src.size() + 1);
}
} // namespace

void CrashHandler::Install()
{
  static std::once_flag once;
  std::call_once(once,
                 []
                 {
                   CopyPath(gReportPath, Logger::LogFolder() + "/ondrel-crash.txt");
                   Logger::Instance().Log("AppCrashHandler installed (v%s, dump: %s)", ODL_VERSION_TEXT, gReportPath);
                   CopyPath(gLogPath, Logger::Instance().GetPath());
                   // Loads what backtrace and localtime need now, not in a handler.
                   void* frames[4];
                   backtrace(frames, 4);
                   tzset();
                   const time_t t = time(nullptr);
                   struct tm local
                   {
                   };
                   localtime_r(&t, &local);
                   gZoneOffset = local.tm_gmtoff;
                   stack_t ss{};
                   ss.ss_sp = gAltStack;
                   ss.ss_size = sizeof(gAltStack);
                   sigaltstack(&ss, nullptr);
                   for (int sig : kSignals)
                   {
                     struct sigaction sa
                     {
                     };
                     sa.sa_sigaction = &OnSignal;
                     sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
                     sigemptyset(&sa.sa_mask);
                     sigaction(sig, &sa, nullptr);
                   }
                   std::set_terminate(&OnTerminate);
                 });
}

} // namespace odl::app

// A pure virtual call ends here (instead of the runtime's own handler).
extern "C" void __cxa_pure_virtual()
{
  odl::app::WriteReport("pure virtual function call", nullptr);
  odl::app::DieBy(SIGABRT);
}
