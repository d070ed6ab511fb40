// The built program under a private Xvfb (and without any display): the
// screenshot run, one instance per edition, the orderly end on SIGTERM and
// the dumps. Every run gets folders of its own (settings, logs, runtime).

#include <algorithm>
#include <chrono>
#include <cstdlib>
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

// How many pixels of the picture's rectangle lie within `tolerance` of the
// colour in each channel (-1 when it cannot be read).
long PngPixelsNear(const fs::path& p, int x0, int y0, int w, int h, uint32_t rgb, int tolerance)
{
  int pw = 0, ph = 0, n = 0;
  unsigned char* px = stbi_load(p.c_str(), &pw, &ph, &n, 4);
  if (!px)
    return -1;
  long count = 0;
  for (int y = y0; y < std::min(ph, y0 + h); ++y)
    for (int x = x0; x < std::min(pw, x0 + w); ++x)
    {
      const unsigned char* c = px + 4 * (static_cast<size_t>(y) * static_cast<size_t>(pw) + static_cast<size_t>(x));
      const int want[3] = {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
                           static_cast<int>(rgb & 0xFF)};
      if (std::abs(c[0] - want[0]) <= tolerance && std::abs(c[1] - want[1]) <= tolerance &&
          std::abs(c[2] - want[2]) <= tolerance)
        ++count;
    }
  stbi_image_free(px);
  return count;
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
    // The temporary folder is this process's own; a short name keeps the
    // program's single-instance socket within a socket address.
    dir = fs::temp_directory_path() / "prog";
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
  const char* lang = nullptr; // LANG for the run, none when null
};
class ScreenshotTable : public ProgramTest, public testing::WithParamInterface<ShotCase>
{
protected:
  // Runs the program with --no-io --screenshot and checks that it ended well
  // with a picture of the case's size.
  void RunScreenshot(const fs::path& shot)
  {
    if (GetParam().lang)
      env["LANG"] = GetParam().lang;
    // A busy machine takes most of a minute to draw the page.
    const int status = Run(GetParam().program, {"--no-io", "--screenshot", shot.string()}, 300);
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
  // The ONDREL logo at the top left, drawn: the blue (#40C4FF) bar under
  // its first letters (an image still loading leaves the place empty).
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_GE(PngPixelsNear(shot, 0, 0, 200, 40, 0x40C4FF, 30), 15) << log;
  EXPECT_NE(log.find("OnWebContentLoaded"), std::string::npos);
  // The view's own picture of the settled page (the same twice in a row),
  // not the window's pixels, which may show an older frame.
  EXPECT_NE(log.find("Screenshot: the page's own picture, the same in the last two"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Editions, ScreenshotTable,
                         testing::Values(ShotCase{ODL_STANDALONE_PATH, 1180, 760},
                                         ShotCase{ODL_STANDALONE_PATH, 1180, 760, "ja_JP.UTF-8"},
                                         ShotCase{ODL_STANDALONE_FX_PATH, 900, 200}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName(std::filesystem::path(c.program).filename().string(),
                                                      c.lang ? c.lang : "default");
                         });

// The view fails a picture now and then on a loaded machine (WebKit: "There
// was an error creating the snapshot"); a preloaded library fails the first
// ones. A few failures are asked again and the page's own picture is
// written; a view that never gives one gets the window's pixels written.
struct NoPictureCase
{
  const char* name;
  const char* fails;   // pictures of the view that fail
  const char* written; // the log's line for the picture written
};

class NoPictureTable : public ProgramTest, public testing::WithParamInterface<NoPictureCase>
{
};

TEST_P(NoPictureTable, TheScreenshotIsStillWritten)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  env["LD_PRELOAD"] = ODL_SLOWWEBKIT_PATH;
  env["ODL_SNAPSHOT_FAILS"] = GetParam().fails;
  env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"; // the preloaded library comes first
  const fs::path shot = dir / "shot.png";
  const int status = Run(ODL_STANDALONE_PATH, {"--no-io", "--screenshot", shot.string()}, 300);
  const std::string log = ReadAll(dir / "ondrel.log");
  ASSERT_TRUE(ExitedWith(status, 0)) << status << " " << ReadAll(dir / "stderr.txt") << log;
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(shot, w, h));
  EXPECT_EQ(w, 1180);
  EXPECT_EQ(h, 760);
  EXPECT_GT(PngColourCount(shot), 500u);
  EXPECT_NE(log.find("Screenshot: the view gave no picture; asking again"), std::string::npos) << log;
  EXPECT_NE(log.find(GetParam().written), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    View, NoPictureTable,
    testing::Values(NoPictureCase{"AFew", "3", "Screenshot: the page's own picture, the same in the last two"},
                    NoPictureCase{"None", "1000000", "Screenshot: the window's pixels (the view gave no picture)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, AScreenshotThatCannotBeWrittenFails)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  std::ofstream(dir / "afile") << "x"; // no folder can be made under a file, not even by root
  const int status = Run(ODL_STANDALONE_PATH, {"--screenshot", (dir / "afile" / "shot.png").string()});
  EXPECT_TRUE(ExitedWith(status, 1)) << status << "\n" << ReadAll(dir / "stderr.txt") << ReadAll(dir / "ondrel.log");
  EXPECT_NE(ReadAll(dir / "stderr.txt").find("screenshot could not be written"), std::string::npos);
}

TEST_F(ProgramTest, ASecondStartRaisesTheFirstAndTheOtherEditionStartsBesideIt)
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
}

TEST_F(ProgramTest, SigtermEndsCleanlyAndTheNextStartIsAFirstStartAgain)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const pid_t first = Start(ODL_STANDALONE_PATH, {"--no-io"});
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << ReadAll(dir / "ondrel.log");
  ASSERT_EQ(kill(first, SIGTERM), 0);
  const int status = Wait(first, 30);
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("ending on a signal"), std::string::npos);
  EXPECT_NE(log.find("Ondrel: ended (0)"), std::string::npos);
  EXPECT_EQ(log.find("FATAL"), std::string::npos);
  // The lock went with it: the next start is a first start again. Without a
  // display it ends as soon as it has passed the single-instance guard (a
  // second start would have said "already running" and ended before).
  env.erase("DISPLAY");
  const int next = Run(ODL_STANDALONE_PATH, {"--no-io"}, 30);
  const std::string said = ReadAll(dir / "stderr.txt");
  EXPECT_TRUE(ExitedWith(next, 1)) << next << " " << said;
  EXPECT_NE(said.find("cannot open a display"), std::string::npos) << said;
  EXPECT_EQ(said.find("already running"), std::string::npos) << said;
  EXPECT_EQ(said.find("single-instance guard"), std::string::npos) << said;
}

// Processes still running (zombies do not count) whose parent is `parent`
// and whose name begins with "WebKit".
std::vector<pid_t> RunningWebKitChildren(pid_t parent)
{
  std::vector<pid_t> out;
  for (const auto& entry : fs::directory_iterator("/proc"))
  {
    const std::string id = entry.path().filename();
    if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const std::string line = ReadAll(entry.path() / "stat");
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z' && line.compare(open + 1, 6, "WebKit") == 0)
      out.push_back(static_cast<pid_t>(std::stol(id)));
  }
  return out;
}

bool StillRunning(pid_t pid)
{
  const std::string line = ReadAll(fs::path("/proc") / std::to_string(pid) / "stat");
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST_F(ProgramTest, SigtermEndsWebKitsProcessesBeforeTheProgram)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const pid_t program = Start(ODL_STANDALONE_PATH, {"--no-io"});
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << ReadAll(dir / "ondrel.log");
  const std::vector<pid_t> webkit = RunningWebKitChildren(program);
  ASSERT_FALSE(webkit.empty());
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(Wait(program, 30), 0));
  // When the program is gone, so are they: none runs on without it.
  for (pid_t pid : webkit)
    EXPECT_FALSE(StillRunning(pid)) << pid;
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("WebKit's processes ended in"), std::string::npos) << log;
  EXPECT_EQ(log.find("(some were killed)"), std::string::npos) << log;
}

