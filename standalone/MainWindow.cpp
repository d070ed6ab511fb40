/*
 * Builds and runs a GTK top-level window: a File menu sits above a content box that the editor
 * opens into. The window's size is kept within the screen and the editor's limits, and the
 * content's device-pixel size and scale go back through the options' callbacks. A 20 ms tick
 * drives the idle timer, the first size report and the size limits, while SIGINT, SIGTERM and a
 * single-instance descriptor quit or raise the window. With a screenshot path set, a 50 ms poll
 * waits for the page to load and settle, writes a PNG from the view's picture or the window's
 * pixels, and quits with 0 or 1.
 */
#include "standalone/MainWindow.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <glib-unix.h>

#include "core/Logger.h"
#include "platform/CallbackGuard.h"
#include "standalone/PngFile.h"
#include "standalone/SingleInstance.h"

namespace odl::app
{

namespace
{
// Once the page reports loaded, the poll waits this half second before a picture is taken.
constexpr gint64 kShotDelayUs = 500 * 1000;
// A page that never draws itself is shot anyway, after a wait long enough
// for a page that a busy machine draws slowly.
constexpr gint64 kShotGiveUpUs = 120 * 1000 * 1000;
// A view that gives no picture (WebKit fails one now and then on a loaded
// machine) is asked again for this long before the window's pixels, which
// may show an older frame, are taken instead.
constexpr gint64 kShotNoPictureUs = 20 * 1000 * 1000;
// After the view gives no picture, it is asked again only this long afterwards rather than at the
// next 50 ms poll.
constexpr gint64 kShotAskAgainUs = 250 * 1000;
} // namespace

// Create does all the GTK work; the constructor only keeps the options and the wanted content
// size.
MainWindow::MainWindow(Options options, int width, int height)
    : mOptions(std::move(options))
    , mWidth(width)
    , mHeight(height)
{
}

// The alive flag is cleared first, so that a snapshot reply arriving later returns without
// touching this object. Every GLib source still registered is removed so that none fires into
// freed memory, and the editor is closed before the window it lives in is destroyed.
MainWindow::~MainWindow()
{
  *mAlive = false;
  for (guint id : {mTickSource, mShotSource, mSigInt, mSigTerm, mRaiseSource})
    if (id)
      g_source_remove(id);
  if (mEditorOpen && mOptions.closeEditor)
    mOptions.closeEditor();
  if (mWindow)
    gtk_widget_destroy(mWindow);
}

// Always returns true: an editor that fails to open is only logged. Closing the window goes
// through OnDelete and therefore through Quit.
bool MainWindow::Create()
{
  mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(mWindow), mOptions.title.c_str());
  g_signal_connect(mWindow, "delete-event", G_CALLBACK(OnDelete), this);

  // The accelerator group is what makes Ctrl+comma open the preferences.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(mWindow), accel);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(mWindow), box);

