#pragma once
// HelperWindow: the editor helper's one window. A GTK 3 top-level window
// without decorations holds a WebKitGTK view; it is realized and moved into
// the host's X11 window before it is shown (a window manager cannot take it
// back then) and follows the host window's size.
//
// The view shows the page's own file and nothing else: navigation to any
// other address, new windows, the context menu and the developer tools are
// refused, and the page's "callback" messages are passed on only while the
// view is on the page's address. Script calls that arrive while a page is
// still loading are dropped (the plug-in pushes its whole state once the load
// has finished). When the page's web process ends (killed, crashed, out of
// memory), the view loads the page again and the plug-in hears "loaded"
// again; after kMaxPageReloads times the helper ends with code 4 instead, and
// the plug-in starts a new one. Nothing is destroyed from inside a handler:
// the window and the view go in Destroy, after the main loop. Everything runs
// on the GTK main thread.

#include <cstdint>
#include <string>

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "editor/helper/HelperFileDialog.h"
#include "platform/PipeFrameReader.h"

namespace odl::helper
{

class HelperWindow
{
public:
  struct Options
  {
    unsigned long parent = 0;
    int width = 1180;
    int height = 760;
    bool devTools = false;
    bool contextMenus = false;
  };

  HelperWindow() = default;
  HelperWindow(const HelperWindow&) = delete;
  HelperWindow& operator=(const HelperWindow&) = delete;

  // Builds the window inside the parent; false when the parent is not there.
  bool Create(const Options& options);
  // One command from the plug-in.
  void HandleFrame(const iplug::PipeFrameReader::Frame& frame);
  // Ends the main loop with this exit code (the first one given counts).
  // Safe from inside any handler: nothing is destroyed here.
  void Quit(int code);
  bool Quitting() const { return mQuitting; }
  int ExitCode() const { return mExitCode; }
  // Ends the page's web process and closes the window; after the main loop
  // has returned.
  void Destroy();

  // The URI without its fragment equals the page's.
  bool IsPageUri(const char* uri) const;

private:
  void SendLine(const std::string& line);
  void FollowParentSize();
  void Evaluate(const std::string& script, uint64_t id);

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
  static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean OnReloadPage(gpointer self);
  static void OnScriptFinished(GObject* view, GAsyncResult* result, gpointer data);
  static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  static gboolean OnPollParent(gpointer self);
  static void OnDestroy(GtkWidget* widget, gpointer self);

  Options mOptions;
  GtkWidget* mWindow = nullptr;
  WebKitWebView* mView = nullptr;
  Display* mDisplay = nullptr;
  Window mParent = 0;
  Window mOwnXid = 0;
  int mWidth = 0;
  int mHeight = 0;
  std::string mPageUri;
  std::string mPageHtml; // the text shown when it is one of ours, not the page's file
  bool mQuitting = false;
  int mScriptErrorsReported = 0;
  bool mPageLoaded = false; // scripts run only once the page has loaded
  int mExitCode = 0;
  // Times the page was loaded again after its web process ended (killed,
  // crashed, or out of memory); past kMaxPageReloads the helper ends with code
  // 4 and the plug-in starts a new one.
  static constexpr int kMaxPageReloads = 3;
  int mPageReloads = 0;
  guint mReloadSource = 0;
  // The plug-in's file dialogs; test commands only with ODL_HELPER_TEST_HOOKS=1.
  HelperFileDialog mFileDialog{[this](const std::string& line) { SendLine(line); }};
  bool mTestHooks = false;
};

} // namespace odl::helper
