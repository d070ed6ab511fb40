// The built program under a private Xvfb (and without any display): the
// screenshot run, one instance per edition, the orderly end on SIGTERM and
// the dumps. Every run gets folders of its own (settings, logs, runtime).

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editorhelper/XvfbServer.h"
#include "tests/support/CaseName.h"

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

// PNG width and height from the header.
bool PngSize(const fs::path& p, int& w, int& h)
{
  const std::string b = ReadAll(p);
  if (b.size() < 24 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    return false;
  auto be = [&](size_t o)
  {
    return (static_cast<unsigned char>(b[o]) << 24) | (static_cast<unsigned char>(b[o + 1]) << 16) |
           (static_cast<unsigned char>(b[o + 2]) << 8) | static_cast<unsigned char>(b[o + 3]);
  };
  w = static_cast<int>(be(16));
  h = static_cast<int>(be(20));
  return true;
}

// How many different colours the picture holds (0 when it cannot be read).
size_t PngColourCount(const fs::path& p)
{
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(p.c_str(), &w, &h, &n, 4);
  if (!px)
    return 0;
  std::set<uint32_t> colours;
  for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i)
    colours.insert(static_cast<uint32_t>(px[4 * i]) << 16 | static_cast<uint32_t>(px[4 * i + 1]) << 8 | px[4 * i + 2]);
  stbi_image_free(px);
  return colours.size();
}

class ProgramTest : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    xvfb = new odl::test::XvfbServer();
    if (!xvfb->Start(1920, 1200))
    {
      delete xvfb;
      xvfb = nullptr;
    }
  }
  static void TearDownTestSuite()
  {
    delete xvfb;
    xvfb = nullptr;
  }
  void SetUp() override
  {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / ("odl_prog_" + std::string(info->name()) + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    env = {{"TEMP", dir.string()},
           {"HOME", dir.string()},
           {"XDG_DATA_HOME", (dir / "data").string()},
           {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"XDG_RUNTIME_DIR", (dir / "run").string()},
           {"ASAN_OPTIONS", "detect_leaks=0"},
           {"PATH", "/usr/bin:/bin"}};
    if (xvfb)
      env["DISPLAY"] = xvfb->Display();
  }
  void TearDown() override
  {
    for (pid_t p : running)
    {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    fs::remove_all(dir);
  }
  pid_t Start(const std::string& program, std::vector<std::string> args, const std::string& errName = "stderr.txt")
  {
    std::vector<std::string> envText;
    for (auto& [k, v] : env)
      envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envText)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = program;
    args.insert(args.begin(), prog);
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string errPath = (dir / errName).string();
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    running.push_back(pid);
    return pid;
  }
  // Exit status, or -1 when it did not end in time.
  int Wait(pid_t pid, int seconds = 60)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline)
    {
      if (waitpid(pid, &status, WNOHANG) == pid)
      {
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  int Run(const std::string& program, std::vector<std::string> args, int seconds = 60)
  {
    return Wait(Start(program, std::move(args)), seconds);
  }
  bool WaitForLog(const std::string& what, int seconds = 30)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline)
    {
      if (ReadAll(dir / "ondrel.log").find(what) != std::string::npos)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static odl::test::XvfbServer* xvfb;
  fs::path dir;
  std::map<std::string, std::string> env;
  std::vector<pid_t> running;
};

odl::test::XvfbServer* ProgramTest::xvfb = nullptr;

bool ExitedWith(int status, int code)
{
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

struct ShotCase
{
  const char* program;
  int w, h;
};
class ScreenshotTable : public ProgramTest, public testing::WithParamInterface<ShotCase>
{
protected:
  // Runs the program with --no-io --screenshot and checks that it ended well
  // with a picture of the case's size.
  void RunScreenshot(const fs::path& shot)
  {
    const int status = Run(GetParam().program, {"--no-io", "--screenshot", shot.string()});
    ASSERT_TRUE(ExitedWith(status, 0)) << status << " " << ReadAll(dir / "stderr.txt");
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(shot, w, h));
    EXPECT_EQ(w, GetParam().w);
    EXPECT_EQ(h, GetParam().h);
  }
};
} // namespace