  mMenuBar = gtk_menu_bar_new();
  GtkWidget* fileItem = gtk_menu_item_new_with_mnemonic("_File");
  GtkWidget* fileMenu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(fileMenu), accel);
  GtkWidget* prefs = gtk_menu_item_new_with_mnemonic("_Preferences...");
  gtk_widget_add_accelerator(prefs, "activate", accel, GDK_KEY_comma, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
  GtkWidget* quit = gtk_menu_item_new_with_mnemonic("_Quit");
  gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), prefs);
  gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), quit);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), fileMenu);
  gtk_menu_shell_append(GTK_MENU_SHELL(mMenuBar), fileItem);
  // Menu items: the body of each runs guarded, like every callback here.
  g_signal_connect_swapped(prefs, "activate",
                           G_CALLBACK(+[](MainWindow* self)
                                      {
                                        const auto body = [self]
                                        {
                                          if (self->mOptions.showPreferences)
                                            self->mOptions.showPreferences();
                                        };
                                        iplug::CallbackGuard::Run("MainWindow[Preferences]", body);
                                      }),
                           this);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(+[](MainWindow* self) {
                             iplug::CallbackGuard::Run("MainWindow[Quit]", [self] { self->Quit(0); });
                           }),
                           this);
  gtk_box_pack_start(GTK_BOX(box), mMenuBar, FALSE, FALSE, 0);

  mContent = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), mContent, TRUE, TRUE, 0);
  gtk_widget_show_all(box);

  // The content area is the editor's size, as far as the screen can show it;
  // the menu bar comes on top.
  const int wantedWidth = mWidth, wantedHeight = mHeight;
  // FitToScreen may change mWidth and mHeight; openedFitted is told only when they actually
  // changed.
  if (FitToScreen(mWidth, mHeight))
  {
    Logger::Instance().Log("MainWindow: the editor's size %dx%d does not fit the screen: opening at %dx%d", wantedWidth,
                           wantedHeight, mWidth, mHeight);
    if (mOptions.openedFitted)
      mOptions.openedFitted(mWidth, mHeight);
  }
  // The menu bar's height is added, so the content area itself gets mWidth by mHeight.
  gtk_window_set_default_size(GTK_WINDOW(mWindow), mWidth, mHeight + MenuHeight());
  ApplySizeLimits();
  gtk_window_set_position(GTK_WINDOW(mWindow), GTK_WIN_POS_CENTER);
  // A new allocation and a new scale factor both lead to ReportContentSize, which sends only real
  // changes.
  g_signal_connect(mContent, "size-allocate", G_CALLBACK(OnContentAllocate), this);
  g_signal_connect(mWindow, "notify::scale-factor", G_CALLBACK(OnScaleChanged), this);

  // mEditorOpen also decides whether the destructor calls closeEditor.
  if (mOptions.openEditor)
    mEditorOpen = mOptions.openEditor(mContent);
  if (!mEditorOpen)
    Logger::Instance().Log("MainWindow: the editor did not open");

  gtk_widget_show(mWindow);
  // mShownAt starts the screenshot's give-up clock.
  mShownAt = g_get_monotonic_time();
  mTickSource = g_timeout_add(20, OnTick, this);
  mSigInt = g_unix_signal_add(SIGINT, OnSignal, this);
  mSigTerm = g_unix_signal_add(SIGTERM, OnSignal, this);
  // The raise source exists only when the single-instance object has a descriptor of 0 or more.
  if (mOptions.instance && mOptions.instance->ListenDescriptor() >= 0)
    mRaiseSource = g_unix_fd_add(mOptions.instance->ListenDescriptor(), G_IO_IN, OnRaiseRequest, this);
  if (!mOptions.screenshotPath.empty())
    mShotSource = g_timeout_add(50, OnScreenshotPoll, this);
  return true;
}

int MainWindow::Run()
{
  // A Quit that came before Run has set mQuitting, so the loop is skipped and its exit code is
  // returned.
  if (!mQuitting)
    gtk_main();
  return mExitCode;
}

// Only the first call counts: its code is kept, and later calls from signals, the menu or the
// screenshot change nothing.
void MainWindow::Quit(int code)
{
  if (mQuitting)
    return;
  mQuitting = true;
  mExitCode = code;
  gtk_main_quit();
  // An open dialog runs a loop of its own, which would hold the program
  // (a signal or a second Quit would never end it): each is cancelled.
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
      gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
  g_list_free(windows);
}

void MainWindow::SetTitle(const std::string& title)
{
  if (mWindow)
    gtk_window_set_title(GTK_WINDOW(mWindow), title.c_str());
}

void MainWindow::SetContentSize(int width, int height)
{
  // width and height come in device pixels and are divided by the scale factor to get GTK's
  // logical size, so 1600x1200 at scale 2 gives 800x600. Before Create the scale is taken as 1 and
  // the size is only stored.
  const int scale = mWindow ? std::max(1, gtk_widget_get_scale_factor(mWindow)) : 1;
  mWidth = width / scale;
  mHeight = height / scale;
  if (!mWindow)
    return;
  const int wantedWidth = mWidth, wantedHeight = mHeight;
  if (FitToScreen(mWidth, mHeight))
    Logger::Instance().Log("MainWindow: the editor's size %dx%d does not fit the screen: resizing to %dx%d",
                           wantedWidth, wantedHeight, mWidth, mHeight);
  // The menu bar's current allocation is used here, not its preferred size, so the resize matches
  // the menu as it is laid out.
  GtkAllocation menu{};
  gtk_widget_get_allocation(mMenuBar, &menu);
  gtk_window_resize(GTK_WINDOW(mWindow), mWidth, mHeight + menu.height);
}

