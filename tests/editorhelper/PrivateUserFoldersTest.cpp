// A test program's private folders outlive every process it started in a
// group of its own. An editor helper let go by its plug-in may still run when
// the tests are over, ended (not yet reaped) or in its grace period, and the
// WebKit processes in its group write their caches into the program's home:
// removed before them, the folders would be made again there and left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/CaseName.h"
#include "tests/support/PrivateUserFolders.h"

namespace fs = std::filesystem;

namespace
{

struct LeaderCase
{
  const char* name;
  // The group's leader ends at once (a zombie until its reaper comes), or
  // only after the program's end began (its grace period).
  bool endsAtOnce;
};

class ChildGroups : public ::testing::TestWithParam<LeaderCase>
{
};

// Writes the line into the pipe and closes it.
void Tell(int fd, const std::string& line)
{
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// A program (a child of the test) that makes its private folders, starts a
// process group of its own whose leader ends as the case says and whose other
// member writes into the program's home once the program and the leader are
// gone, then ends. Says its folders' root through `tell`.
[[noreturn]] void RunProgram(bool endsAtOnce, int tell)
{
  int gone[2];
  if (::pipe(gone) != 0)
    ::_exit(3);
  std::string root;
  {
    const odl::test::PrivateUserFolders folders;
    root = folders.Home().parent_path().string();
    const pid_t leader = ::fork();
    if (leader == 0)
    {
      ::setpgid(0, 0);
      if (::fork() == 0)
      {
        // The group's member: once nobody holds the pipe's writing end (the
        // program and the leader have ended), it writes a cache.
        ::close(gone[1]);
        char c;
        while (::read(gone[0], &c, 1) > 0)
        {
        }
        std::error_code ec;
        fs::create_directories(fs::path(std::getenv("HOME")) / ".cache" / "late-writer", ec);
        ::_exit(0);
      }
      if (!endsAtOnce)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::_exit(0);
    }
    ::setpgid(leader, leader);
    Tell(tell, root);
  } // the folders go here
  ::_exit(fs::exists(root) ? 4 : 0);
}

TEST_P(ChildGroups, EndBeforeThePrivateFoldersGoAndLeaveNothingBehind)
{
  int tell[2];
  ASSERT_EQ(::pipe(tell), 0);
  // A process of the test's own adopts the program's orphans, so that it can
  // wait for every one of them to end.
  const pid_t keeper = ::fork();
  ASSERT_GE(keeper, 0);
  if (keeper == 0)
  {
    ::close(tell[0]);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t program = ::fork();
    if (program == 0)
      RunProgram(GetParam().endsAtOnce, tell[1]);
    ::close(tell[1]);
    int status = 0;
    if (::waitpid(program, &status, 0) != program || !WIFEXITED(status))
      ::_exit(5);
    const int programExit = WEXITSTATUS(status);
    while (::waitpid(-1, &status, 0) > 0)
    {
    }
    ::_exit(programExit);
  }
  ::close(tell[1]);
  std::string root;
  char c;
  while (::read(tell[0], &c, 1) == 1 && c != '\n')
    root.push_back(c);
  ::close(tell[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(keeper, &status, 0), keeper);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the program's folders were still there as it ended";
  ASSERT_FALSE(root.empty());
  EXPECT_FALSE(fs::exists(root)) << "a process of the program wrote into its folders after they were removed";
}

INSTANTIATE_TEST_SUITE_P(Leaders, ChildGroups,
                         ::testing::Values(LeaderCase{"EndedNotYetReaped", true}, LeaderCase{"StillEnding", false}),
                         [](const auto& info) { return odl::test::CaseName(info.param.name); });

} // namespace
