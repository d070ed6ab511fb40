// A host opens Ondrel's editor view in a plain X11 window under a private
// Xvfb, once with a run loop offered through the view's frame and once
// without: the helper's window appears inside the host's and the page is
// drawn there; closing the view leaves no helper behind; and this process
// never maps a GTK or WebKit library. Then the field's troubles: a helper
// that starts seconds late (no call on the host's UI thread waits for it), a
// helper killed from outside (a new one shows the page again), the page's
// web process killed again and again (the same helper shows the page again,
// with its state), and the editor opened and closed again and again, on a
// quiet and on a busy machine (every helper ends by itself and leaves no
// process behind).

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Vst3TestHost.h"
#include "editorhelper/XvfbServer.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/support/ProcessTable.h"
#include "tests/support/Watchdog.h"

extern std::string gLogFolder;

namespace odltest
{
namespace
{

using namespace std::chrono_literals;

// The host's frame, with or without a run loop that watches descriptors and
// fires timers when pumped.
class Frame : public PlugFrame
{
public:
  explicit Frame(bool offerRunLoop)
      : PlugFrame(offerRunLoop ? &mRunLoop : nullptr)
  {
  }

  // One pass of the host's loop: ready descriptors, then the timers.
  void Pump() { mRunLoop.Pump(); }

