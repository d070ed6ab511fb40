// What one process does to the log through real loads and unloads of the
// built modules: each case runs vst3_module_loads (tests/vst3/tool), a
// process of its own with its own temporary folder, so that nothing this
// program logged before counts, and reads the log files it leaves.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Vst3TestHost.h"
#include "tests/support/FolderLockHolder.h"
#include "tests/support/PrivateUserFolders.h"

extern char** environ;

namespace odltest
{
namespace
{
namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t Count(const std::string& text, const std::string& part)
{
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// One run of the tool: its steps, with the log folder (TEMP, TMP and TMPDIR)
// given; its standard input and output are pipes of the test's.
class ModuleLoads
{
public:
  ModuleLoads(const fs::path& logFolder, const std::vector<std::string>& steps)
  {
    std::vector<std::string> env;
    std::string asan = "detect_leaks=0";
    for (char** e = environ; *e; ++e)
    {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name == "ASAN_OPTIONS")
        asan = entry.substr(name.size() + 1) + ":" + asan;
      else if (name != "TEMP" && name != "TMP" && name != "TMPDIR")
        env.push_back(entry);
    }
    for (const char* name : {"TEMP", "TMP", "TMPDIR"})
      env.push_back(std::string(name) + "=" + logFolder.string());
    // The modules' own objects are unmapped with them: LeakSanitizer would
    // take what they hold for leaks of the unloads.
    env.push_back("ASAN_OPTIONS=" + asan);
    std::vector<char*> envp;
    for (std::string& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = ODL_VST3_MODULE_LOADS_PATH;
    std::vector<std::string> args(steps);
    std::vector<char*> argv{program.data()};
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);

    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
      return;
    if (::pipe2(out, O_CLOEXEC) != 0)
    {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (::posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    mIn = in[1];
    mOut = out[0];
  }
  ~ModuleLoads() { Finish(); }
  ModuleLoads(const ModuleLoads&) = delete;
  ModuleLoads& operator=(const ModuleLoads&) = delete;

  bool Started() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }

  // The next line of its output, without the line feed; empty at its end.
  std::string ReadLine()
  {
    std::string line;
    char c;
    for (;;)
    {
      const ssize_t n = ::read(mOut, &c, 1);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0 || c == '\n')
        return line;
      line.push_back(c);
    }
  }
  // Lets a "wait" step go on.
  void Go()
  {
    const ssize_t written = ::write(mIn, "go\n", 3);
    (void)written;
  }
  // Waits for the end: true when it ended well; `output` gets the rest of
  // what it printed.
  bool Finish(std::string* output = nullptr)
  {
    if (mIn >= 0)
      ::close(mIn);
    mIn = -1;
    std::string rest;
    for (std::string line; mOut >= 0 && !(line = ReadLine()).empty();)
      rest += line + "\n";
    if (mOut >= 0)
      ::close(mOut);
    mOut = -1;
    if (output)
      *output = rest;
    if (mPid <= 0)
      return false;
    int status = 0;
    while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR)
    {
    }
    mPid = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  pid_t mPid = -1;
  int mIn = -1;
  int mOut = -1;
};

// A number the tool reported ("name N"); -1 when it did not.
long Reported(const std::string& output, const std::string& name)
{
  const size_t at = output.find(name + " ");
  return at == std::string::npos ? -1 : std::stol(output.substr(at + name.size() + 1));
}

const std::string kBanner = "===== Ondrel logger opened (";
const std::string kConstruction = "] ctor: ";
const std::string kPreviousRun = "[23:59:59.000] the session that crashed\r\n";

class Vst3ModuleLog : public ::testing::Test
{
protected:
  void SetUp() override
  {
    mDir = odl::test::MakePrivateFolder("odl-module-log");
    fs::create_directories(Log().parent_path());
  }
  void TearDown() override
  {
    std::error_code ec;
    fs::remove_all(mDir, ec);
  }
  fs::path Log() const { return mDir / "tmp" / "ondrel.log"; }
  fs::path Prev() const { return mDir / "tmp" / "ondrel-prev.log"; }
  // Both log files, as one text.
  std::string BothLogs() const { return ReadFile(Prev()) + ReadFile(Log()); }
  // Every module path and step's argument as the tool takes it.
  static std::string Instrument() { return LoadedModule::Path(Bundle::Instrument); }
  static std::string Effect() { return LoadedModule::Path(Bundle::Effect); }
  bool Run(const std::vector<std::string>& steps, std::string* output = nullptr)
  {
    ModuleLoads run(Log().parent_path(), steps);
    return run.Started() && run.Finish(output);
  }
  fs::path mDir;
};

// A host that loads the module twice in one process (to scan it, then to
// use it, as pluginval does) or holds both editions has a logger per load:
// the later ones go on with the log that the first began, and the log of the
// run before (one that crashed) stays as "ondrel-prev.log".
struct TwoLoadsCase
{
  const char* name;
  bool atOnce; // the second load comes while the first is still there
  bool effect; // the second load is the effect edition
};

void PrintTo(const TwoLoadsCase& c, std::ostream* os)
{
  *os << c.name;
}

class Vst3ModuleLogTwoLoads : public Vst3ModuleLog, public ::testing::WithParamInterface<TwoLoadsCase>
{
};

TEST_P(Vst3ModuleLogTwoLoads, GoOnWithTheLogAndKeepThePreviousRuns)
{
  const TwoLoadsCase& c = GetParam();
  std::ofstream(Log(), std::ios::binary) << kPreviousRun;
  // A copy of the module is a load of its own.
  fs::create_directories(mDir / "copy");
  const fs::path copy = mDir / "copy" / "Ondrel.so";
  fs::copy_file(Instrument(), copy);
  const std::string second = c.effect ? Effect() : copy.string();
  const std::vector<std::string> steps =
      c.atOnce ? std::vector<std::string>{"load", Instrument(), "log", "load", second, "log", "unload", "unload"}
               : std::vector<std::string>{"load", Instrument(), "log", "unload", "load", second, "log", "unload"};
  ASSERT_TRUE(Run(steps));
  EXPECT_EQ(ReadFile(Prev()), kPreviousRun);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(Count(log, kBanner), 2u) << log;
  EXPECT_EQ(Count(log, kConstruction), 2u) << log;
}

INSTANTIATE_TEST_SUITE_P(Loads, Vst3ModuleLogTwoLoads,
                         ::testing::Values(TwoLoadsCase{"CopyAfterUnload", false, false},
                                           TwoLoadsCase{"CopyAtOnce", true, false},
                                           TwoLoadsCase{"EffectEditionAtOnce", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first logger of a process moves the previous run's log aside and then
// cannot write (a file size limit of 100 bytes: the new log gets no banner,
// only the first construction's line fits; no descriptor left: it is not even
// made), and neither can the second one (the other edition's, loaded in the
// same process). Neither moves anything aside again, nor does a load after
// the obstacle has gone: the previous run's log stays whole, and the lines
// logged once the process can write again are in the log.
struct ObstacleCase
{
  const char* name;
  std::vector<std::string> set;
  std::vector<std::string> lift;
  size_t constructionsLogged; // the lines that fit, and the one after
};

void PrintTo(const ObstacleCase& c, std::ostream* os)
{
  *os << c.name;
}

class Vst3ModuleLogFirstOpening : public Vst3ModuleLog, public ::testing::WithParamInterface<ObstacleCase>
{
};

TEST_P(Vst3ModuleLogFirstOpening, ThatCannotWriteLosesNoRun)
{
  const ObstacleCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  // The sanitized build checks each object's dynamic type (UBSan's vptr
  // check) through a pipe, and with no descriptor left reports every call
  // into the module as a fault of its own.
  if (c.set.front() == "use-up-fds")
    GTEST_SKIP() << "UBSan's type checks need descriptors: run in the Release build";
#endif
  std::ofstream(Log(), std::ios::binary) << kPreviousRun;
  std::vector<std::string> steps{"load", Instrument(), "load", Effect()};
  steps.insert(steps.end(), c.set.begin(), c.set.end());
  steps.insert(steps.end(), {"log", "unload", "log", "unload"});
  steps.insert(steps.end(), c.lift.begin(), c.lift.end());
  steps.insert(steps.end(), {"load", Effect(), "log", "unload"});
  ASSERT_TRUE(Run(steps));
  EXPECT_EQ(ReadFile(Prev()), kPreviousRun);
  const std::string log = ReadFile(Log());
  EXPECT_EQ(Count(log, kConstruction), c.constructionsLogged) << log;
  EXPECT_EQ(Count(log, kBanner), 1u) << log;
  EXPECT_EQ(log.find("crashed"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, Vst3ModuleLogFirstOpening,
    ::testing::Values(ObstacleCase{"FileSizeLimitOf100Bytes", {"limit-size", "100"}, {"unlimit-size"}, 2},
                      ObstacleCase{"NoDescriptorLeft", {"use-up-fds"}, {"free-fds"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Process A loads the module and logs; process B starts and logs (moving A's
// log aside); A unloads the module, loads it again and logs. A moved the log
// aside once in its life, at its first load: every line of both is still in
// one of the two files.
TEST_F(Vst3ModuleLog, AProcessThatLoadsAgainAfterAnotherStartedMovesNothingAside)
{
  ModuleLoads a(Log().parent_path(),
                {"load", Instrument(), "log", "wait", "unload", "load", Instrument(), "log", "unload"});
  ASSERT_TRUE(a.Started());
  ASSERT_EQ(a.ReadLine(), "waiting");
  ModuleLoads b(Log().parent_path(), {"load", Instrument(), "log", "unload"});
  ASSERT_TRUE(b.Started());
  const pid_t bPid = b.Pid();
  ASSERT_TRUE(b.Finish());
  a.Go();
  const pid_t aPid = a.Pid();
  ASSERT_TRUE(a.Finish());
  const std::string both = BothLogs();
  EXPECT_EQ(Count(both, kConstruction), 3u) << both;
  EXPECT_EQ(Count(both, ") in process " + std::to_string(aPid) + ", started "), 2u) << both;
  EXPECT_EQ(Count(both, ") in process " + std::to_string(bPid) + ", started "), 1u) << both;
  // B's first message moved A's first lines aside.
  EXPECT_EQ(Count(ReadFile(Prev()), kConstruction), 1u) << both;
}

// With the log folder's lock held by another process, the process waits
// for it about a second in all, however often the module is loaded, and the
// wait is measured as time: here each refused try of the lock takes 2 ms
// more, as on a busy machine, so a second holds at most 500 of them. The
// logger then goes on alone: every load's lines are written.
TEST_F(Vst3ModuleLog, AnotherProcessesLockIsWaitedForAboutASecondPerProcess)
{
  constexpr int kLoads = 4;
  const odl::test::FolderLockHolder holder(Log().parent_path());
  ASSERT_TRUE(holder.Held());
  std::vector<std::string> steps{"slow-refusals", "2"};
  for (int i = 0; i < kLoads; ++i)
    steps.insert(steps.end(), {"load", Instrument(), "log", "unload"});
  steps.push_back("report");
  std::string output;
  ASSERT_TRUE(Run(steps, &output));
  const long refused = Reported(output, "refused-lock-tries");
  EXPECT_GT(refused, 0) << output;
  EXPECT_LE(refused, 500 + kLoads) << output;
  const std::string log = ReadFile(Log());
  EXPECT_EQ(Count(log, kConstruction), static_cast<size_t>(kLoads)) << log;
}

// A host that scans and reloads plug-ins loads and unloads the module again
// and again: an unloaded module leaves no descriptor open on the log.
TEST_F(Vst3ModuleLog, AnUnloadedModuleLeavesNoDescriptorOnTheLog)
{
  constexpr int kCycles = 20;
  std::vector<std::string> steps{"load", Instrument(), "log", "report", "unload"};
  for (int i = 1; i < kCycles; ++i)
    steps.insert(steps.end(), {"load", Instrument(), "log", "unload"});
  steps.push_back("report");
  std::string output;
  ASSERT_TRUE(Run(steps, &output));
  // While loaded, the module holds the log open: the count sees it.
  const size_t last = output.rfind("log-descriptors ");
  ASSERT_NE(last, std::string::npos) << output;
  EXPECT_EQ(Reported(output, "log-descriptors"), 1) << output;
  EXPECT_EQ(std::stol(output.substr(last + 16)), 0) << output;
  EXPECT_EQ(Count(ReadFile(Log()), kConstruction), static_cast<size_t>(kCycles));
}

} // namespace
} // namespace odltest