// Each side is clamped with max(minimum, min(size, limit)), so the minimum wins when it is above
// the limit. The height limit has the menu's height taken off. Without a known screen (a side of 0
// or less), only kMaxNativeSize bounds them. For example, 3000x2000 on a 1920x1080 screen with a
// 30-pixel menu, zero minimums and kMaxNativeSize above both gives 1920x1050 and returns true.
bool MainWindow::FitContentSize(int& width, int& height, int minWidth, int minHeight, int screenWidth, int screenHeight,
                                int menuHeight)
{
  const auto fit = [](int size, int minimum, int limit) { return std::max(minimum, std::min(size, limit)); };
  int maxWidth = kMaxNativeSize, maxHeight = kMaxNativeSize - menuHeight;
  if (screenWidth > 0 && screenHeight > 0)
  {
    maxWidth = std::min(maxWidth, screenWidth);
    maxHeight = std::min(maxHeight, screenHeight - menuHeight);
  }
  const int w = fit(width, minWidth, maxWidth), h = fit(height, minHeight, maxHeight);
  const bool changed = w != width || h != height;
  width = w;
  height = h;
  return changed;
}

// Returns 0 before the menu bar exists.
int MainWindow::MenuHeight() const
{
  GtkRequisition menu{};
  if (mMenuBar)
    gtk_widget_get_preferred_size(mMenuBar, nullptr, &menu);
  return menu.height;
}

// Monitors with an empty work area are skipped. With none left, screen stays 0x0 and only
// kMaxNativeSize applies. Only the minimums from sizeLimits are passed on to FitContentSize.
bool MainWindow::FitToScreen(int& width, int& height) const
{
  // The screen: the bounding box of every monitor's work area.
  GdkRectangle screen{};
  if (GdkDisplay* display = gtk_widget_get_display(mWindow))
  {
    bool any = false;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    {
      GdkRectangle area{};
      gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
      if (area.width <= 0 || area.height <= 0)
        continue;
      if (any)
        gdk_rectangle_union(&screen, &area, &screen);
      else
        screen = area;
      any = true;
    }
  }
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  if (mOptions.sizeLimits)
    mOptions.sizeLimits(minWidth, minHeight, maxWidth, maxHeight);
  return FitContentSize(width, height, minWidth, minHeight, screen.width, screen.height, MenuHeight());
}