  RunLoop mRunLoop{RunLoop::Descriptors::Watched};
};

std::vector<pid_t> HelperChildren()
{
  std::vector<pid_t> out;
  for (const odl::test::ProcessEntry& p : odl::test::ProcessTable())
    if (p.name == "ondrel-editor" && p.parent == ::getpid())
      out.push_back(p.pid);
  return out;
}

// Helpers started since `earlier` was taken (helpers let go by earlier tests
// may still be ending).
std::vector<pid_t> HelpersStartedSince(const std::vector<pid_t>& earlier)
{
  std::vector<pid_t> out;
  for (pid_t pid : HelperChildren())
    if (std::find(earlier.begin(), earlier.end(), pid) == earlier.end())
      out.push_back(pid);
  return out;
}

// The process group of every process there is, by process id.
std::vector<std::pair<pid_t, pid_t>> ProcessGroups()
{
  std::vector<std::pair<pid_t, pid_t>> out;
  for (const odl::test::ProcessEntry& p : odl::test::ProcessTable())
    out.emplace_back(p.pid, p.group);
  return out;
}

// Processes (a helper, its WebKit processes, a zombie) in the process group
// that one of these helpers leads.
std::vector<pid_t> LeftInGroupsOf(const std::set<pid_t>& helpers)
{
  std::vector<pid_t> left;
  for (const auto& [pid, group] : ProcessGroups())
    if (helpers.count(group))
      left.push_back(pid);
  return left;
}

std::string LogText()
{
  std::ifstream in(gLogFolder + "/ondrel.log");
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

size_t Occurrences(const std::string& text, const std::string& what)
{
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
    ++n;
  return n;
}

// Eight processes that burn a core each, as long as this object lives.
class BusyMachine
{
public:
  explicit BusyMachine(int loops)
  {
    for (int i = 0; i < loops; ++i)
    {
      const pid_t pid = ::fork();
      if (pid == 0)
      {
        for (;;)
        {
        }
      }
      if (pid > 0)
        mPids.push_back(pid);
    }
  }
  ~BusyMachine()
  {
    for (pid_t pid : mPids)
      ::kill(pid, SIGKILL);
    for (pid_t pid : mPids)
      ::waitpid(pid, nullptr, 0);
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

private:
  std::vector<pid_t> mPids;
};

bool MapsGuiLibraries()
{
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libgtk") != std::string::npos || line.find("libwebkit") != std::string::npos ||
        line.find("libgdk") != std::string::npos)
      return true;
  return false;
}

// The libraries the module asks the loader for (its DT_NEEDED entries).
std::vector<std::string> NeededLibraries(const std::string& path)
{
  std::vector<std::string> out;
  const std::string command = "readelf -d '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return out;
  char line[1024];
  while (fgets(line, sizeof(line), pipe))
  {
    const std::string l = line;
    const size_t open = l.find("Shared library: [");
    if (open != std::string::npos)
      out.push_back(l.substr(open + 17, l.find(']', open) - open - 17));
  }
  pclose(pipe);
  return out;
}

TEST(Vst3EditorModule, NeedsNoGuiLibrary)
{
  const auto needed = NeededLibraries(LoadedModule::Path());
  ASSERT_FALSE(needed.empty());
  for (const auto& lib : needed)
  {
    EXPECT_EQ(lib.find("gtk"), std::string::npos) << lib;
    EXPECT_EQ(lib.find("gdk"), std::string::npos) << lib;
    EXPECT_EQ(lib.find("webkit"), std::string::npos) << lib;
    EXPECT_EQ(lib.find("libX11"), std::string::npos) << lib;
    EXPECT_EQ(lib.find("glib"), std::string::npos) << lib;
  }
}

class Vst3Editor : public ::testing::TestWithParam<bool>
{
protected:
  static void SetUpTestSuite()
  {
    sServer = new odl::test::XvfbServer();
    if (!sServer->Start())
      return;
    ::setenv("DISPLAY", sServer->Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    // The page is extracted under the settings folder: keep it in ours.
    static std::string config = std::filesystem::temp_directory_path() / "ondrel-vst3-editor-config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    sDisplay = XOpenDisplay(sServer->Display().c_str());
  }
  static void TearDownTestSuite()
  {
    if (sDisplay)
      XCloseDisplay(sDisplay);
    sDisplay = nullptr;
    delete sServer;
    sServer = nullptr;
  }
  void SetUp() override
  {
    if (!sDisplay)
      GTEST_SKIP() << "Xvfb is not available";
    ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error();
  }

  Window ChildOf(Window w)
  {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(sDisplay, w, &root, &parent, &children, &n))
      return 0;
    Window child = 0;
    for (unsigned int i = 0; i < n; ++i)
    {
      XWindowAttributes a{};
      if (XGetWindowAttributes(sDisplay, children[i], &a) && a.map_state == IsViewable)
        child = children[i];
    }
    if (children)
      XFree(children);
    return child;
  }

  unsigned long PixelAt(Window w, int x, int y)
  {
    XImage* img = XGetImage(sDisplay, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
      return 0;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }

  template <typename Pred> static bool WaitUntil(Pred pred, std::chrono::milliseconds limit)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
      if (pred())
        return true;
      std::this_thread::sleep_for(20ms);
    }
    return pred();
  }

  class Session;

  static odl::test::XvfbServer* sServer;
  static Display* sDisplay;
};

odl::test::XvfbServer* Vst3Editor::sServer = nullptr;
Display* Vst3Editor::sDisplay = nullptr;

constexpr unsigned long kHostBackground = 0x123456;

TEST_P(Vst3Editor, TheViewShowsThePageInsideTheHostWindowAndClosingLeavesNoHelper)
{
  const bool withRunLoop = GetParam();
  Instance inst;
  ASSERT_TRUE(inst.Ok());
  HostContext context; // no run loop through the context
  ASSERT_TRUE(inst.Start(48000.0, 512, kSample32, &context));

  IPlugView* view = inst.mController->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  ASSERT_GT(size.getWidth(), 0);
  ASSERT_GT(size.getHeight(), 0);

  const Window parent =
      XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, static_cast<unsigned>(size.getWidth()),
                          static_cast<unsigned>(size.getHeight()), 0, 0, kHostBackground);
  XMapWindow(sDisplay, parent);
  XSync(sDisplay, False);

