// The editor helper program embedded into a plain X11 window, as a host that
// offers nothing but its window would have it: the page is drawn inside the
// window, talks to us, follows a resize, survives nothing it should not; a
// killed helper leaves this process running and is replaced; a helper whose
// page's web process ends shows the page again and never crashes; a helper that
// stops reading for a while is waited for and its page catches up; closing
// lets the helper end by itself with its WebKit processes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <sstream>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HelperProcess.h"
#include "XvfbServer.h"
#include "platform/EditorHelperBackend.h"
#include "tests/support/ProcessTable.h"
#include "tests/support/Watchdog.h"

#include <nlohmann/json.hpp>

namespace
{

using namespace std::chrono_literals;

class RecordingView : public iplug::IWebView
{
public:
  void OnMessageFromWebView(const char* json) override { mMessages.emplace_back(json); }
  void OnWebContentLoaded() override { ++mLoads; }
  std::vector<std::string> mMessages;
  int mLoads = 0;
};

// The page posts one message as soon as it runs and paints itself blue.
constexpr char kPage[] = R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#2a7fd4;color:#fff;font:40px sans-serif">
<div id="root">Ondrel helper test</div>
<script>
window.webkit.messageHandlers.callback.postMessage({msg:"SAMFUI",msgTag:222,ctrlTag:-1,data:""});
</script></body></html>)";

// Keeps the newest value of every parameter and control it is given, and the
// order of the messages it gets.
constexpr char kRecordingPage[] = R"(<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0;background:#2a7fd4"><script>
window.__values = {}; window.__order = [];
window.SPVFD = (i, v) => { window.__values['P' + i] = v; };
window.SCVFD = (t, v) => { window.__values['C' + t] = v; };
</script></body></html>)";

class EditorHelperTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    sServer = new odl::test::XvfbServer();
    if (!sServer->Start())
      return;
    ::setenv("DISPLAY", sServer->Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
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
    mDir = std::filesystem::temp_directory_path() / ("odl-helper-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(mDir);
    mPagePath = (mDir / "index.html").string();
    std::ofstream(mPagePath) << kPage;
    mParent = XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, 800, 600, 0, 0, 0x202020);
    XMapWindow(sDisplay, mParent);
    XSync(sDisplay, False);
  }

  void TearDown() override
  {
    if (!sDisplay)
      return;
    XDestroyWindow(sDisplay, mParent);
    XSync(sDisplay, False);
    std::error_code ec;
    std::filesystem::remove_all(mDir, ec);
  }

  std::shared_ptr<iplug::EditorHelperBackend> OpenHelper(RecordingView& view)
  {
    auto backend = std::make_shared<iplug::EditorHelperBackend>(view, ODL_EDITOR_HELPER_PATH);
    if (!backend->Open(reinterpret_cast<void*>(static_cast<uintptr_t>(mParent)), 0, 0, 800, 600, 1.f))
      return nullptr;
    backend->LoadFile(mPagePath);
    return backend;
  }

  template <typename Pred>
  static bool PumpUntil(iplug::EditorHelperBackend& backend, Pred pred, std::chrono::milliseconds limit = 30s)
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
      backend.Pump();
      if (pred())
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  // The one child window of the parent (the helper's), or 0.
  Window ChildOf(Window w, int* width = nullptr, int* height = nullptr)
  {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(sDisplay, w, &root, &parent, &children, &n))
      return 0;
    const Window child = n > 0 ? children[0] : 0;
    if (children)
      XFree(children);
    if (child && (width || height))
    {
      XWindowAttributes a{};
      XGetWindowAttributes(sDisplay, child, &a);
      if (width)
        *width = a.width;
      if (height)
        *height = a.height;
    }
    return child;
  }

  unsigned long PixelAt(int x, int y)
  {
    XImage* img = XGetImage(sDisplay, mParent, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
      return 0;
    const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }

  static odl::test::XvfbServer* sServer;
  static Display* sDisplay;
  std::filesystem::path mDir;
  std::string mPagePath;
  Window mParent = 0;
};