TEST_P(ScreenshotTable, WritesThePageAndEnds)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const fs::path shot = dir / "shot.png";
  ASSERT_NO_FATAL_FAILURE(RunScreenshot(shot));
  // The drawn page (text, knobs and meters in many shades), not the page's
  // empty background before it has drawn itself.
  EXPECT_GT(PngColourCount(shot), 500u);
  EXPECT_NE(ReadAll(dir / "ondrel.log").find("OnWebContentLoaded"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Editions, ScreenshotTable,
                         testing::Values(ShotCase{ODL_STANDALONE_PATH, 1180, 760},
                                         ShotCase{ODL_STANDALONE_FX_PATH, 900, 200}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(std::filesystem::path(c.program).filename().string());
                         });

TEST_F(ProgramTest, AScreenshotThatCannotBeWrittenFails)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  std::ofstream(dir / "afile") << "x"; // no folder can be made under a file, not even by root
  const int status = Run(ODL_STANDALONE_PATH, {"--screenshot", (dir / "afile" / "shot.png").string()});
  EXPECT_TRUE(ExitedWith(status, 1)) << status;
  EXPECT_NE(ReadAll(dir / "stderr.txt").find("screenshot could not be written"), std::string::npos);
}

TEST_F(ProgramTest, ASecondStartRaisesTheFirstAndSigtermEndsCleanly)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const pid_t first = Start(ODL_STANDALONE_PATH, {"--no-io"});
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << ReadAll(dir / "ondrel.log");
  const int second = Run(ODL_STANDALONE_PATH, {"--no-io"}, 30);
  EXPECT_TRUE(ExitedWith(second, 0)) << second;
  EXPECT_NE(ReadAll(dir / "stderr.txt").find("already running"), std::string::npos);
  EXPECT_TRUE(WaitForLog("raised by a second start", 10));
  EXPECT_EQ(kill(first, 0), 0); // still running

  // The other edition is not held by this one (its log goes elsewhere: the
  // first log line of a process moves an older log aside).
  const fs::path fxShot = dir / "fx.png";
  env["TEMP"] = (dir / "run").string();
  EXPECT_TRUE(ExitedWith(Run(ODL_STANDALONE_FX_PATH, {"--screenshot", fxShot.string()}), 0));
  env["TEMP"] = dir.string();

  if (fs::exists("/usr/bin/import"))
  {
    const fs::path root = dir / "root.png";
    ASSERT_TRUE(ExitedWith(Run("/usr/bin/import", {"-window", "root", root.string()}, 30), 0));
    int w = 0, h = 0;
    ASSERT_TRUE(PngSize(root, w, h));
    EXPECT_EQ(w, 1920);
  }

  ASSERT_EQ(kill(first, SIGTERM), 0);
  const int status = Wait(first, 30);
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("ending on a signal"), std::string::npos);
  EXPECT_NE(log.find("Ondrel: ended (0)"), std::string::npos);
  EXPECT_EQ(log.find("FATAL"), std::string::npos);
  // The lock went with it: the next start is a first start again.
  EXPECT_TRUE(ExitedWith(Run(ODL_STANDALONE_PATH, {"--screenshot", (dir / "again.png").string()}), 0));
}

TEST_F(ProgramTest, WithoutADisplayItSaysSoAndFails)
{
  env.erase("DISPLAY");
  env["WAYLAND_DISPLAY"] = "no-such-wayland-display";
  const int status = Run(ODL_STANDALONE_PATH, {"--no-io"});
  EXPECT_TRUE(ExitedWith(status, 1)) << status;
  EXPECT_NE(ReadAll(dir / "stderr.txt").find("cannot open a display"), std::string::npos);
}

TEST_F(ProgramTest, DumpsNeedNoDisplayAndParseBack)
{
  env.erase("DISPLAY");
  env["ODL_DUMP_SCHEMA_PATH"] = (dir / "schema.json").string();
  env["ODL_DUMP_CURVES_PATH"] = (dir / "curves.json").string();
  // A running instance does not stop a dump.
  std::ofstream(dir / "run" / "Ondrel.lock") << "";
  ASSERT_TRUE(ExitedWith(Run(ODL_STANDALONE_PATH, {}), 0)) << ReadAll(dir / "stderr.txt");
  std::ifstream schema(dir / "schema.json"), curves(dir / "curves.json");
  const nlohmann::json s = nlohmann::json::parse(schema), c = nlohmann::json::parse(curves);
  EXPECT_EQ(s.size(), 378u);
  EXPECT_EQ(c["params"].size(), 378u);

  std::ofstream(dir / "afile") << "x";
  env["ODL_DUMP_SCHEMA_PATH"] = (dir / "afile" / "schema.json").string();
  EXPECT_TRUE(ExitedWith(Run(ODL_STANDALONE_PATH, {}), 1));
  EXPECT_NE(ReadAll(dir / "stderr.txt").find("could not write the parameter schema"), std::string::npos);
}