// Runs on every tick, but sets geometry hints only when the editor's limits differ from those last
// stored in mLimits. Both heights include the menu bar, and both maximums are capped at
// kMaxNativeSize.
void MainWindow::ApplySizeLimits()
{
  int limits[4] = {0, 0, 0, 0};
  if (!mWindow || !mOptions.sizeLimits)
    return;
  mOptions.sizeLimits(limits[0], limits[1], limits[2], limits[3]);
  if (std::equal(limits, limits + 4, mLimits))
    return;
  std::copy(limits, limits + 4, mLimits);
  GtkRequisition menu{};
  gtk_widget_get_preferred_size(mMenuBar, nullptr, &menu);
  GdkGeometry hints{};
  hints.min_width = limits[0];
  hints.min_height = limits[1] + menu.height;
  hints.max_width = std::min(limits[2], kMaxNativeSize);
  hints.max_height = std::min(limits[3] + menu.height, kMaxNativeSize);
  gtk_window_set_geometry_hints(GTK_WINDOW(mWindow), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// Nothing is reported before the window is mapped, or while a side of the allocation is 1 or less.
void MainWindow::ReportContentSize()
{
  if (!mContent || !gtk_widget_get_mapped(mWindow) || !mOptions.contentResized)
    return;
  GtkAllocation a{};
  gtk_widget_get_allocation(mContent, &a);
  const int scale = std::max(1, gtk_widget_get_scale_factor(mWindow));
  if (a.width <= 1 || a.height <= 1)
    return;
  // Values are compared in device pixels, so 800x600 at scale 2 is reported once as 1600x1200, 2,
  // and repeats of it are dropped.
  if (a.width * scale == mReportedWidth && a.height * scale == mReportedHeight && scale == mReportedScale)
    return;
  mReportedWidth = a.width * scale;
  mReportedHeight = a.height * scale;
  mReportedScale = scale;
  mOptions.contentResized(mReportedWidth, mReportedHeight, scale);
}

void MainWindow::OnContentAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data)
{
  const auto body = [&]
  {
    (void)widget;
    (void)allocation;
    static_cast<MainWindow*>(data)->ReportContentSize();
  };
  iplug::CallbackGuard::Run("MainWindow::OnContentAllocate", body);
}

void MainWindow::OnScaleChanged(GObject* object, GParamSpec* spec, gpointer data)
{
  const auto body = [&]
  {
    (void)object;
    (void)spec;
    static_cast<MainWindow*>(data)->ReportContentSize();
  };
  iplug::CallbackGuard::Run("MainWindow::OnScaleChanged", body);
}

// Deiconifying first lets a minimised window come back when a second start asks for it.
void MainWindow::Present()
{
  if (!mWindow)
    return;
  Logger::Instance().Log("MainWindow: raised by a second start");
  gtk_window_deiconify(GTK_WINDOW(mWindow));
  gtk_window_present_with_time(GTK_WINDOW(mWindow), GDK_CURRENT_TIME);
}

namespace
{
// True when the RGBA rows hold one colour only (alpha aside).
bool OneColour(const guchar* px, int w, int h, int stride)
{
  // Every pixel's red, green and blue are compared with the first pixel's, so a picture with no
  // rows counts as one colour.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      const guchar* p = px + y * stride + x * 4;
      if (p[0] != px[0] || p[1] != px[1] || p[2] != px[2])
        return false;
    }
  return true;
}

// Writes RGBA rows (made fully opaque here, whatever the source's alpha
// says) as a PNG file; a picture of one colour only is left unwritten
// (blank) unless evenIfBlank.
bool WriteOpaque(guchar* px, int w, int h, int stride, const std::string& path, bool evenIfBlank, bool& blank,
                 std::string& error)
{
  // Alpha is set to 255 in the caller's buffer itself, before the one-colour test.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[y * stride + x * 4 + 3] = 255;
  if (!evenIfBlank && OneColour(px, w, h, stride))
  {
    blank = true;
    return false;
  }
  return PngFile::Write(path, px, w, h, stride, error);
}

// The pixels of an image surface as opaque RGBA rows of w * 4 bytes; false
// (with the reason) when the surface is none or not a picture of the page.
bool SurfacePixels(cairo_surface_t* surface, std::vector<guchar>& rgba, int& w, int& h, std::string& error)
{
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
      cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
  {
    error = "the view gave no picture of the page";
    return false;
  }
  // cairo requires a flush before the image data is read directly.
  cairo_surface_flush(surface);
  w = cairo_image_surface_get_width(surface);
  h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || w <= 0 || h <= 0)
  {
    error = "the view gave an empty picture of the page";
    return false;
  }
  // ARGB32: one native-endian 32-bit word per pixel, alpha premultiplied
  // (the page is opaque, so the colours are as they stand).
  rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      uint32_t argb;
      std::memcpy(&argb, data + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, 4);
      guchar* p = rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4;
      // In the native 32-bit word, bits 16-23 are red, 8-15 green and 0-7 blue; reading a whole
      // word keeps this right on either byte order.
      p[0] = static_cast<guchar>(argb >> 16);
      p[1] = static_cast<guchar>(argb >> 8);
      p[2] = static_cast<guchar>(argb);
      p[3] = 255;
    }
  return true;
}
} // namespace

// Reads the content widget's rectangle from its GdkWindow. A picture of one colour sets blank and
// is written only when evenIfBlank is true.
bool MainWindow::Capture(const std::string& path, bool evenIfBlank, bool& blank, std::string& error)
{
  blank = false;
  GdkWindow* window = mContent ? gtk_widget_get_window(mContent) : nullptr;
  GtkAllocation a{};
  if (mContent)
    gtk_widget_get_allocation(mContent, &a);
  if (!window || a.width <= 0 || a.height <= 0)
  {
    error = "the window has no content area";
    return false;
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(window, a.x, a.y, a.width, a.height);
  if (!pixbuf)
  {
    error = "the window's pixels could not be read";
    return false;
  }
  // A pixbuf without alpha gets an alpha channel added so that WriteOpaque's four bytes per pixel
  // fit. One that already has alpha gets an extra reference, so both paths unref rgba once.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  bool ok = false;
  if (rgba)
  {
    ok = WriteOpaque(gdk_pixbuf_get_pixels(rgba), gdk_pixbuf_get_width(rgba), gdk_pixbuf_get_height(rgba),
                     gdk_pixbuf_get_rowstride(rgba), path, evenIfBlank, blank, error);
    g_object_unref(rgba);
  }
  else
    error = "no memory for the picture";
  g_object_unref(pixbuf);
  return ok;
}

gboolean MainWindow::OnTick(gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    auto* self = static_cast<MainWindow*>(data);
    // The first report waits for the window to be mapped.
    if (self->mReportedScale == 0)
      self->ReportContentSize();
    // The idle timer is ticked from here, every 20 ms, on the GTK thread.
    if (self->mOptions.idleTimer)
      self->mOptions.idleTimer->Tick();
    // Limits are checked again on each tick, so a change in the editor's limits reaches the window
    // hints within one tick.
    self->ApplySizeLimits();
    return G_SOURCE_CONTINUE;
  };
  return iplug::CallbackGuard::Call("MainWindow::OnTick", gboolean(G_SOURCE_CONTINUE), body);
}