odl::test::XvfbServer* EditorHelperTest::sServer = nullptr;
Display* EditorHelperTest::sDisplay = nullptr;

bool ProcessExists(pid_t pid)
{
  return pid > 0 && ::kill(pid, 0) == 0;
}

// Processes (zombies included) whose process group is `group`.
int ProcessesInGroup(pid_t group)
{
  int n = 0;
  for (const odl::test::ProcessEntry& p : odl::test::ProcessTable())
    n += p.group == group ? 1 : 0;
  return n;
}

// "NAME(index, value)" as the plug-in writes it.
std::string ValueCall(const char* name, int index, double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%s(%d, %.6f)", name, index, value);
  return text;
}

// The page's name for a value: "P3", "C0".
std::string ValueName(char kind, int index)
{
  std::string name(1, kind);
  name += std::to_string(index);
  return name;
}

// The state of a process ('S' sleeping, 'T' stopped, 'Z' a zombie, ...), 0
// when there is none.
char StateOf(pid_t pid)
{
  for (const odl::test::ProcessEntry& p : odl::test::ProcessTable())
    if (p.pid == pid)
      return p.state;
  return 0;
}

// Stops a process and waits until it is stopped.
bool Stop(pid_t pid)
{
  if (::kill(pid, SIGSTOP) != 0)
    return false;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (StateOf(pid) != 'T' && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  return StateOf(pid) == 'T';
}

TEST_F(EditorHelperTest, ThePageIsDrawnInsideTheParentAndTalksBothWays)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1 && !view.mMessages.empty(); }));
  EXPECT_NE(view.mMessages[0].find("\"msgTag\":222"), std::string::npos) << view.mMessages[0];
  EXPECT_NE(ChildOf(mParent), 0u);

  // A script with a result, through the same pipe.
  std::string result;
  bool answered = false;
  helper->EvaluateJavaScript("document.getElementById('root').textContent + ' ' + (40 + 2)",
                             [&](const char* r)
                             {
                               answered = true;
                               result = r ? r : "(null)";
                             });
  ASSERT_TRUE(PumpUntil(*helper, [&] { return answered; }));
  EXPECT_EQ(result, "Ondrel helper test 42");

  // Painted: the page's blue shows in the middle of the host's window.
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return PixelAt(400, 300) == 0x2a7fd4; }, 30s))
      << std::hex << PixelAt(400, 300);
  if (const char* shot = std::getenv("ODL_HELPER_SCREENSHOT"))
  {
    const std::string cmd = std::string("import -display ") + sServer->Display() + " -window root '" + shot + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  helper->Close();
  EXPECT_FALSE(ProcessExists(helper->HelperPid()));
}

TEST_F(EditorHelperTest, TheHelperFollowsTheParentsSize)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  XResizeWindow(sDisplay, mParent, 1000, 700);
  XSync(sDisplay, False);
  int w = 0, h = 0;
  EXPECT_TRUE(PumpUntil(
      *helper,
      [&]
      {
        ChildOf(mParent, &w, &h);
        return w == 1000 && h == 700;
      },
      30s))
      << w << "x" << h;
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return PixelAt(950, 650) == 0x2a7fd4; }, 30s));
}