  Frame frame(withRunLoop);
  view->setFrame(&frame);
  // Helpers let go by earlier tests may still be ending: only ours count.
  const auto earlier = HelperChildren();
  const auto ours = [&]
  {
    std::vector<pid_t> out;
    for (pid_t pid : HelperChildren())
      if (std::find(earlier.begin(), earlier.end(), pid) == earlier.end())
        out.push_back(pid);
    return out;
  };
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_EQ(ours().size(), 1u);

  // The helper's window inside ours, however long the helper takes to start.
  Window child = 0;
  while (!child && std::chrono::steady_clock::now() - opened < 60s)
  {
    frame.Pump();
    std::this_thread::sleep_for(5ms);
    child = ChildOf(parent);
  }
  EXPECT_NE(child, 0u);
  // And the page drawn over the host's background.
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() - opened < 60s)
  {
    frame.Pump();
    std::this_thread::sleep_for(10ms);
    drawn = PixelAt(parent, size.getWidth() / 2, size.getHeight() / 2) != kHostBackground;
  }
  EXPECT_TRUE(drawn);
  // The page loaded, got its initial state and answered the viewport probe.
  const auto logHas = [](const std::string& text)
  {
    std::ifstream in(gLogFolder + "/ondrel.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
  };
  bool probed = false;
  while (!probed && std::chrono::steady_clock::now() - opened < 60s)
  {
    frame.Pump();
    std::this_thread::sleep_for(10ms);
    probed = logHas("Viewport: {\"iw\":");
  }
  EXPECT_TRUE(probed);
  EXPECT_TRUE(logHas("OnWebContentLoaded"));
  if (withRunLoop)
  {
    EXPECT_EQ(frame.mRunLoop.NHandlers(), 1); // the helper's socket is watched on the host's loop
  }
  if (const char* shot = std::getenv("ODL_VST3_EDITOR_SCREENSHOT"))
  {
    std::ifstream log(gLogFolder + "/ondrel.log");
    for (std::string line; std::getline(log, line);)
      if (line.find("Viewport") != std::string::npos || line.find("LoadIndexHtml") != std::string::npos)
        std::cout << line << "\n";
    std::this_thread::sleep_for(1500ms);
    for (int i = 0; i < 20; ++i)
      frame.Pump();
    const std::string cmd = std::string("import -display ") + sServer->Display() + " -window root '" + shot + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  const auto helpers = ours();
  ASSERT_EQ(helpers.size(), 1u);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(frame.mRunLoop.NHandlers(), 0);
  view->setFrame(nullptr);
  view->release();
  EXPECT_EQ(frame.mRunLoop.NTimers(), 0);
  XDestroyWindow(sDisplay, parent);
  XSync(sDisplay, False);
  // The helper ends by itself, and takes its WebKit processes along.
  const std::set<pid_t> group(helpers.begin(), helpers.end());
  EXPECT_TRUE(WaitUntil([&] { return ours().empty() && LeftInGroupsOf(group).empty(); }, 30s));
  EXPECT_TRUE(WaitUntil(
      [&] { return LogText().find("helper " + std::to_string(helpers[0]) + " ended by itself") != std::string::npos; },
      30s))
      << LogText();
  EXPECT_FALSE(MapsGuiLibraries());
}

// The editor as a host shows it: the view attached to a window of its own
// and the host's loop pumped.
class Vst3Editor::Session
{
public:
  Session(Vst3Editor& test, bool offerRunLoop)
      : mTest(test)
      , mFrame(offerRunLoop)
  {
  }
  ~Session() { Close(); }

  bool Open()
  {
    if (!mInst.Ok() || !mInst.Start(48000.0, 512, kSample32, &mContext))
      return false;
    mView = mInst.mController->createView(ViewType::kEditor);
    if (!mView)
      return false;
    ViewRect size;
    mView->getSize(&size);
    mWidth = size.getWidth();
    mHeight = size.getHeight();
    mParent = XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, static_cast<unsigned>(mWidth),
                                  static_cast<unsigned>(mHeight), 0, 0, kHostBackground);
    XMapWindow(sDisplay, mParent);
    XSync(sDisplay, False);
    mView->setFrame(&mFrame);
    return mView->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(mParent)), kPlatformTypeX11EmbedWindowID) ==
           kResultOk;
  }

  // Pumps the host's loop until pred holds (false after the limit).
  template <typename Pred> bool PumpUntil(Pred pred, std::chrono::milliseconds limit)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
      mFrame.Pump();
      if (pred())
        return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  bool Drawn() { return CentrePixel() != kHostBackground; }
  unsigned long CentrePixel() { return mTest.PixelAt(mParent, mWidth / 2, mHeight / 2); }

  void Close()
  {
    if (mView)
    {
      mView->removed();
      mView->setFrame(nullptr);
      mView->release();
      mView = nullptr;
    }
    if (mParent)
    {
      XDestroyWindow(sDisplay, mParent);
      XSync(sDisplay, False);
      mParent = 0;
    }
  }

  Frame& HostFrame() { return mFrame; }

