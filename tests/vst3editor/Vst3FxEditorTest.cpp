// The effect edition's editor view in a plain X11 window under a private
// Xvfb: it opens at 900 x 200 with the helper program of its own bundle, the
// page is drawn there, and closing the view leaves no helper behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "Vst3TestHost.h"
#include "editorhelper/XvfbServer.h"
#include "tests/support/ProcessTable.h"

extern std::string gLogFolder;

namespace odltest
{
namespace
{

using namespace std::chrono_literals;

int HelperChildCount()
{
  int n = 0;
  for (const odl::test::ProcessEntry& p : odl::test::ProcessTable())
    n += p.name == "ondrel-editor" && p.parent == ::getpid() ? 1 : 0;
  return n;
}

constexpr unsigned long kHostBackground = 0x654321;

TEST(Vst3FxEditor, OpensAt900x200WithItsBundlesHelperAndDrawsThePage)
{
  odl::test::XvfbServer server;
  if (!server.Start())
    GTEST_SKIP() << "Xvfb is not available";
  ::setenv("DISPLAY", server.Display().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  static std::string config = std::filesystem::temp_directory_path() / "ondrel-vst3-fx-editor-config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Display* display = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(display, nullptr);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(ODL_VST3FX_BUNDLE_DIR) / "Contents" / "x86_64-linux" /
                                      "ondrel-editor"));

  {
    Instance fx(Bundle::Effect);
    ASSERT_TRUE(fx.Ok());
    ASSERT_TRUE(fx.Start(48000.0, 512, kSample32));
    IPlugView* view = fx.mController->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 900);
    EXPECT_EQ(size.getHeight(), 200);

    const Window parent =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 900, 200, 0, 0, kHostBackground);
    XMapWindow(display, parent);
    XSync(display, False);
    PlugFrame frame; // without a run loop: the plug-in ticks on its own thread
    view->setFrame(&frame);
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    EXPECT_EQ(HelperChildCount(), 1);

    bool drawn = false;
    while (!drawn && std::chrono::steady_clock::now() - opened < 60s)
    {
      std::this_thread::sleep_for(20ms);
      XImage* img = XGetImage(display, parent, 450, 100, 1, 1, AllPlanes, ZPixmap);
      if (img)
      {
        drawn = (XGetPixel(img, 0, 0) & 0xFFFFFF) != kHostBackground;
        XDestroyImage(img);
      }
    }
    EXPECT_TRUE(drawn);
    // The page loaded and asked for its state (the plug-in ticks on its own
    // thread here).
    const auto logHas = [](const std::string& text)
    {
      std::ifstream in(gLogFolder + "/ondrel.log");
      std::stringstream all;
      all << in.rdbuf();
      return all.str().find(text) != std::string::npos;
    };
    bool loaded = false;
    while (!loaded && std::chrono::steady_clock::now() - opened < 60s)
    {
      std::this_thread::sleep_for(20ms);
      loaded = logHas("OnWebContentLoaded");
    }
    EXPECT_TRUE(loaded);
    if (const char* shot = std::getenv("ODL_VST3_FX_EDITOR_SCREENSHOT"))
    {
      std::this_thread::sleep_for(2000ms);
      const std::string cmd = std::string("import -display ") + server.Display() + " -window root '" + shot + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }

    EXPECT_EQ(view->removed(), kResultOk);
    // The helper is asked to end and given time to close WebKit by itself.
    const auto closed = std::chrono::steady_clock::now();
    while (HelperChildCount() != 0 && std::chrono::steady_clock::now() - closed < 60s)
      std::this_thread::sleep_for(20ms);
    EXPECT_EQ(HelperChildCount(), 0);
    view->setFrame(nullptr);
    view->release();
    XDestroyWindow(display, parent);
    XSync(display, False);
  }
  XCloseDisplay(display);
}

} // namespace
} // namespace odltest