TEST_F(EditorHelperTest, AKilledHelperIsReplacedAndItsPageLoadsAgain)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1 && view.mMessages.size() == 1; }));
  const pid_t pid = helper->HelperPid();
  // A script waiting for its answer when the helper dies gets none.
  bool answered = false, failed = false;
  helper->EvaluateJavaScript("new Promise(() => {})",
                             [&](const char* r)
                             {
                               answered = true;
                               failed = r == nullptr;
                             });
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // Sends meanwhile go nowhere (and raise no SIGPIPE here).
  helper->EvaluateJavaScript("1");
  EXPECT_TRUE(PumpUntil(*helper,
                        [&] {
                          return helper->HelperPid() > 0 && helper->HelperPid() != pid && view.mLoads == 2 &&
                                 view.mMessages.size() == 2;
                        }));
  EXPECT_TRUE(answered && failed);
  EXPECT_EQ(helper->Replacements(), 1);
  EXPECT_NE(ChildOf(mParent), 0u);
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return PixelAt(400, 300) == 0x2a7fd4; }, 30s));
  // Nothing of the killed helper's is left (it led its process group).
  EXPECT_TRUE(PumpUntil(*helper, [&] { return ::kill(-pid, 0) != 0 && !ProcessExists(pid); }));
  helper->Close();
}

// How a helper that ended did so, for a failure's message.
std::string EndOf(std::optional<int> status)
{
  if (!status)
    return "still running";
  if (WIFSIGNALED(*status))
    return "ended by signal " + std::to_string(WTERMSIG(*status));
  return "ended by itself with code " + std::to_string(WEXITSTATUS(*status));
}

TEST_F(EditorHelperTest, AHelperWhosePageProcessEndsDrawsThePageAgainAndNeverCrashes)
{
  odl::test::HelperProcess helper;
  ASSERT_TRUE(helper.Start(ODL_EDITOR_HELPER_PATH, mParent, 800, 600));
  ASSERT_TRUE(helper.Send("file", 0, mPagePath));
  std::map<uint64_t, nlohmann::json> results;
  std::optional<int> quitCode;
  bool loaded = false, posted = false;
  // One line of the helper's; false when its output has ended.
  const auto readLine = [&](std::chrono::milliseconds limit)
  {
    const auto line = helper.NextLine(limit);
    if (!line)
      return false;
    const auto j = nlohmann::json::parse(*line, nullptr, false);
    if (j.contains("msg"))
      posted = true;
    else if (j.value("ev", "") == "loaded")
      loaded = true;
    else if (j.value("ev", "") == "result")
      results[j["id"].get<uint64_t>()] = j["value"];
    else if (j.value("ev", "") == "quit")
      quitCode = j["code"].get<int>();
    return true;
  };
  // The page has loaded and posted its message (it does so as it starts).
  const auto pageStarted = [&]
  {
    loaded = posted = false;
    while (!(loaded && posted))
      if (!readLine(60s))
        return false;
    return true;
  };
  const auto painted = [&](unsigned long colour)
  {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (PixelAt(400, 300) != colour && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(10ms);
    return PixelAt(400, 300) == colour;
  };
  ASSERT_TRUE(pageStarted());
  ASSERT_TRUE(painted(0x2a7fd4));

  // Its web process ends (killed, or crashed) again and again while the page
  // is shown: the same helper loads the page afresh each time (and says
  // "loaded", which gets the page its whole state from the plug-in).
  constexpr int kRecoveries = 3;
  for (int round = 1; round <= kRecoveries + 1; ++round)
  {
    SCOPED_TRACE("the web process ended " + std::to_string(round) + " times");
    // Painted red first, so that the blue after the load is a new drawing.
    ASSERT_TRUE(helper.Send("eval", 0, "document.body.style.background = '#d42a2a'"));
    ASSERT_TRUE(painted(0xd42a2a));
    // A script still running when the process goes is answered (null).
    const uint64_t pending = static_cast<uint64_t>(100 + round);
    ASSERT_TRUE(helper.Send("eval", pending, "for (;;) {}"));
    const pid_t web = odl::test::WebProcessInGroup(helper.Pid());
    ASSERT_GT(web, 0);
    ASSERT_EQ(::kill(web, SIGKILL), 0);
    if (round > kRecoveries)
      break;
    ASSERT_TRUE(pageStarted()) << "the helper " << EndOf(helper.WaitForExit(30s));
    EXPECT_TRUE(painted(0x2a7fd4)) << std::hex << PixelAt(400, 300);
    EXPECT_TRUE(results.count(pending) && results[pending].is_null());
    EXPECT_TRUE(helper.Running());
  }
  // Once more than that, and it leaves the page to a new helper: it says so
  // and ends by itself (the plug-in replaces a helper that ends so).
  while (readLine(60s))
  {
  }
  const auto status = helper.WaitForExit(30s);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 4) << "the helper " << EndOf(status);
  EXPECT_EQ(quitCode, 4);
}