private:
  Vst3Editor& mTest;
  Instance mInst;
  HostContext mContext;
  Frame mFrame;
  IPlugView* mView = nullptr;
  Window mParent = 0;
  int mWidth = 0, mHeight = 0;
};

// Set for one test: the helpers started meanwhile wait, before they do
// anything, until Release (as one on a cold disk or a busy machine starts
// late). Should a call into the plug-in wait for the helper, the watchdog
// lets it go after a minute, and says so.
class HeldHelperStart
{
public:
  HeldHelperStart()
      : mFile(std::filesystem::temp_directory_path() / "ondrel-helper-held")
  {
    std::ofstream(mFile) << "held\n";
    ::setenv("ODL_HELPER_TEST_HOOKS", "1", 1);
    ::setenv("ODL_HELPER_TEST_HOLD_FILE", mFile.c_str(), 1);
  }
  ~HeldHelperStart()
  {
    Release();
    ::unsetenv("ODL_HELPER_TEST_HOLD_FILE");
    ::unsetenv("ODL_HELPER_TEST_HOOKS");
  }
  HeldHelperStart(const HeldHelperStart&) = delete;
  HeldHelperStart& operator=(const HeldHelperStart&) = delete;

  // True when the watchdog had let the helpers go before.
  bool Release()
  {
    const bool late = mWatchdog.CallOff();
    std::error_code ec;
    std::filesystem::remove(mFile, ec);
    return late;
  }

private:
  std::filesystem::path mFile;
  odl::test::Watchdog mWatchdog{std::chrono::seconds(60), [this]
                                {
                                  std::error_code ec;
                                  std::filesystem::remove(mFile, ec);
                                }};
};

