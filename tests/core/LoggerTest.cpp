#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/Logger.h"
#include "support/FileNodes.h"

namespace fs = std::filesystem;
using odl::Logger;

namespace
{
std::string ReadAll(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// This process as /proc tells it: its id, its start time after boot (the
// 22nd field of /proc/self/stat, in clock ticks) and the boot's id.
struct ProcessNames
{
  std::string id, start, boot;
};

ProcessNames ThisProcess()
{
  ProcessNames names;
  names.id = std::to_string(::getpid());
  const std::string stat = ReadAll("/proc/self/stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 1)); // field 3 on
  for (int field = 3; field <= 22; ++field)
    fields >> names.start;
  names.boot = ReadAll("/proc/sys/kernel/random/boot_id");
  while (!names.boot.empty() && names.boot.back() == '\n')
    names.boot.pop_back();
  return names;
}

std::string Banner(const fs::path& log, const ProcessNames& p)
{
  return "[09:15:00.250] ===== Ondrel logger opened (" + log.string() + ") in process " + p.id + ", started " +
         p.start + ", boot " + p.boot + " =====\r\n";
}

size_t Count(const std::string& text, const std::string& part)
{
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// The time a test's loggers go by when spacing the retries of a failed open:
// it moves only when the test moves it.
Logger::Clock::time_point gTestNow;
Logger::Clock::time_point TestNow()
{
  return gTestNow;
}

// Points the logger at a fresh folder through TEMP for one test.
class LoggerTest : public ::testing::Test
{
protected:
  // The logger goes by the test's clock, which stands still until moved on
  // by a minute, well past any wait between two attempts to open the file.
  static void UseTestClock(Logger& logger) { logger.SetClockForTesting(&TestNow); }
  static void MoveClockOn() { gTestNow += std::chrono::minutes(1); }

  void SetUp() override
  {
    mDir = fs::temp_directory_path() / ("odl-logger-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(mDir);
    fs::create_directories(mDir);
    for (const char* v : {"TEMP", "TMP", "TMPDIR"})
    {
      const char* old = std::getenv(v);
      mSaved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
    }
    setenv("TEMP", mDir.c_str(), 1);
    Logger::Instance().ResetForTesting();
  }
  void TearDown() override
  {
    Logger::Instance().ResetForTesting();
    for (auto& [name, value] : mSaved)
    {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::error_code ec;
    fs::permissions(mDir, fs::perms::owner_all, ec);
    fs::remove_all(mDir, ec);
  }
  fs::path mDir;
  std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
} // namespace

TEST_F(LoggerTest, FirstMessageMovesThePreviousLogAsideAndWritesABanner)
{
  {
    std::ofstream old(mDir / "ondrel.log");
    old << "previous run\r\n";
  }
  Logger::Instance().Log("OnReset: rate=%d", 48000);
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), "previous run\r\n");
  const std::string text = ReadAll(mDir / "ondrel.log");
  // The banner names the path and this process.
  EXPECT_EQ(text.find(Banner(mDir / "ondrel.log", ThisProcess()).substr(13)), 13u) << text;
  EXPECT_NE(text.find("] OnReset: rate=48000\r\n"), std::string::npos);
  // Every line is "[hh:mm:ss.mmm] ..."
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text[13], ']');
  EXPECT_EQ(text[3], ':');
  EXPECT_EQ(text[9], '.');
}

TEST_F(LoggerTest, FallsBackFromTempToTmpToTmpdir)
{
  unsetenv("TEMP");
  setenv("TMP", mDir.c_str(), 1);
  EXPECT_EQ(Logger::LogFolder(), mDir.string());
  unsetenv("TMP");
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(Logger::LogFolder(), "/some/where");
  unsetenv("TMPDIR");
  EXPECT_EQ(Logger::LogFolder(), "/tmp");
}

TEST_F(LoggerTest, LongMessagesAreCutAt1023Bytes)
{
  const std::string big(2000, 'x');
  Logger::Instance().Log("%s", big.c_str());
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] " + std::string(1023, 'x') + "\r\n"), std::string::npos);
  EXPECT_EQ(text.find(std::string(1024, 'x')), std::string::npos);
}

TEST_F(LoggerTest, LineFeedsInsideAMessageBecomeCrLf)
{
  Logger::Instance().Log("first\nsecond");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] first\r\nsecond\r\n"), std::string::npos);
}

// Under a file size limit (its signal at the default action, as a host may
// leave it) the log takes lines while they fit: a line that would pass the
// limit is dropped whole, a later one that fits is written, and the program
// goes on. The line with a line feed inside counts its added carriage return.
TEST_F(LoggerTest, ALineThatWouldPassTheFileSizeLimitIsDroppedAndTheProgramGoesOn)
{
  const fs::path file = mDir / "ondrel.log";
  const std::string big(900, 'b');
  const auto logNearTheLimit = [&]
  {
    Logger::Instance().Log("first");
    const uintmax_t used = fs::file_size(file);
    // "[hh:mm:ss.mmm] " before the text and CR LF after it: the first fill
    // would end exactly at the limit but for the carriage return added
    // before its line feed, the second ends exactly there.
    const std::string overByOne(1024 - used - 15 - 2 - 1, 'o');
    const std::string exact(1024 - used - 15 - 2, 'f');
    Logger::Instance().Log("%s", big.c_str());
    Logger::Instance().Log("%s\n", overByOne.c_str());
    Logger::Instance().Log("%s", exact.c_str());
    return fs::file_size(file) == 1024 ? 0 : 1;
  };
  const int code = odl::test::RunUnderFileSizeLimit(1024, logNearTheLimit);
  EXPECT_NE(code, 128 + SIGXFSZ) << "a log line went past the limit and its signal ended the process";
  EXPECT_EQ(code, 0);
  const std::string text = ReadAll(file);
  EXPECT_NE(text.find("] first\r\n"), std::string::npos);
  EXPECT_EQ(text.find(big), std::string::npos);
  EXPECT_EQ(text.find("] oo"), std::string::npos);
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(text.size() - 3), "f\r\n");
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleaveLines)
{
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [t]
        {
          for (int i = 0; i < kLines; ++i)
            Logger::Instance().Log("writer%d: line %d of a message that is long enough to tear", t, i);
        });
  for (auto& th : threads)
    th.join();
  std::istringstream in(ReadAll(mDir / "ondrel.log"));
  std::string line;
  int count = 0;
  while (std::getline(in, line))
  {
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    if (line.find("writer") != std::string::npos)
    {
      ++count;
      EXPECT_NE(line.find("long enough to tear\r"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LoggerTest, AnUnwritableFolderLosesMessagesButNeverStopsTheProgram)
{
  if (::geteuid() == 0)
  {
    // root writes anywhere; a folder that does not exist shows the same path
    setenv("TEMP", (mDir / "missing" / "deeper").c_str(), 1);
  }
  else
  {
    fs::permissions(mDir, fs::perms::owner_read | fs::perms::owner_exec);
  }
  UseTestClock(Logger::Instance());
  Logger::Instance().Log("dropped");
  MoveClockOn();
  Logger::Instance().Log("dropped again");
  setenv("TEMP", mDir.c_str(), 1);
  fs::permissions(mDir, fs::perms::owner_all);
  MoveClockOn();
  Logger::Instance().Log("kept");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
}

TEST_F(LoggerTest, ASecondFailedOpenDoesNotRotateThePreviousLogAgain)
{
  {
    std::ofstream old(mDir / "ondrel-prev.log");
    old << "run before last\r\n";
  }
  {
    std::ofstream cur(mDir / "ondrel.log");
    cur << "last run\r\n";
  }
  UseTestClock(Logger::Instance());
  Logger::Instance().SetOpenFailsForTesting(true);
  Logger::Instance().Log("lost 1"); // rotates, then fails to open
  MoveClockOn();
  Logger::Instance().Log("lost 2"); // fails again: must not rotate again
  EXPECT_EQ(Logger::Instance().OpenAttemptsForTesting(), 2);
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), "last run\r\n");
  Logger::Instance().SetOpenFailsForTesting(false);
  MoveClockOn();
  Logger::Instance().Log("kept");
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), "last run\r\n");
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("lost"), std::string::npos);
}