TEST_F(EditorHelperTest, AHelperThatStopsReadingIsNotKilledAndItsPageCatchesUp)
{
  std::ofstream(mPagePath) << kRecordingPage;
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  const pid_t pid = helper->HelperPid();

  // It stops reading for five seconds (a busy machine, a stalled main loop)
  // while the idle tick goes on: values, meters, messages in order, and one
  // message too big for the socket's buffer. Every tick returns while it is
  // stopped: one that waited for it would wait until the watchdog lets the
  // helper go on, after a minute.
  ASSERT_TRUE(Stop(pid));
  odl::test::Watchdog goOn(60s, [pid] { ::kill(pid, SIGCONT); });
  const std::string big(2u << 20, 'x');
  helper->EvaluateJavaScript("window.__big = '" + big + "'.length");
  std::map<std::string, double> last;
  int ordered = 0;
  const auto stopped = std::chrono::steady_clock::now();
  for (int tick = 0; std::chrono::steady_clock::now() - stopped < 5s; ++tick)
  {
    for (int i = 0; i < 10; ++i)
    {
      const double v = ((tick * 7 + i * 13) % 1000) / 1000.0;
      helper->EvaluateLatestJavaScript((1ull << 32) | static_cast<uint32_t>(i), ValueCall("SPVFD", i, v));
      last[ValueName('P', i)] = v;
    }
    for (int t = 0; t < 6; ++t)
    {
      const double v = -60.0 + (tick % 60);
      helper->EvaluateLatestJavaScript((2ull << 32) | static_cast<uint32_t>(t), ValueCall("SCVFD", t, v));
      last[ValueName('C', t)] = v;
    }
    if (tick % 5 == 0)
      helper->EvaluateJavaScript("window.__order.push(" + std::to_string(++ordered) + ")");
    helper->Pump();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(goOn.CallOff()) << "a tick waited for the stopped helper";
  ASSERT_EQ(::kill(pid, SIGCONT), 0);

  // The same helper, and the page ends with the newest of every value and
  // every message in order.
  nlohmann::json state;
  const auto caughtUp = [&]
  {
    bool answered = false;
    std::string text;
    helper->EvaluateJavaScript("JSON.stringify({values: window.__values, order: window.__order, big: window.__big})",
                               [&](const char* r)
                               {
                                 answered = true;
                                 text = r ? r : "";
                               });
    if (!PumpUntil(
            *helper, [&] { return answered; }, 30s))
      return false;
    state = nlohmann::json::parse(text, nullptr, false);
    if (!state.is_object() || state["order"].size() != static_cast<size_t>(ordered))
      return false;
    for (const auto& [key, value] : last)
      if (!state["values"].contains(key) || std::abs(state["values"][key].get<double>() - value) > 1e-6)
        return false;
    return true;
  };
  EXPECT_TRUE(PumpUntil(*helper, caughtUp, 30s)) << state.dump();
  EXPECT_EQ(helper->HelperPid(), pid);
  EXPECT_TRUE(helper->IsHelperAlive());
  EXPECT_EQ(helper->Replacements(), 0);
  ASSERT_TRUE(state.is_object());
  EXPECT_EQ(state["big"], big.size());
  std::vector<int> expected(static_cast<size_t>(ordered));
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(state["order"].get<std::vector<int>>(), expected);
  helper->Close();
}

TEST_F(EditorHelperTest, ClosingLetsTheHelperEndByItselfWithItsWebKitProcesses)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  const pid_t pid = helper->HelperPid();
  // Its page's processes run in its process group.
  EXPECT_GE(ProcessesInGroup(pid), 2);
  // Close returns at once, even while the helper cannot answer: stopped, it
  // could never end while Close waited for it (the watchdog lets it go on
  // after a minute, should Close wait). Close leaves it as it was.
  ASSERT_TRUE(Stop(pid));
  {
    odl::test::Watchdog goOn(60s, [pid] { ::kill(pid, SIGCONT); });
    helper->Close();
    EXPECT_FALSE(goOn.CallOff()) << "Close waited for the helper";
  }
  EXPECT_EQ(StateOf(pid), 'T');
  ASSERT_EQ(::kill(pid, SIGCONT), 0);
  // Let go on, the helper ends by itself, and its group with it.
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return ProcessesInGroup(pid) == 0; }, 30s));
}

