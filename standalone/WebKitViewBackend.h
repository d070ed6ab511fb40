#pragma once
// WebKitViewBackend: the editor page in a WebKitGTK view inside the
// standalone program's own window (in-process; the plug-ins use the helper
// program instead). The same rules as the helper's view: the page's
// "callback" handler is registered before anything loads, navigation is
// locked to the page's own file (or to the page's text, shown from memory
// when the file cannot be made), new windows are refused, and page messages
// count only while the view is on the page's address. Scripts sent before the
// page has loaded are dropped (the whole state follows the load).
//
// Threads: GTK main thread only (the program's idle tick runs there too).

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/IWebView.h"

namespace odl::app
{

class WebKitViewBackend : public iplug::IWebViewBackend
{
public:
  explicit WebKitViewBackend(iplug::IWebView& view);
  ~WebKitViewBackend() override;

  // parent: the GtkContainer that holds the view.
  bool Open(void* parent, int x, int y, int w, int h, float scale) override;
  void Close() override;
  void EvaluateJavaScript(const std::string& script, ScriptResult onResult = nullptr) override;
  void LoadHTML(const std::string& html) override;
  void LoadURL(const std::string& url) override { (void)url; } // only the page's file is shown
  void LoadFile(const std::string& path) override;
  void LoadPageText(const std::string& html) override;
  void SetBounds(int x, int y, int w, int h, float scale) override;
  void SetEnableDevTools(bool enable) override { mDevTools = enable; }
  void SetEnableContextMenus(bool enable) override { mContextMenus = enable; }
  // A picture of the page as the view renders it now (its visible part);
  // `done` gets an image surface, which it does not keep, or null when none
  // could be made. It runs later on the GTK thread, and not at all once the
  // view has closed.
  void Snapshot(std::function<void(cairo_surface_t*)> done);

  bool IsPageUri(const char* uri) const;
  bool PageLoaded() const { return mPageLoaded; }
  // True once the loaded page has drawn itself: its root holds elements, its
  // fonts are in and its images are decoded. While not, each call asks the
  // page (one question in flight at a time); the answer counts only for the
  // load it was asked of.
  bool PageDrawn();

private:
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnSnapshotReady(GObject* view, GAsyncResult* result, gpointer data);
  static void OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
  static void OnScriptFinished(GObject* view, GAsyncResult* result, gpointer data);

  iplug::IWebView& mView;
  WebKitWebView* mWebView = nullptr;
  WebKitUserContentManager* mManager = nullptr; // the view's
  std::string mPageUri;
  bool mPageLoaded = false;
  unsigned mLoadsFinished = 0;
  unsigned mDrawnForLoad = 0; // the load the page said it had drawn (0: none)
  bool mDrawnAsked = false;
  bool mDevTools = false;
  bool mContextMenus = false;
  std::string mSnapshotError; // the last picture's error, if it failed
  // Shared with scripts in flight: a result arriving after Close is dropped.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace odl::app