// A SIGTERM while WebKit is still starting a process (held before its main,
// it has not told WebKit its process id) and another of its processes takes
// a while to end: the program ends cleanly. It used to be ended on SIGTRAP
// by WebKit's launcher ("readPIDFromPeer") as it waited for the slow one.
TEST_F(ProgramTest, SigtermWhileWebKitStartsAProcessEndsCleanly)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const fs::path marks = dir / "slowed";
  fs::create_directories(marks);
  env["LD_PRELOAD"] = ODL_SLOWWEBKIT_PATH;
  env["ODL_SLOW_START"] = "WebKitWeb";
  env["ODL_SLOW_END"] = "WebKitNetwork";
  env["ODL_SLOW_MARKS"] = marks.string();
  env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"; // the preloaded library comes first
  const pid_t program = Start(ODL_STANDALONE_PATH, {"--no-io"});
  // The window is up (the program then answers SIGTERM) and both processes
  // are slowed: the web process before its main, the network process's end.
  ASSERT_TRUE(WaitForLog("OnParentWindowResize", 180)) << ReadAll(dir / "ondrel.log");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  auto slowed = [&]
  {
    std::error_code ec;
    return std::distance(fs::directory_iterator(marks, ec), fs::directory_iterator());
  };
  while (slowed() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(slowed(), 2) << ReadAll(dir / "ondrel.log");
  const std::vector<pid_t> webkit = RunningWebKitChildren(program);
  EXPECT_EQ(webkit.size(), 2u);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const int status = Wait(program, 60);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << " " << ReadAll(dir / "stderr.txt");
  for (pid_t pid : webkit)
    EXPECT_FALSE(StillRunning(pid)) << pid;
  EXPECT_NE(ReadAll(dir / "ondrel.log").find("WebKit's processes ended in"), std::string::npos)
      << ReadAll(dir / "ondrel.log");
}