TEST_F(EditorHelperTest, NavigationStaysOnThePageAndOtherContentGetsNoBridge)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1 && view.mMessages.size() == 1; }));

  helper->EvaluateJavaScript("location.href = 'file:///etc/hostname'; window.open('file:///etc/hostname')");
  std::this_thread::sleep_for(300ms);
  std::string where;
  bool answered = false;
  helper->EvaluateJavaScript("location.href",
                             [&](const char* r)
                             {
                               answered = true;
                               where = r ? r : "";
                             });
  ASSERT_TRUE(PumpUntil(*helper, [&] { return answered; }));
  EXPECT_EQ(where.rfind("file://" + mPagePath, 0), 0u) << where;

  // An HTML text of ours (the error page) runs scripts once it has loaded,
  // but may not post to the plug-in.
  helper->LoadHTML("<html><body>error</body></html>");
  const auto bodyText = [&]
  {
    answered = false;
    helper->EvaluateJavaScript("document.body.textContent",
                               [&](const char* r)
                               {
                                 answered = true;
                                 where = r ? r : "";
                               });
    return PumpUntil(*helper, [&] { return answered; }) && where == "error";
  };
  ASSERT_TRUE(PumpUntil(*helper, bodyText));
  helper->EvaluateJavaScript(
      "window.webkit.messageHandlers.callback.postMessage({msg:'SAMFUI',msgTag:222,ctrlTag:-1,data:''})");
  ASSERT_TRUE(bodyText());
  helper->Pump();
  EXPECT_EQ(view.mMessages.size(), 1u);
}

// The page shown from its text (its file could not be made) is the page in
// every respect: it talks both ways, is drawn, and navigation stays on it.
TEST_F(EditorHelperTest, ThePageFromItsTextTalksBothWaysAndNavigationStaysOnIt)
{
  RecordingView view;
  auto helper = std::make_shared<iplug::EditorHelperBackend>(view, ODL_EDITOR_HELPER_PATH);
  ASSERT_TRUE(helper->Open(reinterpret_cast<void*>(static_cast<uintptr_t>(mParent)), 0, 0, 800, 600, 1.f));
  helper->LoadPageText(kPage);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1 && view.mMessages.size() == 1; }));
  EXPECT_NE(view.mMessages[0].find("\"msgTag\":222"), std::string::npos) << view.mMessages[0];
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return PixelAt(400, 300) == 0x2a7fd4; }, 30s))
      << std::hex << PixelAt(400, 300);

  helper->EvaluateJavaScript("location.href = 'file:///etc/hostname'; window.open('file:///etc/hostname')");
  std::this_thread::sleep_for(300ms);
  std::string where;
  bool answered = false;
  helper->EvaluateJavaScript("location.href + ' ' + document.getElementById('root').textContent",
                             [&](const char* r)
                             {
                               answered = true;
                               where = r ? r : "";
                             });
  ASSERT_TRUE(PumpUntil(*helper, [&] { return answered; }));
  EXPECT_EQ(where, "ondrel-page://editor/index.html Ondrel helper test");
  // Still the page: it posts, and its messages count.
  helper->EvaluateJavaScript(
      "window.webkit.messageHandlers.callback.postMessage({msg:'SAMFUI',msgTag:210,ctrlTag:-1,data:''})");
  EXPECT_TRUE(PumpUntil(*helper, [&] { return view.mMessages.size() == 2; }));
  EXPECT_EQ(view.mLoads, 1);
  helper->Close();
}

