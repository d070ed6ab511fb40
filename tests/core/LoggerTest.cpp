#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "support/FolderLockHolder.h"

namespace fs = std::filesystem;
using odl::Logger;
using odl::test::FolderLockHolder;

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
// A log that cannot be opened costs its callers next to nothing: the
// process's logger and a second load's each try to open it once while the
// test's clock stands still, whatever the number of messages, and the process
// waits for the folder's lock (held by another process or not) about a second
// at most in all, polling it every millisecond: after that each opening only
// tries it once. Once the file can be opened, the first message after the
// wait between attempts writes it.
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
  const int refused = Logger::RefusedLockTriesForTesting();
  EXPECT_EQ(refused > 0, c.lockHeld);
  EXPECT_LE(refused, 1001);
  const int laterTry = c.lockHeld ? 1 : 0;

  for (int i = 0; i < 100; ++i)
    secondLoad->Log("dropped %d", i);
  EXPECT_EQ(secondLoad->OpenAttemptsForTesting(), 1);
  EXPECT_EQ(Logger::RefusedLockTriesForTesting(), refused + laterTry);

  if (c.namesTaken)
    fs::remove_all(log);
  else
    process.SetOpenFailsForTesting(false);
  process.Log("dropped before the next attempt");
  EXPECT_EQ(process.OpenAttemptsForTesting(), 1);
  MoveClockOn();
  process.Log("kept");
  EXPECT_EQ(process.OpenAttemptsForTesting(), 2);
  EXPECT_EQ(Logger::RefusedLockTriesForTesting(), refused + 2 * laterTry);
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