namespace
{
// Holds the log folder's lock from another process until it goes, as any
// user who can read a shared folder may.
class FolderLockHolder
{
public:
  explicit FolderLockHolder(const fs::path& folder)
  {
    int ready[2], release[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
      return;
    if (::pipe2(release, O_CLOEXEC) != 0)
    {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    const char* path = folder.c_str();
    mChild = ::fork();
    if (mChild == 0)
    {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      char byte = 1;
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
        ::_exit(1);
      ssize_t n; // until the test closes its end
      do
        n = ::read(release[0], &byte, 1);
      while (n > 0 || (n < 0 && errno == EINTR));
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    mRelease = release[1];
    char byte = 0;
    ssize_t n;
    do
      n = ::read(ready[0], &byte, 1);
    while (n < 0 && errno == EINTR);
    ::close(ready[0]);
    mHeld = mChild > 0 && n == 1;
  }
  ~FolderLockHolder()
  {
    if (mRelease >= 0)
      ::close(mRelease);
    int status = 0;
    if (mChild > 0)
      ::waitpid(mChild, &status, 0);
  }
  FolderLockHolder(const FolderLockHolder&) = delete;
  FolderLockHolder& operator=(const FolderLockHolder&) = delete;

  bool Held() const { return mHeld; }

private:
  pid_t mChild = -1;
  int mRelease = -1;
  bool mHeld = false;
};

// A log that cannot be opened costs its callers next to nothing: the
// process's logger and a second load's each try to open it once while the
// test's clock stands still, whatever the number of messages, and the process
// waits for the folder's lock (held by another process or not) about a second
// at most in all, never again once it has given up. Once the file can be
// opened, the first message after the wait between attempts writes it.
struct UnopenableCase
{
  const char* name;
  // The log's name and the previous log's are taken by folders with files in
  // them (neither opened nor moved aside); else the open fails as on a full
  // disk.
  bool namesTaken;
  bool lockHeld;
};

void PrintTo(const UnopenableCase& c, std::ostream* os)
{
  *os << c.name;
}

class LoggerUnopenable : public LoggerTest, public ::testing::WithParamInterface<UnopenableCase>
{
};
} // namespace

TEST_P(LoggerUnopenable, IsTriedNowAndThenAndTheLockWaitedForOncePerProcess)
{
  const UnopenableCase& c = GetParam();
  const fs::path log = mDir / "ondrel.log";
  Logger& process = Logger::Instance();
  const std::unique_ptr<Logger> secondLoad = Logger::MakeForTesting();
  for (Logger* logger : {&process, secondLoad.get()})
  {
    UseTestClock(*logger);
    logger->SetOpenFailsForTesting(!c.namesTaken);
  }
  if (c.namesTaken)
    for (const char* name : {"ondrel.log", "ondrel-prev.log"})
    {
      fs::create_directories(mDir / name);
      std::ofstream(mDir / name / "kept.log") << "kept\n";
    }
  std::optional<FolderLockHolder> holder;
  if (c.lockHeld)
  {
    holder.emplace(mDir);
    ASSERT_TRUE(holder->Held());
  }

  for (int i = 0; i < 100; ++i)
    process.Log("dropped %d", i);
  EXPECT_EQ(process.OpenAttemptsForTesting(), 1);
  const int waitedMs = Logger::LockWaitMsForTesting();
  EXPECT_EQ(waitedMs > 0, c.lockHeld);
  EXPECT_LE(waitedMs, 1000);

  for (int i = 0; i < 100; ++i)
    secondLoad->Log("dropped %d", i);
  EXPECT_EQ(secondLoad->OpenAttemptsForTesting(), 1);
  EXPECT_EQ(Logger::LockWaitMsForTesting(), waitedMs);

  if (c.namesTaken)
    fs::remove_all(log);
  else
    process.SetOpenFailsForTesting(false);
  process.Log("dropped before the next attempt");
  EXPECT_EQ(process.OpenAttemptsForTesting(), 1);
  MoveClockOn();
  process.Log("kept");
  EXPECT_EQ(process.OpenAttemptsForTesting(), 2);
  EXPECT_EQ(Logger::LockWaitMsForTesting(), waitedMs);
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("] kept\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Obstacles, LoggerUnopenable,
                         ::testing::Values(UnopenableCase{"FullDisk_LockFree", false, false},
                                           UnopenableCase{"FullDisk_LockHeld", false, true},
                                           UnopenableCase{"NamesTaken_LockFree", true, false},
                                           UnopenableCase{"NamesTaken_LockHeld", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
// The log a run left behind, as found by this process's first message: a
// log begun by another load of the module in this process is gone on with,
// any other moved aside, however close its banner comes to naming this
// process. Where the previous log's name is taken by something that cannot
// be replaced (here a folder with a file in it, as another user's file in a
// sticky folder would be), the found log stays and the new lines follow it.
// Either way a second load's logger then goes on with the file.
struct PreviousLogCase
{
  const char* name;
  std::string (*text)(const fs::path& log);
  bool ours;
  bool previousNameTaken = false;
};

void PrintTo(const PreviousLogCase& c, std::ostream* os)
{
  *os << c.name;
}

class LoggerPreviousLog : public LoggerTest, public ::testing::WithParamInterface<PreviousLogCase>
{
};
} // namespace

TEST_P(LoggerPreviousLog, IsGoneOnWithOnlyWhenThisProcessBeganIt)
{
  const PreviousLogCase& c = GetParam();
  const fs::path log = mDir / "ondrel.log";
  // The run before last: the previous log, or the file in the folder that
  // takes its name.
  const fs::path before = c.previousNameTaken ? mDir / "ondrel-prev.log" / "kept.log" : mDir / "ondrel-prev.log";
  const std::string beforeText = "[23:59:59.000] the run before\r\n";
  const std::string found = c.text(log) + "[09:15:01.000] a line\r\n";
  {
    fs::create_directories(before.parent_path());
    std::ofstream(before, std::ios::binary) << beforeText;
    std::ofstream(log, std::ios::binary) << found;
  }
  const bool stays = c.ours || c.previousNameTaken;
  const std::unique_ptr<Logger> first = Logger::MakeForTesting();
  first->Log("first load");
  const std::string prev = stays ? beforeText : found;
  EXPECT_EQ(ReadAll(before), prev);
  const std::string text = ReadAll(log);
  EXPECT_EQ(text.rfind(found, 0) == 0, stays) << text;
  EXPECT_NE(text.find("] first load\r\n"), std::string::npos) << text;

  const std::unique_ptr<Logger> second = Logger::MakeForTesting();
  second->Log("second load");
  EXPECT_EQ(ReadAll(before), prev);
  const std::string both = ReadAll(log);
  EXPECT_EQ(both.rfind(text, 0), 0u) << both;
  EXPECT_EQ(Count(both, Banner(log, ThisProcess()).substr(14)), c.ours ? 3u : 2u) << both;
  EXPECT_EQ(Count(both, "] first load\r\n") + Count(both, "] second load\r\n"), 2u) << both;
}

INSTANTIATE_TEST_SUITE_P(
    Logs, LoggerPreviousLog,
    ::testing::Values(
        PreviousLogCase{"BegunByThisProcess", [](const fs::path& log) { return Banner(log, ThisProcess()); }, true},
        PreviousLogCase{"WithoutABanner", [](const fs::path&) { return std::string(); }, false},
        PreviousLogCase{"OfAnEarlierVersion",
                        [](const fs::path& log)
                        { return "[09:15:00.250] ===== Ondrel logger opened (" + log.string() + ") =====\r\n"; },
                        false},
        PreviousLogCase{"OfAnotherProcess",
                        [](const fs::path& log)
                        {
                          ProcessNames other = ThisProcess();
                          other.id = std::to_string(::getpid() + 1);
                          return Banner(log, other);
                        },
                        false},
        PreviousLogCase{"OfAnIdEndingInThisOne",
                        [](const fs::path& log)
                        {
                          ProcessNames other = ThisProcess();
                          other.id = "1" + other.id;
                          return Banner(log, other);
                        },
                        false},
        PreviousLogCase{"OfThisIdStartedEarlier",
                        [](const fs::path& log)
                        {
                          ProcessNames other = ThisProcess();
                          other.start = std::to_string(std::stoull(other.start) - 1);
                          return Banner(log, other);
                        },
                        false},
        PreviousLogCase{"OfThisIdAndStartInAnotherBoot",
                        [](const fs::path& log)
                        {
                          ProcessNames other = ThisProcess();
                          other.boot[0] = other.boot[0] == '0' ? '1' : '0';
                          return Banner(log, other);
                        },
                        false},
        PreviousLogCase{"WithoutABannerAndThePreviousNameTaken", [](const fs::path&) { return std::string(); }, false,
                        true}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program's first message still moves the current file aside,
// whichever process wrote it: here a forked child, with a logger of its own,
// finds the log that this process's two loggers share.
TEST_F(LoggerTest, AnotherProcessStillMovesTheSharedLogAside)
{
  Logger::Instance().Log("first load");
  Logger::MakeForTesting()->Log("second load");
  const std::string ours = ReadAll(mDir / "ondrel.log");
  ASSERT_NE(ours.find("] first load\r\n"), std::string::npos) << ours;
  ASSERT_NE(ours.find("] second load\r\n"), std::string::npos) << ours;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    Logger::MakeForTesting()->Log("another process");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log"), ours);
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] another process\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("load"), std::string::npos) << text;
}

TEST_F(LoggerTest, NeverFollowsALinkPlantedAtTheLogName)
{
  const fs::path target = mDir / "victim.txt";
  {
    std::ofstream v(target);
    v << "precious";
  }
  // The rotation moves an existing file away first, so plant the link after
  // this process has rotated: log once, close, then replace the file by a link.
  Logger::Instance().Log("first");
  Logger::Instance().ResetForTesting();
  fs::remove(mDir / "ondrel-prev.log");
  fs::remove(mDir / "ondrel.log");
  fs::create_symlink(target, mDir / "ondrel-prev.log");
  fs::create_symlink(target, mDir / "ondrel.log");
  Logger::Instance().Log("second");
  EXPECT_EQ(ReadAll(target), "precious");
}

// Anyone may make a pipe under the log's name in the shared folder, and an
// open for writing waits for a reader; with the previous name taken too, the
// pipe cannot be moved aside. The logger drops its lines and goes on.
TEST_F(LoggerTest, NeverWaitsOnAPipePlantedAtTheLogName)
{
  fs::create_directory(mDir / "ondrel-prev.log");
  {
    std::ofstream keep(mDir / "ondrel-prev.log" / "kept");
    keep << "another user's file";
  }
  ASSERT_EQ(::mkfifo((mDir / "ondrel.log").c_str(), 0600), 0);
  std::atomic<bool> returned{false};
  std::thread caller(
      [&returned]
      {
        Logger::Instance().Log("into a pipe");
        returned = true;
      });
  // A generous wait for the call to come back; a logger that waits on the
  // pipe is then let go by a reader, so that the test ends either way.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!returned && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool returnedAlone = returned;
  const int reader = returnedAlone ? -1 : ::open((mDir / "ondrel.log").c_str(), O_RDONLY | O_NONBLOCK);
  caller.join();
  Logger::Instance().ResetForTesting();
  if (reader >= 0)
    ::close(reader);
  EXPECT_TRUE(returnedAlone) << "the logger waited on the pipe for a reader";
  struct stat st;
  ASSERT_EQ(::lstat((mDir / "ondrel.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(LoggerTest, TheFileIsReadableByTheUserOnly)
{
  Logger::Instance().Log("private");
  struct stat st;
  ASSERT_EQ(::stat((mDir / "ondrel.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
}

// Outside text reaches a message only through %s (or %c): its control
// characters are escaped, so a line feed in it cannot start a forged line.
struct EscapeCase
{
  const char* name;
  std::string text;
  std::string logged;
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
  *os << c.name;
}

class LoggerOutsideText : public LoggerTest, public ::testing::WithParamInterface<EscapeCase>
{
};

TEST_P(LoggerOutsideText, ControlCharactersAreEscaped)
{
  Logger::Instance().Log("Key: code=%s end", GetParam().text.c_str());
  const std::string text = ReadAll(mDir / "ondrel.log");
  EXPECT_NE(text.find("] Key: code=" + GetParam().logged + " end\r\n"), std::string::npos) << text;
  // The banner and this message: two lines.
  size_t lines = 0;
  for (char c : text)
    lines += c == '\n' ? 1 : 0;
  EXPECT_EQ(lines, 2u) << text;
}

INSTANTIATE_TEST_SUITE_P(Texts, LoggerOutsideText,
                         ::testing::Values(EscapeCase{"LineFeedForgingALine", "KeyA\n[12:00:00.000] OnReset: done",
                                                      "KeyA\\n[12:00:00.000] OnReset: done"},
                                           EscapeCase{"CarriageReturn", "a\rb", "a\\rb"},
                                           EscapeCase{"Tab", "a\tb", "a\\tb"},
                                           EscapeCase{"EscapeSequence", "\x1b[2J", "\\x1B[2J"},
                                           EscapeCase{"Delete", "a\x7f", "a\\x7F"},
                                           EscapeCase{"OtherControl", std::string("a\x01z"), "a\\x01z"},
                                           EscapeCase{"Utf8Unchanged", "Grüße 音色 \\n", "Grüße 音色 \\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerTest, AControlCharacterThroughPercentCIsEscapedToo)
{
  Logger::Instance().Log("c=%c|%c", '\n', 'x');
  EXPECT_NE(ReadAll(mDir / "ondrel.log").find("] c=\\n|x\r\n"), std::string::npos);
}

// Everything else formats as printf does.
TEST_F(LoggerTest, ConversionsFormatAsPrintfDoes)
{
  const long long big = -1234567890123LL;
  const size_t size = 4096;
  const void* pointer = &size;
  Logger::Instance().Log(
      "%d|%5i|%-4u|%x|%#X|%o|%lld|%zu|%ld|%hhd|%hu|%.2f|%8.3e|%g|%G|%a|%p|%%|%s|%.3s|%-6s|%*d|%.*f|%c|%s", -42, 7, 9u,
      255u, 255u, 8u, big, size, -5L, 65, 65535, 3.14159, 12345.678, 0.0001, 1e20, 1.0, pointer, "plain", "abcdef",
      "ab", 5, 3, 2, 2.71828, 'Q', static_cast<const char*>(nullptr));
  char expected[1024];
  std::snprintf(expected, sizeof(expected),
                "%d|%5i|%-4u|%x|%#X|%o|%lld|%zu|%ld|%hhd|%hu|%.2f|%8.3e|%g|%G|%a|%p|%%|%s|%.3s|%-6s|%*d|%.*f|%c|%s",
                -42, 7, 9u, 255u, 255u, 8u, big, size, -5L, 65, 65535, 3.14159, 12345.678, 0.0001, 1e20, 1.0, pointer,
                "plain", "abcdef", "ab", 5, 3, 2, 2.71828, 'Q', "(null)");
  EXPECT_NE(ReadAll(mDir / "ondrel.log").find(std::string("] ") + expected + "\r\n"), std::string::npos) << expected;
}