TEST_F(EditorHelperTest, TheHelperEndsWhenTheParentWindowGoes)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  XDestroyWindow(sDisplay, mParent);
  XSync(sDisplay, False);
  mParent = XCreateSimpleWindow(sDisplay, DefaultRootWindow(sDisplay), 0, 0, 10, 10, 0, 0, 0);
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return !helper->IsHelperAlive(); }, 30s));
}

TEST_F(EditorHelperTest, JapaneseTextMakesTheRoundTripThroughTheDesktopClipboard)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  const std::string text = "シンセ音色 {\"vcf.cutoff\":0.5}\n二行目";
  ASSERT_TRUE(helper->SetClipboardText(text));
  std::optional<std::string> read;
  helper->RequestClipboardText([&](const std::string& t) { read = t; });
  ASSERT_TRUE(PumpUntil(
      *helper, [&] { return read.has_value(); }, 30s));
  EXPECT_EQ(*read, text);
  // Another X client sees it too: it is the desktop's clipboard.
  const Atom clipboard = XInternAtom(sDisplay, "CLIPBOARD", False);
  EXPECT_NE(XGetSelectionOwner(sDisplay, clipboard), static_cast<Window>(None));
  helper->Close();
}

TEST_F(EditorHelperTest, AnEmptyClipboardAnswersAnEmptyText)
{
  RecordingView view;
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  XSetSelectionOwner(sDisplay, XInternAtom(sDisplay, "CLIPBOARD", False), None, CurrentTime);
  XSync(sDisplay, False);
  std::optional<std::string> read;
  helper->RequestClipboardText([&](const std::string& t) { read = t; });
  ASSERT_TRUE(PumpUntil(
      *helper, [&] { return read.has_value(); }, 30s));
  EXPECT_EQ(*read, "");
  helper->Close();
}

TEST_F(EditorHelperTest, AForwardedKeyArrivesAtTheHostWindowWithTheModifiers)
{
  RecordingView view;
  XSelectInput(sDisplay, mParent, KeyPressMask | KeyReleaseMask);
  XSync(sDisplay, False);
  auto helper = OpenHelper(view);
  ASSERT_TRUE(helper);
  ASSERT_TRUE(PumpUntil(*helper, [&] { return view.mLoads == 1; }));
  iplug::HostKeyEvent space;
  space.vk = 32;
  space.modifiers = iplug::HostKeyEvent::kShift | iplug::HostKeyEvent::kCtrl;
  ASSERT_TRUE(helper->SendHostKey(space));
  space.down = false;
  space.modifiers = iplug::HostKeyEvent::kAlt;
  ASSERT_TRUE(helper->SendHostKey(space));
  XEvent press{}, release{};
  ASSERT_TRUE(PumpUntil(
      *helper, [&] { return XCheckTypedWindowEvent(sDisplay, mParent, KeyPress, &press); }, 30s));
  EXPECT_TRUE(press.xkey.send_event);
  EXPECT_EQ(press.xkey.keycode, XKeysymToKeycode(sDisplay, XK_space));
  EXPECT_EQ(press.xkey.state, static_cast<unsigned>(ShiftMask | ControlMask));
  ASSERT_TRUE(PumpUntil(
      *helper, [&] { return XCheckTypedWindowEvent(sDisplay, mParent, KeyRelease, &release); }, 30s));
  EXPECT_EQ(release.xkey.state, static_cast<unsigned>(Mod1Mask));
  helper->Close();
}

} // namespace