namespace
{
// Runs `body` in a forked child, a process of its own with a logger of its
// own, and waits for it to end; true when it ended well.
bool InAnotherProcess(const std::function<void()>& body)
{
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0)
  {
    body();
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
  {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The previous log's name taken by something this user may not replace
// (here a folder with a file in it, as another user's file in a sticky
// folder would be).
void TakePreviousName(const fs::path& dir)
{
  fs::create_directories(dir / "ondrel-prev.log");
  std::ofstream(dir / "ondrel-prev.log" / "kept.log") << "another user's file\n";
}

// The path in `dir` of the file with this inode; empty when none has it.
fs::path FindInode(const fs::path& dir, ino_t inode)
{
  for (const auto& entry : fs::directory_iterator(dir))
  {
    struct stat st;
    if (::lstat(entry.path().c_str(), &st) == 0 && st.st_ino == inode)
      return entry.path();
  }
  return fs::path();
}

// A file planted at the log's name that the logger must not write into: a
// hard link to another file of the user's (for root: to any file), or
// another user's file (world-writable, as in a shared folder). Where the
// previous name is free the planted file is moved aside and this run's lines
// go to a new file of the user's own; where it is taken they are dropped.
// Either way the planted file keeps its text and is not removed.
struct PlantedCase
{
  const char* name;
  bool anotherUsers;
  bool previousNameTaken;
};

void PrintTo(const PlantedCase& c, std::ostream* os)
{
  *os << c.name;
}

class LoggerPlantedFile : public LoggerTest, public ::testing::WithParamInterface<PlantedCase>
{
};
} // namespace

TEST_P(LoggerPlantedFile, GetsNoLine)
{
  const PlantedCase& c = GetParam();
  if (c.anotherUsers && ::geteuid() != 0)
    GTEST_SKIP() << "planting another user's file takes root";
  const std::string planted = "[09:00:00.000] not the log's\r\n";
  const fs::path victim = mDir / "victim.txt";
  std::ofstream(victim, std::ios::binary) << planted;
  if (c.anotherUsers)
  {
    ASSERT_EQ(::chown(victim.c_str(), 65534, 65534), 0);
    fs::permissions(victim, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::rename(victim, mDir / "ondrel.log");
  }
  else
    fs::create_hard_link(victim, mDir / "ondrel.log");
  struct stat st;
  ASSERT_EQ(::stat((mDir / "ondrel.log").c_str(), &st), 0);
  if (c.previousNameTaken)
    TakePreviousName(mDir);

  Logger::Instance().Log("secret");

  const fs::path plantedNow = FindInode(mDir, st.st_ino);
  ASSERT_FALSE(plantedNow.empty()) << "the planted file was removed";
  EXPECT_EQ(ReadAll(plantedNow), planted);
  const fs::path log = mDir / "ondrel.log";
  if (c.previousNameTaken)
    EXPECT_EQ(plantedNow, log);
  else
  {
    EXPECT_NE(ReadAll(log).find("] secret\r\n"), std::string::npos);
    struct stat own;
    ASSERT_EQ(::stat(log.c_str(), &own), 0);
    EXPECT_EQ(own.st_uid, ::geteuid());
    EXPECT_EQ(own.st_nlink, 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Plants, LoggerPlantedFile,
                         ::testing::Values(PlantedCase{"HardLink", false, false},
                                           PlantedCase{"HardLinkWithThePreviousNameTaken", false, true},
                                           PlantedCase{"AnotherUsersFile", true, false},
                                           PlantedCase{"AnotherUsersFileWithThePreviousNameTaken", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// While the previous log's name cannot be replaced, each run's lines follow
// the previous run's in the one file: the runs before that are cut away, so
// that the file holds about two runs however many there are.
TEST_F(LoggerTest, WhereThePreviousNameIsTakenTheLogKeepsTheLastTwoRuns)
{
  TakePreviousName(mDir);
  const fs::path log = mDir / "ondrel.log";
  for (int run = 1; run <= 5; ++run)
  {
    ASSERT_TRUE(InAnotherProcess([run] { Logger::MakeForTesting()->Log("run %d", run); }));
    const std::string text = ReadAll(log);
    EXPECT_EQ(Count(text, "===== Ondrel logger opened ("), run == 1 ? 1u : 2u) << text;
    if (run > 1)
    {
      EXPECT_NE(text.find("] run " + std::to_string(run - 1) + "\r\n"), std::string::npos) << text;
    }
    EXPECT_NE(text.find("] run " + std::to_string(run) + "\r\n"), std::string::npos) << text;
    if (run > 2)
    {
      EXPECT_EQ(text.find("] run " + std::to_string(run - 2) + "\r\n"), std::string::npos) << text;
    }
    struct stat st;
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_EQ(ReadAll(mDir / "ondrel-prev.log" / "kept.log"), "another user's file\n");
}

// A process that wrote into the log and still runs may write there again
// (through the descriptor it holds): a log with such a process's banner in
// it is not cut, not even where the runs before it ended long ago.
TEST_F(LoggerTest, ALogIsNotCutWhileAProcessThatWroteInItRuns)
{
  TakePreviousName(mDir);
  const fs::path log = mDir / "ondrel.log";
  ProcessNames ended = ThisProcess();
  ended.start = std::to_string(std::stoull(ended.start) - 1);
  std::ofstream(log, std::ios::binary) << Banner(log, ended) << "[09:15:01.000] an ended run\r\n";
  Logger::Instance().Log("this process, first");
  ASSERT_TRUE(InAnotherProcess([] { Logger::MakeForTesting()->Log("another process"); }));
  Logger::Instance().Log("this process, again");
  const std::string text = ReadAll(log);
  for (const char* line :
       {"] an ended run\r\n", "] this process, first\r\n", "] another process\r\n", "] this process, again\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
}

namespace
{
// The descriptors of this process open on the file at `path`.
int DescriptorsOn(const fs::path& path)
{
  struct stat target;
  if (::stat(path.c_str(), &target) != 0)
    return 0;
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
  {
    struct stat st;
    if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
      ++n;
  }
  return n;
}
} // namespace

// When the module is unloaded its logger closes the file; the image's static
// destructors, which run after that, may still log: each such line is
// appended by an opening of its own, which leaves nothing open and moves
// nothing aside.
TEST_F(LoggerTest, AMessageAfterTheUnloadIsAppendedAndLeavesNothingOpen)
{
  const fs::path log = mDir / "ondrel.log";
  Logger::Instance().Log("loaded");
  ASSERT_EQ(DescriptorsOn(log), 1);
  Logger::CloseAtUnload();
  EXPECT_EQ(DescriptorsOn(log), 0);
  Logger::Instance().Log("from a static destructor");
  Logger::Instance().Log("and another");
  EXPECT_EQ(DescriptorsOn(log), 0);
  const std::string text = ReadAll(log);
  EXPECT_NE(text.find("] loaded\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("] from a static destructor\r\n["), std::string::npos) << text;
  EXPECT_NE(text.find("] and another\r\n"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "===== Ondrel logger opened ("), 1u) << text;
  EXPECT_FALSE(fs::exists(mDir / "ondrel-prev.log"));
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
