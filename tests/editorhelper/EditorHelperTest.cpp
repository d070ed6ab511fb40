// The editor helper program embedded into a plain X11 window, as a host that
// offers nothing but its window would have it: the page is drawn inside the
// window, talks to us, follows a resize, survives nothing it should not, and
// a killed helper leaves this process running and a new open working.

#include <gtest/gtest.h>

#include <chrono>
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

#include "XvfbServer.h"
#include "platform/EditorHelperBackend.h"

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
      *helper, [&] { return PixelAt(400, 300) == 0x2a7fd4; }, 10s))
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
      5s))
      << w << "x" << h;
  EXPECT_TRUE(PumpUntil(
      *helper, [&] { return PixelAt(950, 650) == 0x2a7fd4; }, 5s));
}

TEST_F(EditorHelperTest, AKilledHelperLeavesUsRunningAndANewOpenWorks)
{
  RecordingView view;
  auto first = OpenHelper(view);
  ASSERT_TRUE(first);
  ASSERT_TRUE(PumpUntil(*first, [&] { return view.mLoads == 1; }));
  const pid_t pid = first->HelperPid();
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil(
      *first, [&] { return !first->IsHelperAlive(); }, 5s));
  // Sends to the dead helper go nowhere (and raise no SIGPIPE here).
  first->EvaluateJavaScript("1");
  first->Close();
  EXPECT_FALSE(ProcessExists(pid));

  RecordingView view2;
  auto second = OpenHelper(view2);
  ASSERT_TRUE(second);
  EXPECT_TRUE(PumpUntil(*second, [&] { return view2.mLoads == 1 && !view2.mMessages.empty(); }));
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

  // An HTML text of ours (the error page) may not post to the plug-in.
  helper->LoadHTML("<html><body>error</body></html>");
  std::this_thread::sleep_for(500ms);
  helper->EvaluateJavaScript(
      "window.webkit.messageHandlers.callback.postMessage({msg:'SAMFUI',msgTag:222,ctrlTag:-1,data:''})");
  answered = false;
  helper->EvaluateJavaScript("document.body.textContent",
                             [&](const char* r)
                             {
                               answered = true;
                               where = r ? r : "";
                             });
  ASSERT_TRUE(PumpUntil(*helper, [&] { return answered; }));
  EXPECT_EQ(where, "error");
  helper->Pump();
  EXPECT_EQ(view.mMessages.size(), 1u);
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
      *helper, [&] { return !helper->IsHelperAlive(); }, 5s));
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
      *helper, [&] { return read.has_value(); }, 10s));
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
      *helper, [&] { return read.has_value(); }, 10s));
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
      *helper, [&] { return XCheckTypedWindowEvent(sDisplay, mParent, KeyPress, &press); }, 10s));
  EXPECT_TRUE(press.xkey.send_event);
  EXPECT_EQ(press.xkey.keycode, XKeysymToKeycode(sDisplay, XK_space));
  EXPECT_EQ(press.xkey.state, static_cast<unsigned>(ShiftMask | ControlMask));
  ASSERT_TRUE(PumpUntil(
      *helper, [&] { return XCheckTypedWindowEvent(sDisplay, mParent, KeyRelease, &release); }, 10s));
  EXPECT_EQ(release.xkey.state, static_cast<unsigned>(Mod1Mask));
  helper->Close();
}

} // namespace