TEST_P(Vst3Editor, AHelperThatStartsLateIsWaitedForAndTheHostNeverWaitsForIt)
{
  {
    // The page's file is written out at the first opening of all (a slow
    // disk's business, not the helper's): done before the held opening.
    Session first(*this, GetParam());
    ASSERT_TRUE(first.Open());
  }
  const auto loads = [] { return Occurrences(LogText(), "OnWebContentLoaded"); };
  const auto probes = [] { return Occurrences(LogText(), "Viewport: {\"iw\":"); };
  const size_t loadsBefore = loads(), probesBefore = probes();
  // Helpers started from here on (the first one may still be ending).
  const auto earlier = HelperChildren();
  const auto started = [&] { return HelpersStartedSince(earlier); };
  HeldHelperStart held;
  Session editor(*this, GetParam());
  ASSERT_TRUE(editor.Open());
  const auto helpers = started();
  ASSERT_EQ(helpers.size(), 1u);
  // The host's loop runs on while the helper is held: the opening and every
  // pass return without it, and nothing of the page can have come.
  for (int pass = 0; pass < 100; ++pass)
  {
    editor.HostFrame().Pump();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(loads(), loadsBefore);
  EXPECT_FALSE(held.Release()) << "a call on the host's UI thread waited for the helper";
  // Let go, the helper shows the page, drawn and with its state.
  EXPECT_TRUE(editor.PumpUntil([&] { return loads() > loadsBefore; }, 60s)) << LogText();
  EXPECT_TRUE(editor.PumpUntil([&] { return editor.Drawn() && probes() > probesBefore; }, 60s)) << LogText();
  EXPECT_EQ(started(), helpers); // the same helper all along
}

TEST_P(Vst3Editor, AHelperKilledFromOutsideIsReplacedAndThePageIsDrawnAgain)
{
  // Helpers let go by earlier tests may still be ending: only ours count.
  const auto earlier = HelperChildren();
  const auto ours = [&]
  {
    std::vector<pid_t> out;
    for (pid_t pid : HelperChildren())
      if (std::find(earlier.begin(), earlier.end(), pid) == earlier.end())
        out.push_back(pid);
    return out;
  };
  Session editor(*this, GetParam());
  ASSERT_TRUE(editor.Open());
  const auto probes = [] { return Occurrences(LogText(), "Viewport: {\"iw\":"); };
  const size_t before = probes();
  ASSERT_TRUE(editor.PumpUntil([&] { return editor.Drawn() && probes() > before; }, 60s)) << LogText();
  const auto first = ours();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(::kill(first[0], SIGKILL), 0);
  // A new helper, the page loaded again with its state, and drawn.
  EXPECT_TRUE(editor.PumpUntil(
      [&]
      {
        const auto now = ours();
        return now.size() == 1 && now[0] != first[0] && probes() > before + 1;
      },
      60s))
      << LogText();
  EXPECT_TRUE(editor.PumpUntil([&] { return editor.Drawn(); }, 30s));
  EXPECT_NE(LogText().find("helper " + std::to_string(first[0]) + " ended; helper"), std::string::npos) << LogText();
  // Nothing of the killed helper's is left.
  const std::set<pid_t> killed(first.begin(), first.end());
  EXPECT_TRUE(WaitUntil([&] { return LeftInGroupsOf(killed).empty(); }, 30s));
}

TEST_P(Vst3Editor, WhenThePagesWebProcessEndsTheSameHelperDrawsThePageAgainWithItsState)
{
  const auto earlier = HelperChildren();
  const auto ours = [&] { return HelpersStartedSince(earlier); };
  const auto loads = [] { return Occurrences(LogText(), "OnWebContentLoaded"); };
  const auto probes = [] { return Occurrences(LogText(), "Viewport: {\"iw\":"); };
  const size_t before = probes();
  Session editor(*this, GetParam());
  ASSERT_TRUE(editor.Open());
  ASSERT_TRUE(editor.PumpUntil([&] { return editor.Drawn() && probes() > before; }, 60s)) << LogText();
  const auto helpers = ours();
  ASSERT_EQ(helpers.size(), 1u);
  // WebKit's process that shows the page is killed (as by the kernel when
  // memory runs out) or crashes, again and again.
  for (int round = 1; round <= 3; ++round)
  {
    SCOPED_TRACE("the web process ended " + std::to_string(round) + " times");
    const size_t loadsBefore = loads(), probesBefore = probes();
    const pid_t web = odl::test::WebProcessInGroup(helpers[0]);
    ASSERT_GT(web, 0);
    ASSERT_EQ(::kill(web, SIGKILL), 0);
    // The page loads again and gets its whole state (the viewport probe, the
    // last step of handing it over, is answered by the new page), drawn by
    // the same helper.
    EXPECT_TRUE(
        editor.PumpUntil([&] { return loads() > loadsBefore && probes() > probesBefore && editor.Drawn(); }, 60s))
        << LogText();
    EXPECT_EQ(ours(), helpers);
  }
  EXPECT_EQ(LogText().find("helper " + std::to_string(helpers[0]) + " ended"), std::string::npos) << LogText();
}

// The parameter is the machine's load here: quiet, or eight busy loops. The
// host's run loop is offered, as every Linux host does.
class Vst3EditorOnAMachine : public Vst3Editor
{
};

TEST_P(Vst3EditorOnAMachine, OpenedAndClosedTwentyTimesEveryHelperEndsByItselfAndLeavesNothing)
{
#if defined(__SANITIZE_ADDRESS__)
  // The same openings and closings as the quiet case, which runs here; what
  // the busy loops change is the timing, measured in the build without
  // sanitizers (here the loops would take the machine's processors from the
  // other tests for a minute).
  if (GetParam())
    GTEST_SKIP() << "the load is measured in the build without sanitizers";
#endif
  std::optional<BusyMachine> busy;
  if (GetParam())
    busy.emplace(8);
  std::set<pid_t> helpers;
  for (int round = 0; round < 20; ++round)
  {
    Session editor(*this, true);
    ASSERT_TRUE(editor.Open());
    // The new one (helpers let go before may still be ending).
    std::vector<pid_t> started;
    for (pid_t pid : HelperChildren())
      if (!helpers.count(pid))
        started.push_back(pid);
    ASSERT_EQ(started.size(), 1u);
    helpers.insert(started[0]);
    // Every tenth time the page loads first; the others close while the
    // helper is still starting.
    if (round % 10 == 9)
    {
      const size_t loads = Occurrences(LogText(), "OnWebContentLoaded");
      EXPECT_TRUE(editor.PumpUntil([&] { return Occurrences(LogText(), "OnWebContentLoaded") > loads; }, 60s));
    }
    else
      editor.PumpUntil([] { return false; }, 100ms);
    editor.Close();
  }
  const auto endedByItself = [&]
  {
    const std::string log = LogText();
    size_t n = 0;
    for (pid_t pid : helpers)
      n += log.find("helper " + std::to_string(pid) + " ended by itself") != std::string::npos ? 1 : 0;
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return endedByItself() == helpers.size(); }, 60s)) << LogText();
  EXPECT_TRUE(WaitUntil([&] { return HelperChildren().empty() && LeftInGroupsOf(helpers).empty(); }, 30s));
  EXPECT_EQ(Occurrences(LogText(), "killed with its process group"), 0u);
}

