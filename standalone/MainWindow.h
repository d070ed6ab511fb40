#pragma once
// MainWindow: the standalone program's one window. A GTK 3 top-level window
// with a File menu (Preferences... Ctrl+, and Quit) over the editor page.
// It drives the plug-in's 20 ms idle tick on the GTK main thread (the page's
// web view lives there), answers a second start's raise request, ends cleanly
// on SIGINT and SIGTERM, and for a screenshot run captures its content half
// a second after the page has drawn itself, then closes. The picture is the
// one the web view renders for it when it can give one, written once two in
// a row are the same (the page has settled); the window's own pixels may
// still show an older frame of a composited view.
//
// Sizes: GTK measures the window in logical pixels and scales them by the
// display's scale factor itself; the editor's size rules speak of physical
// pixels (logical x scale), so the content size is reported and set in
// those. The content may not be made smaller than the editor's minimum
// (asked at every tick, as the expanded tone panels raise it). Nor is it made
// larger than the screen can show, or than a native window can be (the
// editor's sizes go up to 100,000, a stored one or a page's request): such a
// size is fitted to the screen, so the window and the page always appear.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "core/OndrelConfig.h"
#include "platform/IPlugTimer.h"

namespace odl::app
{

class AppHost;
class SingleInstance;

class MainWindow
{
public:
  struct Options
  {
    std::string title = "Ondrel";
    std::string screenshotPath;
    Edition edition = Edition::Instrument;
    iplug::ManualTimer* idleTimer = nullptr;
    SingleInstance* instance = nullptr;
    // Where the editor opens its web view (the content box); returns false
    // when it could not.
    std::function<bool(GtkWidget* content)> openEditor;
    std::function<void()> closeEditor;
    // True once the page shows the instrument: loaded and its initial state run.
    std::function<bool()> pageLoaded;
    // For a screenshot: asks the view for a picture of the page as it draws
    // it now; `done` runs later on the GTK thread with an image surface
    // (which it does not keep), or with null when none could be made.
    std::function<void(std::function<void(cairo_surface_t*)> done)> snapshotContent;
    std::function<void()> showPreferences;
    // The content area's size in physical pixels and the display scale,
    // after every change while the window is shown.
    std::function<void(int width, int height, int scale)> contentResized;
    // The editor's smallest and largest size in logical pixels.
    std::function<void(int& minWidth, int& minHeight, int& maxWidth, int& maxHeight)> sizeLimits;
    // The window opens with this content size (logical pixels) in place of
    // the one it was made with, which the screen cannot show.
    std::function<void(int width, int height)> openedFitted;
  };

  // The largest window GDK makes natively (X11 measures in 16 bits, GDK
  // refuses more than this).
  static constexpr int kMaxNativeSize = 32767;

  // A content size (logical pixels) as the window can show it: at most the
  // screen (the work area of all monitors; 0 x 0 when unknown) less the menu
  // bar, and at most a native window less the menu bar, but never below the
  // editor's minimum. True when it changed.
  static bool FitContentSize(int& width, int& height, int minWidth, int minHeight, int screenWidth, int screenHeight,
                             int menuHeight);

  MainWindow(Options options, int width, int height);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Builds and shows the window.
  bool Create();
  // Runs until the window closes; the program's exit code.
  int Run();
  void Quit(int code = 0);
  // The content area's size in physical pixels.
  void SetContentSize(int width, int height);
  void Present();
  GtkWindow* Window() const { return GTK_WINDOW(mWindow); }
  void SetTitle(const std::string& title);
  // Captures the content area into a PNG file. Unless `evenIfBlank`, a
  // picture of one colour only (the view has not painted the page yet) is
  // not written: `blank` is set and false returned.
  bool Capture(const std::string& path, bool evenIfBlank, bool& blank, std::string& error);

private:
  static gboolean OnTick(gpointer self);
  static gboolean OnScreenshotPoll(gpointer self);
  // Ends the screenshot run with the outcome of writing the picture.
  void FinishScreenshot(bool written, const std::string& error);
  static gboolean OnDelete(GtkWidget* w, GdkEvent* e, gpointer self);
  static gboolean OnSignal(gpointer self);
  static gboolean OnRaiseRequest(gint fd, GIOCondition condition, gpointer self);
  static void OnContentAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static void OnScaleChanged(GObject* object, GParamSpec* spec, gpointer self);
  void ReportContentSize();
  void ApplySizeLimits();
  int MenuHeight() const;
  // FitContentSize with this window's screen, menu bar and limits.
  bool FitToScreen(int& width, int& height) const;

  Options mOptions;
  int mWidth, mHeight; // logical
  int mReportedWidth = 0, mReportedHeight = 0, mReportedScale = 0;
  int mLimits[4] = {0, 0, 0, 0};
  GtkWidget* mWindow = nullptr;
  GtkWidget* mMenuBar = nullptr;
  GtkWidget* mContent = nullptr;
  guint mTickSource = 0, mShotSource = 0, mSigInt = 0, mSigTerm = 0, mRaiseSource = 0;
  gint64 mShownAt = 0, mLoadedAt = 0;
  bool mEditorOpen = false;
  // A picture asked of the view and not yet given; its answer counts only
  // while this window lives (the flag goes false with it).
  bool mSnapshotPending = false;
  // The view's last picture (RGBA rows), kept until the next one matches
  // it, and how many pictures have been taken.
  std::vector<unsigned char> mPicture;
  int mPictureWidth = 0, mPictureHeight = 0, mPictures = 0;
  // When the view first gave no picture where one was asked (0: it has not
  // failed since its last picture), and when it is next asked.
  gint64 mNoPictureSince = 0, mAskAgainAt = 0;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  bool mQuitting = false;
  int mExitCode = 0;
};

} // namespace odl::app