// Runs every 50 ms. A shot is due half a second after the page reports loaded, or once
// kShotGiveUpUs has passed since the window was shown, whichever comes first.
gboolean MainWindow::OnScreenshotPoll(gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    auto* self = static_cast<MainWindow*>(data);
    const gint64 now = g_get_monotonic_time();
    // mLoadedAt is set once, at the first poll where pageLoaded is true.
    if (self->mLoadedAt == 0 && self->mOptions.pageLoaded && self->mOptions.pageLoaded())
      self->mLoadedAt = now;
    const bool givingUp = now - self->mShownAt >= kShotGiveUpUs;
    const bool due = (self->mLoadedAt != 0 && now - self->mLoadedAt >= kShotDelayUs) || givingUp;
    if (!due)
      return G_SOURCE_CONTINUE;
    std::string error;
    bool blank = false;
    // The view's own picture is used until the give-up time; after that comes the stored last
    // picture or, failing that, the window's pixels.
    if (self->mOptions.snapshotContent && !givingUp)
    {
      // The view's own picture of the page; one of one colour (not painted
      // yet) is asked for again at the next poll, a failed one a little
      // later (each picture is the whole page drawn again).
      if (!self->mSnapshotPending && now >= self->mAskAgainAt)
      {
        self->mSnapshotPending = true;
        // The reply may come after this window is gone, so it keeps its own copy of the alive flag
        // and checks it first.
        std::shared_ptr<bool> alive = self->mAlive;
        self->mOptions.snapshotContent(
            [self, alive](cairo_surface_t* surface)
            {
              if (!*alive)
                return;
              self->mSnapshotPending = false;
              // A cleared mShotSource means the screenshot has already finished, so a late reply
              // does nothing.
              if (self->mShotSource == 0)
                return;
              std::string error;
              bool written = false;
              std::vector<guchar> rgba;
              int w = 0, h = 0;
              if (SurfacePixels(surface, rgba, w, h, error))
              {
                // Returning with mSnapshotPending cleared lets the next poll ask for a new
                // picture.
                if (OneColour(rgba.data(), w, h, w * 4))
                  return; // not painted yet: asked again at the next poll
                // The picture is written once the page has settled: the same
                // picture twice in a row. One taken while an image or a font
                // was still coming in differs from the next.
                self->mNoPictureSince = 0;
                ++self->mPictures;
                // The first picture is stored and the function returns. When an identical picture
                // of the same size follows, the page has settled and that picture is written.
                if (w != self->mPictureWidth || h != self->mPictureHeight || rgba != self->mPicture)
                {
                  self->mPicture = std::move(rgba);
                  self->mPictureWidth = w;
                  self->mPictureHeight = h;
                  return;
                }
                Logger::Instance().Log("Screenshot: the page's own picture, the same in the last two of %d",
                                       self->mPictures);
                bool blank = false;
                // evenIfBlank is true because a one-colour picture was already turned away above.
                written = WriteOpaque(rgba.data(), w, h, w * 4, self->mOptions.screenshotPath, true, blank, error);
              }
              else if (!surface)
              {
                // No picture from the view: asked again shortly, until it has
                // given none for a while; then the window's pixels.
                const gint64 now = g_get_monotonic_time();
                if (self->mNoPictureSince == 0)
                {
                  self->mNoPictureSince = now;
                  Logger::Instance().Log("Screenshot: the view gave no picture; asking again");
                }
                // Within kShotNoPictureUs of the first missing picture, the view is asked again
                // kShotAskAgainUs later.
                if (now - self->mNoPictureSince < kShotNoPictureUs)
                {
                  self->mAskAgainAt = now + kShotAskAgainUs;
                  return;
                }
                bool windowBlank = false;
                error.clear();
                // A window whose pixels are one colour is not written; the function returns, and
                // the next poll asks the view again.
                const bool captured = self->Capture(self->mOptions.screenshotPath, false, windowBlank, error);
                if (windowBlank)
                  return;
                Logger::Instance().Log("Screenshot: the window's pixels (the view gave no picture)");
                // The reply runs outside the poll, so it must remove the poll's source itself.
                g_source_remove(self->mShotSource);
                self->mShotSource = 0;
                self->FinishScreenshot(captured, error);
                return;
              }
              // Reached after a settled picture was written, or when the surface was not a usable
              // ARGB32 image.
              g_source_remove(self->mShotSource);
              self->mShotSource = 0;
              self->FinishScreenshot(written, error);
            });
      }
      return G_SOURCE_CONTINUE;
    }
    if (givingUp && !self->mPicture.empty())
    {
      // A page that never settled: its last picture.
      Logger::Instance().Log("Screenshot: the page's last picture of %d (it never settled)", self->mPictures);
      bool unused = false;
      const bool written = WriteOpaque(self->mPicture.data(), self->mPictureWidth, self->mPictureHeight,
                                       self->mPictureWidth * 4, self->mOptions.screenshotPath, true, unused, error);
      // The poll returns G_SOURCE_REMOVE here, which removes the source, so only the stored id is
      // cleared.
      self->mShotSource = 0;
      self->FinishScreenshot(written, error);
      return G_SOURCE_REMOVE;
    }
    // Before the give-up time, a one-colour window is not written and the poll looks again. At the
    // give-up time, the window is written whatever it shows.
    const bool written = self->Capture(self->mOptions.screenshotPath, givingUp, blank, error);
    if (blank)
      return G_SOURCE_CONTINUE; // the page is drawn but not yet painted on screen: look again
    self->mShotSource = 0;
    self->FinishScreenshot(written, error);
    return G_SOURCE_REMOVE;
  };
  return iplug::CallbackGuard::Call("MainWindow::OnScreenshotPoll", gboolean(G_SOURCE_CONTINUE), body);
}