// The user's files as a hostile or unlucky user leaves them: a sparse
// terabyte and a patch nested 200,000 deep in the library, a file name that
// is not UTF-8, preferences nested as deep, and a sample rate no sound card
// has. The program starts, lists the library, says what it refused, and
// ends cleanly on SIGTERM (each of these used to kill it at every start).
TEST_F(ProgramTest, StartsAndListsTheLibraryWhateverTheUsersFilesHold)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const fs::path library = dir / "Documents" / "Ondrel";
  fs::create_directories(library);
  {
    const int fd = ::open((library / "Huge.onp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 40), 0);
    ::close(fd);
  }
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  std::ofstream(library / "Deep.onp", std::ios::binary)
      << R"({"format":"com.ondrel.patch","kind":"patch","patch":{"params":{"patch.keyMode":0},"toneA":)" << deep
      << "}}";
  std::ofstream(library / "caf\xE9.onp", std::ios::binary) << "{}";
  fs::create_directories(dir / "config" / "Ondrel");
  std::ofstream(dir / "config" / "Ondrel" / "preferences.json", std::ios::binary) << R"({"x":)" << deep << "}";
  fs::create_directories(dir / "data" / "Ondrel");
  std::ofstream(dir / "data" / "Ondrel" / "settings.ini", std::ios::binary) << "[audio]\nsr=2147483647\n";

  const pid_t program = Start(ODL_STANDALONE_PATH, {"--no-io"});
  // Logged at the end of the listing's walk: the page has asked for it.
  ASSERT_TRUE(WaitForLog("PresetLibrary: left out 1 file(s) whose names are not UTF-8", 180))
      << ReadAll(dir / "ondrel.log") << ReadAll(dir / "stderr.txt");
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const int status = Wait(program, 60);
  EXPECT_TRUE(ExitedWith(status, 0)) << status << " " << ReadAll(dir / "stderr.txt");
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("UIPrefs: load failed (JSON nested too deeply: "), std::string::npos) << log;
  EXPECT_NE(log.find("Settings: [audio] sr=2147483647 is not a number in 8000..384000, using 44100"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("caught"), std::string::npos) << log; // nothing reached a callback's guard
}

// Under a file size limit smaller than the editor page (`ulimit -f 512`),
// the program starts, says why the page could not be written, leaves no
// temporary file beside it and ends cleanly on SIGTERM (it used to be ended
// by the limit's signal at every start, leaving half a page behind).
TEST_F(ProgramTest, StartsUnderAFileSizeLimitSmallerThanItsPage)
{
  if (!xvfb || !fs::exists("/usr/bin/prlimit"))
    GTEST_SKIP() << "Xvfb or prlimit is not available";
  const fs::path web = dir / "config" / "Ondrel" / "web";
  const std::string refused = "File too large for this process's file size limit: " + (web / "index.html").string();
  const pid_t program = Start("/usr/bin/prlimit", {"--fsize=524288", ODL_STANDALONE_PATH, "--no-io"});
  // Until the window is up (it then answers SIGTERM) or the program ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  int status = 0;
  bool ended = false;
  while (!ended && ReadAll(dir / "ondrel.log").find("OnParentWindowResize") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
  {
    ended = waitpid(program, &status, WNOHANG) == program;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (ended)
    running.erase(std::remove(running.begin(), running.end(), program), running.end());
  ASSERT_FALSE(ended) << "the program ended at start"
                      << (WIFSIGNALED(status) ? " on signal " + std::to_string(WTERMSIG(status)) : std::string())
                      << "\n"
                      << ReadAll(dir / "ondrel.log");
  ASSERT_NE(ReadAll(dir / "ondrel.log").find(refused), std::string::npos) << ReadAll(dir / "ondrel.log");
  ASSERT_EQ(kill(program, SIGTERM), 0);
  const int end = Wait(program, 60);
  EXPECT_TRUE(ExitedWith(end, 0)) << end << " " << ReadAll(dir / "stderr.txt");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(web, ec))
    EXPECT_NE(entry.path().filename().string().rfind(".odl-", 0), 0u) << entry.path();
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

// A saved size the windowing system cannot make (GDK refuses native windows
// above 32,767 pixels; beyond the screen the page is not drawn either): the
// window opens fitted to the 1920 x 1200 screen, the page is drawn and gets
// its state, and the file keeps the saved size for a screen that can show it.
struct StoredSizeCase
{
  const char* name;
  int width, height;   // saved
  int shownWidth;      // of the picture
  int shownHeightLow;  // the picture's height lies in shownHeightLow..shownHeightHigh
  int shownHeightHigh; // (the screen less a menu bar of the theme's height)
};
class StoredSizeTable : public ProgramTest, public testing::WithParamInterface<StoredSizeCase>
{
};

TEST_P(StoredSizeTable, OpensFittedToTheScreenWithThePageAndKeepsTheSavedSize)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const StoredSizeCase& c = GetParam();
  const fs::path settings = dir / "config" / "Ondrel";
  fs::create_directories(settings);
  const std::string saved =
      "{\"editorWidth\": " + std::to_string(c.width) + ", \"editorHeight\": " + std::to_string(c.height) + "}";
  std::ofstream(settings / "window-state.json") << saved;
  const fs::path shot = dir / "shot.png";
  const int status = Run(ODL_STANDALONE_PATH, {"--no-io", "--screenshot", shot.string()}, 300);
  ASSERT_TRUE(ExitedWith(status, 0)) << status << " " << ReadAll(dir / "stderr.txt");
  int w = 0, h = 0;
  ASSERT_TRUE(PngSize(shot, w, h));
  EXPECT_EQ(w, c.shownWidth);
  EXPECT_GE(h, c.shownHeightLow);
  EXPECT_LE(h, c.shownHeightHigh);
  EXPECT_GT(PngColourCount(shot), 500u);
  EXPECT_GE(PngPixelsNear(shot, 0, 0, 200, 40, 0x40C4FF, 30), 15);
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("does not fit the screen: opening at"), std::string::npos) << log;
  EXPECT_NE(log.find("Viewport: {\"iw\":"), std::string::npos) << log;
  EXPECT_EQ(ReadAll(settings / "window-state.json"), saved);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoredSizeTable,
                         testing::Values(StoredSizeCase{"Largest", 100000, 100000, 1920, 1100, 1199},
                                         StoredSizeCase{"OneBeyondANativeWindow", 32768, 800, 1920, 800, 800}),
                         [](const auto& info) { return odl::test::CaseName(info.param.name); });

// The page's file cannot be made this build's page (an older copy the user
// may not replace, or a file where its folder should be): the older copy is
// never shown, and the page comes from memory with its bridge, so it is
// drawn and gets its state (the probe that ends the state push answers).
struct UnwritablePageCase
{
  const char* name;
  bool webIsAFile; // else a read-only older copy (0444 is refused to root too)
};
class UnwritablePageTable : public ProgramTest, public testing::WithParamInterface<UnwritablePageCase>
{
};

TEST_P(UnwritablePageTable, ShowsThisBuildsPageWithItsState)
{
  if (!xvfb)
    GTEST_SKIP() << "Xvfb is not available";
  const fs::path web = dir / "config" / "Ondrel" / "web";
  const std::string older = "<!doctype html><html><body style=\"background:#ff0000\">an older page</body></html>";
  fs::create_directories(web.parent_path());
  if (GetParam().webIsAFile)
    std::ofstream(web) << "a file where the folder should be";
  else
  {
    fs::create_directories(web);
    std::ofstream(web / "index.html") << older;
    fs::permissions(web / "index.html", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const fs::path shot = dir / "shot.png";
  const int status = Run(ODL_STANDALONE_PATH, {"--no-io", "--screenshot", shot.string()}, 300);
  ASSERT_TRUE(ExitedWith(status, 0)) << status << " " << ReadAll(dir / "stderr.txt");
  EXPECT_GT(PngColourCount(shot), 500u);
  EXPECT_GE(PngPixelsNear(shot, 0, 0, 200, 40, 0x40C4FF, 30), 15);
  const std::string log = ReadAll(dir / "ondrel.log");
  EXPECT_NE(log.find("cannot be written: showing the page from memory"), std::string::npos) << log;
  EXPECT_NE(log.find("Viewport: {\"iw\":"), std::string::npos) << log;
  if (!GetParam().webIsAFile)
  {
    EXPECT_EQ(ReadAll(web / "index.html"), older);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritablePageTable,
                         testing::Values(UnwritablePageCase{"ReadOnlyOlderCopy", false},
                                         UnwritablePageCase{"WebIsAFile", true}),
                         [](const auto& info) { return odl::test::CaseName(info.param.name); });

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

// A driver without any device (JACK without its server): the program runs on,
// silent, on the null driver, and asks the user to check the audio settings
// in a box beside the usable window: a warning named for what it is, not an
// error.
TEST_F(ProgramTest, ADriverWithoutDevicesAsksToCheckTheSettingsInABoxNamedForIt)
{
  if (!xvfb || !fs::exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "Xvfb or xdotool is not available";
  fs::create_directories(dir / "data" / "Ondrel");
  std::ofstream(dir / "data" / "Ondrel" / "settings.ini") << "[audio]\ndriver=1\n[midi]\nindev=off\noutdev=off\n";
  env["JACK_NO_START_SERVER"] = "1";
  const pid_t program = Start(ODL_STANDALONE_PATH, {});
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << ReadAll(dir / "ondrel.log");
  if (ReadAll(dir / "ondrel.log").find("Audio: JACK running") != std::string::npos)
    GTEST_SKIP() << "a JACK server runs on this machine: its driver has devices";
  // The box is shown before the window's loop starts; the window manager's
  // name of a window is its title.
  auto windowNamed = [this](const char* title) {
    return ExitedWith(Run("/usr/bin/xdotool", {"search", "--name", title}, 30), 0);
  };
  bool found = false;
  for (int attempt = 0; attempt < 100 && !found; ++attempt)
  {
    found = windowNamed("^No audio device$");
    if (!found)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(windowNamed("^Error$"));
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_TRUE(ExitedWith(Wait(program, 30), 0));
}