TEST_P(Vst3Editor, TheEditorKeepsItsSizeAcrossScalesAndInstances)
{
  const auto state =
      std::filesystem::temp_directory_path() / "ondrel-vst3-editor-config" / "Ondrel" / "window-state.json";
  std::filesystem::remove(state);
  {
    Instance inst;
    ASSERT_TRUE(inst.Ok());
    HostContext context;
    ASSERT_TRUE(inst.Start(48000.0, 512, kSample32, &context));
    IPlugView* view = inst.mController->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    const Window parent =
        XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, 1180, 760, 0, 0, kHostBackground);
    XMapWindow(sDisplay, parent);
    XSync(sDisplay, False);
    Frame frame(GetParam());
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    // The user drags the host's window to 1300 x 850.
    XResizeWindow(sDisplay, parent, 1300, 850);
    XSync(sDisplay, False);
    ViewRect dragged(0, 0, 1300, 850);
    EXPECT_EQ(view->onSize(&dragged), kResultOk);
    // The host's display scale becomes 1.5: the view asks for the same
    // logical size at that scale, and the host gives it.
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport_iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    const size_t before = frame.mResizes.size();
    EXPECT_EQ(scaling->setContentScaleFactor(1.5f), kResultTrue);
    scaling->release();
    ASSERT_EQ(frame.mResizes.size(), before + 1);
    EXPECT_EQ(frame.mResizes.back().getWidth(), 1950);
    EXPECT_EQ(frame.mResizes.back().getHeight(), 1275);
    XResizeWindow(sDisplay, parent, 1950, 1275);
    XSync(sDisplay, False);
    ViewRect scaled(0, 0, 1950, 1275);
    EXPECT_EQ(view->onSize(&scaled), kResultOk);
    if (const char* shot = std::getenv("ODL_VST3_SIZE_SCREENSHOT"))
    {
      const auto start = std::chrono::steady_clock::now();
      while (PixelAt(parent, 600, 400) == kHostBackground && std::chrono::steady_clock::now() - start < 15s)
      {
        frame.Pump();
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(1500ms);
      for (int i = 0; i < 20; ++i)
        frame.Pump();
      const std::string cmd = std::string("import -display ") + sServer->Display() + " -window root '" + shot + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // Closing right away writes the size (logical pixels) at once.
    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view->release();
    XDestroyWindow(sDisplay, parent);
    XSync(sDisplay, False);
  }
  std::ifstream in(state);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "{\n  \"editorHeight\": 850,\n  \"editorWidth\": 1300\n}\n");
  // A new instance opens at the size chosen last.
  Instance second;
  ASSERT_TRUE(second.Ok());
  HostContext context;
  ASSERT_TRUE(second.Start(48000.0, 512, kSample32, &context));
  IPlugView* view = second.mController->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 1300);
  EXPECT_EQ(size.getHeight(), 850);
  view->release();
  std::filesystem::remove(state);
}

