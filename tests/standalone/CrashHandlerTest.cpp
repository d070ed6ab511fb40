// The crash handler in child processes: each probe dies one way; the report
// and exactly one FATAL line must be there, and the process must still die
// by its signal.

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;
namespace fs = std::filesystem;

namespace
{
std::string ReadAll(const fs::path& p)
{
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int CountLines(const std::string& text, const std::string& what)
{
  int n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
    ++n;
  return n;
}

struct ProbeResult
{
  int status = 0;
  std::string report, log;
  fs::path dir;
};

// Runs the probe with TEMP at a fresh folder, into which `plant` may first
// put what the test needs.
ProbeResult RunProbe(const std::string& kind, const std::function<void(const fs::path&)>& plant = {})
{
  ProbeResult r;
  r.dir = fs::temp_directory_path() / ("odl_crash_" + kind + std::to_string(getpid()));
  fs::remove_all(r.dir);
  fs::create_directories(r.dir);
  if (plant)
    plant(r.dir);
  std::vector<std::string> env = {"TEMP=" + r.dir.string(), "ASAN_OPTIONS=handle_segv=0:handle_abort=0:detect_leaks=0",
                                  "UBSAN_OPTIONS=print_stacktrace=0"};
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string prog = ODL_CRASHPROBE_PATH;
  std::vector<char*> argv = {prog.data(), const_cast<char*>(kind.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string errPath = (r.dir / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  waitpid(pid, &r.status, 0);
  r.report = ReadAll(r.dir / "ondrel-crash.txt");
  r.log = ReadAll(r.dir / "ondrel.log");
  return r;
}

struct CrashCase
{
  const char* kind;
  int signal;
  const char* message;
};

class CrashTable : public testing::TestWithParam<CrashCase>
{
};
} // namespace

TEST_P(CrashTable, WritesOneReportAndDiesByItsSignal)
{
  const CrashCase& c = GetParam();
  const ProbeResult r = RunProbe(c.kind);
  ASSERT_TRUE(WIFSIGNALED(r.status)) << "status " << r.status;
  EXPECT_EQ(WTERMSIG(r.status), c.signal);
  EXPECT_EQ(CountLines(r.log, "FATAL: "), 1) << r.log;
  EXPECT_NE(r.log.find(std::string("FATAL: ") + c.message), std::string::npos) << r.log;
  EXPECT_NE(r.report.find(std::string("message: ") + c.message), std::string::npos) << r.report;
  EXPECT_NE(r.report.find("backtrace:"), std::string::npos);
  struct stat st
  {
  };
  ASSERT_EQ(stat((r.dir / "ondrel-crash.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(r.dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashTable,
                         testing::Values(CrashCase{"segv", SIGSEGV, "fatal signal SIGSEGV"},
                                         CrashCase{"terminate", SIGABRT,
                                                   "std::terminate — uncaught exception: probe failure"},
                                         CrashCase{"throwint", SIGABRT, "std::terminate — uncaught non-std exception"},
                                         CrashCase{"abort", SIGABRT, "abort() called (SIGABRT)"},
                                         CrashCase{"purecall", SIGABRT, "pure virtual function call"},
                                         CrashCase{"twothreads", SIGSEGV, "fatal signal SIGSEGV"}),
                         [](const testing::TestParamInfo<CrashCase>& i) { return std::string(i.param.kind); });

TEST(CrashHandler, NeverFollowsALinkPlantedAtTheReportPath)
{
  const ProbeResult r =
      RunProbe("abort", [](const fs::path& dir) { fs::create_symlink(dir / "victim", dir / "ondrel-crash.txt"); });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_FALSE(fs::exists(r.dir / "victim"));
  EXPECT_EQ(CountLines(r.log, "FATAL: "), 1); // the log line is still written
  fs::remove_all(r.dir);
}

// The FATAL line goes where the log's lines go: only into a file of the
// user's own with a single link. Here a hard link to another file of the
// user's is planted at the log's name, and the previous log's name is taken
// (a folder with a file in it), so that nothing moves the link aside.
TEST(CrashHandler, WritesItsLogLineIntoNoFilePlantedAtTheLogName)
{
  const std::string planted = "not the log's\n";
  const ProbeResult r = RunProbe("abort",
                                 [&planted](const fs::path& dir)
                                 {
                                   std::ofstream(dir / "victim", std::ios::binary) << planted;
                                   fs::create_hard_link(dir / "victim", dir / "ondrel.log");
                                   fs::create_directories(dir / "ondrel-prev.log");
                                   std::ofstream(dir / "ondrel-prev.log" / "kept") << "kept\n";
                                 });
  ASSERT_TRUE(WIFSIGNALED(r.status));
  EXPECT_EQ(ReadAll(r.dir / "victim"), planted);
  EXPECT_NE(r.report.find("message: abort() called (SIGABRT)"), std::string::npos) << r.report;
  fs::remove_all(r.dir);
}