// A written file quits with 0; a failure writes the reason to stderr and to the log, then quits
// with 1.
void MainWindow::FinishScreenshot(bool written, const std::string& error)
{
  if (written)
  {
    Logger::Instance().Log("Screenshot: wrote %s", mOptions.screenshotPath.c_str());
    Quit(0);
  }
  else
  {
    std::fprintf(stderr, "Ondrel: the screenshot could not be written to %s: %s\n", mOptions.screenshotPath.c_str(),
                 error.c_str());
    Logger::Instance().Log("Screenshot: FAILED (%s)", error.c_str());
    Quit(1);
  }
}

gboolean MainWindow::OnDelete(GtkWidget* w, GdkEvent* e, gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    (void)w;
    (void)e;
    static_cast<MainWindow*>(data)->Quit(0);
    // Returning TRUE keeps GTK from destroying the window here; the destructor destroys it
    // instead.
    return TRUE; // the window goes with the program's orderly shutdown
  };
  return iplug::CallbackGuard::Call("MainWindow::OnDelete", gboolean(TRUE), body);
}

gboolean MainWindow::OnSignal(gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    Logger::Instance().Log("MainWindow: ending on a signal");
    static_cast<MainWindow*>(data)->Quit(0);
    // The source stays, so that a later signal reaches Quit again, where it changes nothing.
    return G_SOURCE_CONTINUE;
  };
  return iplug::CallbackGuard::Call("MainWindow::OnSignal", gboolean(G_SOURCE_CONTINUE), body);
}

gboolean MainWindow::OnRaiseRequest(gint fd, GIOCondition condition, gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    (void)fd;
    (void)condition;
    auto* self = static_cast<MainWindow*>(data);
    // Only a request that TakeRaiseRequest accepts raises the window; the descriptor alone being
    // readable is not enough.
    if (self->mOptions.instance && self->mOptions.instance->TakeRaiseRequest())
      self->Present();
    return G_SOURCE_CONTINUE;
  };
  return iplug::CallbackGuard::Call("MainWindow::OnRaiseRequest", gboolean(G_SOURCE_CONTINUE), body);
}

} // namespace odl::app
