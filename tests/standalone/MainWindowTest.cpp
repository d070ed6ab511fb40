// The standalone program's main window: the content size it can show (the
// rule), and in this process, under a private Xvfb of 1920 x 1200, a content
// size beyond the screen (the largest a page may ask for reaches the window
// as 100,000 x 100,000) fitted to the screen and shown, where GDK alone would
// refuse to make the window.

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "editorhelper/XvfbServer.h"
#include "standalone/MainWindow.h"

using odl::app::MainWindow;

// GTK and the libraries under it (GDK, cairo, fontconfig, the accessibility
// bridge's D-Bus connection, GLib's threads) keep per-display and cached state
// for the life of the process: that is no leak of ours.
extern "C" const char* __lsan_default_suppressions()
{
  return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libcairo.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n"
         "leak:libatk-bridge-2.0.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\nleak:libglib-2.0.so\n";
}

namespace
{
// A content size (logical pixels) the window is to take, against the editor's
// minimum 910 x 650, a screen and a menu bar 25 high: the window never gets
// more than the screen shows or a native window can be, nor less than the
// minimum.
struct ContentFitCase
{
  const char* name;
  int width, height;
  int screenWidth, screenHeight; // 0 x 0: not known
  int fittedWidth, fittedHeight;
};

class ContentFitTable : public testing::TestWithParam<ContentFitCase>
{
};

TEST_P(ContentFitTable, FitsTheScreenAndANativeWindowButKeepsTheMinimum)
{
  const ContentFitCase& c = GetParam();
  int w = c.width, h = c.height;
  const bool changed = MainWindow::FitContentSize(w, h, 910, 650, c.screenWidth, c.screenHeight, 25);
  EXPECT_EQ(w, c.fittedWidth);
  EXPECT_EQ(h, c.fittedHeight);
  EXPECT_EQ(changed, c.width != c.fittedWidth || c.height != c.fittedHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContentFitTable,
                         testing::Values(ContentFitCase{"largest", 100000, 100000, 1920, 1200, 1920, 1175},
                                         ContentFitCase{"oneBeyondANativeWindow", 32768, 800, 1920, 1200, 1920, 800},
                                         ContentFitCase{"fits", 1300, 820, 1920, 1200, 1300, 820},
                                         ContentFitCase{"screenBelowTheMinimum", 1180, 760, 1024, 600, 1024, 650},
                                         ContentFitCase{"screenNotKnown", 100000, 100000, 0, 0, 32767, 32742},
                                         ContentFitCase{"monitorsWiderThanANativeWindow", 40000, 800, 38400, 2160,
                                                        32767, 800}),
                         [](const testing::TestParamInfo<ContentFitCase>& i) { return std::string(i.param.name); });

class MainWindowOnScreen : public testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    sServer = new odl::test::XvfbServer();
    if (!sServer->Start(1920, 1200))
      return;
    ::setenv("DISPLAY", sServer->Display().c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    sReady = gtk_init_check(nullptr, nullptr);
  }
  static void TearDownTestSuite()
  {
    // The connection goes before the server does (GDK ends a process whose
    // display vanishes under it).
    if (sReady)
      gdk_display_close(gdk_display_get_default());
    sReady = false;
    delete sServer;
    sServer = nullptr;
  }
  void SetUp() override
  {
    if (!sReady)
      GTEST_SKIP() << "Xvfb is not available";
  }

  // Runs GTK's loop until pred holds (false after the limit).
  template <typename Pred> static bool PumpUntil(Pred pred, std::chrono::seconds limit = std::chrono::seconds(30))
  {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
      while (gtk_events_pending())
        gtk_main_iteration();
      if (pred())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  static odl::test::XvfbServer* sServer;
  static bool sReady;
};

odl::test::XvfbServer* MainWindowOnScreen::sServer = nullptr;
bool MainWindowOnScreen::sReady = false;

TEST_F(MainWindowOnScreen, ASizeBeyondTheScreenIsFittedToItAndTheWindowShowsIt)
{
  MainWindow::Options options;
  options.sizeLimits = [](int& minW, int& minH, int& maxW, int& maxH)
  {
    minW = 910;
    minH = 650;
    maxW = maxH = 100000;
  };
  std::vector<std::pair<int, int>> reports; // the content's size as the window reports it
  options.contentResized = [&](int w, int h, int scale)
  {
    (void)scale;
    reports.emplace_back(w, h);
  };
  MainWindow window(options, 1180, 760);
  ASSERT_TRUE(window.Create());
  ASSERT_TRUE(PumpUntil([&] { return !reports.empty(); }));
  EXPECT_EQ(reports.back(), std::make_pair(1180, 760));

  window.SetContentSize(100000, 100000);
  EXPECT_TRUE(PumpUntil([&] { return reports.back().first != 1180; }));
  EXPECT_EQ(reports.back().first, 1920);
  EXPECT_LE(reports.back().second, 1200);
  EXPECT_GT(reports.back().second, 1100); // the screen less the menu bar
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window.Window()));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(gdk_window_is_viewable(shown));
  EXPECT_EQ(gdk_window_get_width(shown), 1920);
}
} // namespace
