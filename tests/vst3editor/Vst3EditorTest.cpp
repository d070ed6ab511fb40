// A host opens Ondrel's editor view in a plain X11 window under a private
// Xvfb, once with a run loop offered through the view's frame and once
// without: the helper's window appears inside the host's within two seconds
// and the page is drawn there; closing the view leaves no helper behind; and
// this process never maps a GTK or WebKit library.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include "Vst3TestHost.h"
#include "editorhelper/XvfbServer.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

extern std::string gLogFolder;

namespace odltest
{
namespace
{

using namespace std::chrono_literals;

// The host's frame, with or without a run loop that watches descriptors and
// fires timers when pumped.
class Frame : public IPlugFrame, public Linux::IRunLoop
{
public:
  explicit Frame(bool offerRunLoop)
      : mOfferRunLoop(offerRunLoop)
  {
  }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override
  {
    (void)view;
    mResizes.push_back(*newSize);
    return kResultTrue;
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
  {
    handler->addRef();
    mHandlers.emplace_back(handler, fd);
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override
  {
    auto it = std::find_if(mHandlers.begin(), mHandlers.end(), [&](const auto& h) { return h.first == handler; });
    if (it == mHandlers.end())
      return kInvalidArgument;
    it->first->release();
    mHandlers.erase(it);
    return kResultTrue;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
  {
    (void)ms;
    handler->addRef();
    mTimers.push_back(handler);
    return kResultTrue;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override
  {
    auto it = std::find(mTimers.begin(), mTimers.end(), handler);
    if (it == mTimers.end())
      return kInvalidArgument;
    (*it)->release();
    mTimers.erase(it);
    return kResultTrue;
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
    {
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    if (mOfferRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid))
    {
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

  // One pass of the host's loop: ready descriptors, then the timers.
  void Pump()
  {
    auto handlers = mHandlers;
    for (auto& [handler, fd] : handlers)
    {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0)
        handler->onFDIsSet(fd);
    }
    auto timers = mTimers;
    for (auto* t : timers)
      t->onTimer();
  }

  bool mOfferRunLoop;
  std::vector<std::pair<Linux::IEventHandler*, Linux::FileDescriptor>> mHandlers;
  std::vector<Linux::ITimerHandler*> mTimers;
  std::vector<ViewRect> mResizes;
};

std::vector<pid_t> HelperChildren()
{
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc"))
  {
    const std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(ondrel-editor)") == std::string::npos)
      continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid())
      out.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return out;
}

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
  const auto opened = std::chrono::steady_clock::now();
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
            kResultOk);
  EXPECT_EQ(HelperChildren().size(), 1u);

  // The helper's window inside ours within two seconds.
  Window child = 0;
  while (!child && std::chrono::steady_clock::now() - opened < 2s)
  {
    frame.Pump();
    std::this_thread::sleep_for(5ms);
    child = ChildOf(parent);
  }
  EXPECT_NE(child, 0u);
  // And the page drawn over the host's background.
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() - opened < 15s)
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
  while (!probed && std::chrono::steady_clock::now() - opened < 15s)
  {
    frame.Pump();
    std::this_thread::sleep_for(10ms);
    probed = logHas("Viewport: {\"iw\":");
  }
  EXPECT_TRUE(probed);
  EXPECT_TRUE(logHas("OnWebContentLoaded"));
  if (withRunLoop)
  {
    EXPECT_EQ(frame.mHandlers.size(), 1u); // the helper's socket is watched on the host's loop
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

  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(HelperChildren().empty());
  EXPECT_TRUE(frame.mHandlers.empty());
  view->setFrame(nullptr);
  view->release();
  EXPECT_TRUE(frame.mTimers.empty());
  XDestroyWindow(sDisplay, parent);
  XSync(sDisplay, False);
  EXPECT_FALSE(MapsGuiLibraries());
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

INSTANTIATE_TEST_SUITE_P(HostRunLoop, Vst3Editor, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OfferedThroughTheFrame" : "NotOffered"; });

} // namespace
} // namespace odltest