// The window opens at the size saved last (the effect edition at its one
// size), and a run without devices neither reopens nor rewrites the MKS-80
// ports kept in "standalone-midi.json".
class SavedSizeTable : public ScreenshotTable
{
};

TEST_P(SavedSizeTable, OpensThereAndLeavesTheMidiChoiceAlone)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const fs::path settings = dir / "config" / "Ondrel";
  fs::create_directories(settings);
  std::ofstream(settings / "window-state.json") << R"({"editorWidth": 1300, "editorHeight": 820})";
  const std::string ports = R"({"in": "MKS In 24:0", "out": "MKS Out 24:0"})";
  std::ofstream(settings / "standalone-midi.json") << ports;
  const fs::path shot = dir / "shot.png";
  ASSERT_NO_FATAL_FAILURE(RunScreenshot(shot));
  EXPECT_EQ(ReadAll(settings / "standalone-midi.json"), ports);
  EXPECT_EQ(ReadAll(dir / "ondrel.log").find("StandaloneMidi: restore pending"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Editions, SavedSizeTable,
                         testing::Values(ShotCase{ODL_STANDALONE_PATH, 1300, 820},
                                         ShotCase{ODL_STANDALONE_FX_PATH, 900, 200}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(std::filesystem::path(c.program).filename().string());
                         });

// Ctrl+, opens the Preferences; a SIGTERM while they are open still ends the
// program (the dialog's own loop is cancelled first).
TEST_F(ProgramTest, CtrlCommaOpensThePreferencesAndASignalStillEnds)
{
  if (!xvfb || !fs::exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not available";
  const pid_t program = Start(ODL_STANDALONE_PATH, {"--no-io"});
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << ReadAll(dir / "ondrel.log");
  // No window manager: the keys go to the window under the pointer.
  ASSERT_TRUE(ExitedWith(Run("/usr/bin/xdotool", {"mousemove", "960", "600"}, 30), 0));
  ASSERT_TRUE(ExitedWith(Run("/usr/bin/xdotool", {"key", "ctrl+comma"}, 30), 0));
  ASSERT_TRUE(WaitForLog("Preferences: opened", 10)) << ReadAll(dir / "ondrel.log");
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const int status = Wait(program, 30);
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("Preferences: closed (cancelled)"), std::string::npos);
  EXPECT_NE(log.find("Ondrel: ended (0)"), std::string::npos);
}

// Dragging the window smaller stops at the editor's minimum; the size is
// saved once it has settled and the next start opens there.
TEST_F(ProgramTest, ADraggedSizeStopsAtTheMinimumAndOpensTheNextStart)
{
  if (!xvfb || !fs::exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not available";
  const pid_t program = Start(ODL_STANDALONE_PATH, {"--no-io"});
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << ReadAll(dir / "ondrel.log");
  ASSERT_TRUE(
      ExitedWith(Run("/usr/bin/xdotool", {"search", "--name", "^Ondrel", "windowsize", "%@", "500", "300"}, 30), 0));
  ASSERT_TRUE(WaitForLog("WindowState: saved editor size 910x650", 10)) << ReadAll(dir / "ondrel.log");
  ASSERT_EQ(kill(program, SIGTERM), 0);
  ASSERT_TRUE(ExitedWith(Wait(program, 30), 0));
  const fs::path shot = dir / "shot.png";
  ASSERT_TRUE(ExitedWith(Run(ODL_STANDALONE_PATH, {"--no-io", "--screenshot", shot.string()}), 0));
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(shot, w, h));
  EXPECT_EQ(w, 910);
  EXPECT_EQ(h, 650);
}