// The page's file in the settings folder cannot be made this build's page:
// the parameter says how (true: a file where its folder should be; false: a
// read-only older copy, which is refused to root too). The older copy is
// never shown; the helper shows the page from memory, drawn and with its
// state, as it would from its file.
class Vst3EditorPageFile : public Vst3Editor
{
};

TEST_P(Vst3EditorPageFile, ACopyThatCannotBeReplacedIsNeverShownAndThePageComesFromMemory)
{
  const auto web = std::filesystem::temp_directory_path() / "ondrel-vst3-editor-config" / "Ondrel" / "web";
  // The next opening extracts the page again, as it would have anyway.
  struct Cleanup
  {
    std::filesystem::path web;
    ~Cleanup()
    {
      std::error_code ec;
      std::filesystem::remove_all(web, ec);
    }
  } cleanup{web};
  std::filesystem::remove_all(web);
  constexpr unsigned long kOlderPageColour = 0xff0000;
  if (GetParam())
  {
    std::filesystem::create_directories(web.parent_path());
    std::ofstream(web) << "a file where the folder should be";
  }
  else
  {
    std::filesystem::create_directories(web);
    std::ofstream(web / "index.html") << "<!doctype html><html><body style=\"margin:0;background:#ff0000\">"
                                         "an older page</body></html>";
    std::filesystem::permissions(web / "index.html", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
  }
  const auto probes = [] { return Occurrences(LogText(), "Viewport: {\"iw\":"); };
  const auto fromMemory = [] { return Occurrences(LogText(), "cannot be written: showing the page from memory"); };
  const size_t probesBefore = probes(), fromMemoryBefore = fromMemory();
  Session editor(*this, true);
  ASSERT_TRUE(editor.Open());
  EXPECT_TRUE(editor.PumpUntil([&] { return editor.Drawn() && probes() > probesBefore; }, 60s)) << LogText();
  EXPECT_EQ(fromMemory(), fromMemoryBefore + 1) << LogText();
  EXPECT_NE(editor.CentrePixel(), kOlderPageColour);
}

INSTANTIATE_TEST_SUITE_P(Unwritable, Vst3EditorPageFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WebIsAFile" : "ReadOnlyOlderCopy"; });
INSTANTIATE_TEST_SUITE_P(HostRunLoop, Vst3Editor, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OfferedThroughTheFrame" : "NotOffered"; });
INSTANTIATE_TEST_SUITE_P(Load, Vst3EditorOnAMachine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EightBusyLoops" : "Quiet"; });

} // namespace
} // namespace odltest
