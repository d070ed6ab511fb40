/*
 * Hosts the editor page in a WebKit view that Open packs into a GTK container and Close tears
 * down; LoadFile, LoadPageText or LoadHTML choose what it shows. Load events drive the shared
 * state: mPageLoaded gates scripts, mLoadsFinished numbers each finished load so a PageDrawn
 * answer belongs to one load, and mPageUri decides which loads and page messages reach the
 * IWebView. Script and snapshot calls carry a copy of mAlive, which Close sets false and replaces,
 * so results arriving after a close, or after a close and reopen, are dropped.
 */
#include "standalone/WebKitViewBackend.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "editor/helper/PagePolicy.h"
#include "editor/helper/PageView.h"
#include "platform/CallbackGuard.h"
#include "platform/JsonParse.h"

namespace odl::app
{

namespace
{
// Allocated per script call and deleted by OnScriptFinished; alive is the mAlive current when the
// call started.
struct ScriptCall
{
  std::shared_ptr<bool> alive;
  iplug::IWebViewBackend::ScriptResult onResult;
};

// Deleted by OnSnapshotReady, which dereferences backend only after finding alive still true.
struct SnapshotCall
{
  std::shared_ptr<bool> alive;
  WebKitViewBackend* backend; // valid while alive
  std::function<void(cairo_surface_t*)> done;
};
} // namespace

WebKitViewBackend::WebKitViewBackend(iplug::IWebView& view)
    : mView(view)
{
}

WebKitViewBackend::~WebKitViewBackend()
{
  Close();
}

bool WebKitViewBackend::IsPageUri(const char* uri) const
{
  return helper::PagePolicy::IsPageUri(mPageUri, uri);
}

bool WebKitViewBackend::Open(void* parent, int x, int y, int w, int h, float scale)
{
  (void)x;
  (void)y;
  (void)scale;
  // Anything that is not a GtkContainer is refused before a view is made, so a failed Open creates
  // no widget.
  if (!parent || !GTK_IS_CONTAINER(parent))
    return false;
  helper::PageViewSetup setup;
  setup.onScriptMessage = G_CALLBACK(OnScriptMessage);
  setup.messageData = this;
  setup.devTools = mDevTools;
  setup.pageUri = &mPageUri;
  setup.contextMenus = &mContextMenus;
  // The view's handlers get this object, mPageUri and mContextMenus as their data, which is why
  // Close disconnects by each of those addresses.
  mWebView = helper::CreatePageView(setup);
  // Sinks the floating reference so the view outlives its removal from the parent; Close drops it
  // with g_object_unref.
  g_object_ref_sink(mWebView);
  mManager = webkit_web_view_get_user_content_manager(mWebView);

  g_signal_connect(mWebView, "load-changed", G_CALLBACK(OnLoadChanged), this);

  // A 1x1 minimum lets the window shrink freely; the expand-and-fill packing below gives the view
  // its real size, so w and h are not needed.
  gtk_widget_set_size_request(GTK_WIDGET(mWebView), 1, 1);
  (void)w;
  (void)h;
  if (GTK_IS_BOX(parent))
    gtk_box_pack_start(GTK_BOX(parent), GTK_WIDGET(mWebView), TRUE, TRUE, 0);
  else
    gtk_container_add(GTK_CONTAINER(parent), GTK_WIDGET(mWebView));
  gtk_widget_show(GTK_WIDGET(mWebView));
  return true;
}

void WebKitViewBackend::Close()
{
  *mAlive = false;
  mAlive = std::make_shared<bool>(true);
  if (mWebView)
  {
    // Handlers go before the process ends and the widget is removed, so no load or message
    // callback reaches this object mid-teardown.
    g_signal_handlers_disconnect_by_data(mWebView, this);
    g_signal_handlers_disconnect_by_data(mWebView, &mPageUri);
    g_signal_handlers_disconnect_by_data(mWebView, &mContextMenus);
    g_signal_handlers_disconnect_by_data(mManager, this);
    // The page's web process ends now, rather than when it notices that its
    // view has gone (it may go on running the page's script for seconds).
    webkit_web_view_terminate_web_process(mWebView);
    GtkWidget* widget = GTK_WIDGET(mWebView);
    if (GtkWidget* parent = gtk_widget_get_parent(widget))
      gtk_container_remove(GTK_CONTAINER(parent), widget);
    g_object_unref(mWebView);
    mWebView = nullptr;
    mManager = nullptr; // owned by the view
  }
  mPageLoaded = false;
  mPageUri.clear();
}

void WebKitViewBackend::LoadFile(const std::string& path)
{
  if (!mWebView)
    return;
  GError* error = nullptr;
  // Turns a local path into a file URI; a relative path fails here, which is logged and leaves the
  // current page as it is.
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri)
  {
    Logger::Instance().Log("WebKitView: not a page path (%s)", error ? error->message : "?");
    g_clear_error(&error);
    return;
  }
  // Stored before loading so IsPageUri accepts this load's finish event and its messages.
  mPageUri = uri;
  g_free(uri);
  mPageLoaded = false;
  webkit_web_view_load_uri(mWebView, mPageUri.c_str());
}

void WebKitViewBackend::LoadPageText(const std::string& html)
{
  if (!mWebView)
    return;
  mPageLoaded = false;
  // mPageLoaded is reset here, before WEBKIT_LOAD_STARTED arrives, so a script sent in between is
  // refused.
  helper::LoadPageText(mWebView, html, mPageUri);
}

void WebKitViewBackend::LoadHTML(const std::string& html)
{
  if (!mWebView)
    return;
  // A text of ours (the built-in error page): it gets no bridge.
  mPageUri.clear();
  mPageLoaded = false;
  webkit_web_view_load_html(mWebView, html.c_str(), nullptr);
}

void WebKitViewBackend::SetBounds(int x, int y, int w, int h, float scale)
{
  // The view fills the window's content area; the window's size is set by
  // the main window.
  (void)x;
  (void)y;
  (void)w;
  (void)h;
  (void)scale;
}

void WebKitViewBackend::EvaluateJavaScript(const std::string& script, ScriptResult onResult)
{
  // Without a finished load, onResult gets null at once rather than waiting.
  if (!mWebView || !mPageLoaded)
  {
    if (onResult)
      onResult(nullptr);
    return;
  }
  // Ownership passes to OnScriptFinished, which deletes the record whether or not the backend is
  // still alive.
  auto* call = new ScriptCall{mAlive, std::move(onResult)};
  webkit_web_view_evaluate_javascript(mWebView, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, OnScriptFinished, call);
}

bool WebKitViewBackend::PageDrawn()
{
  if (!mWebView || !mPageLoaded)
    return false;
  // mDrawnForLoad starts at 0 and each finished load bumps mLoadsFinished, so this holds only for
  // the current load: after a second load mLoadsFinished is 2 and a yes given for load 1 no longer
  // counts.
  if (mDrawnForLoad == mLoadsFinished)
    return true;
  // OnLoadChanged clears mDrawnAsked on each finished load, so a new load can ask even if the old
  // answer never came.
  if (!mDrawnAsked)
  {
    mDrawnAsked = true;
    const unsigned load = mLoadsFinished;
    // The interface is mounted, its fonts are loaded and its images (the
    // logo) are decoded: an image still loading has no size yet and is not
    // drawn.
    EvaluateJavaScript("(() => { const r = document.getElementById('root');"
                       " return !!r && r.childElementCount > 0 && document.fonts.status === 'loaded' &&"
                       " Array.from(document.images).every((i) => i.complete && i.naturalWidth > 0); })()",
                       [this, load](const char* result)
                       {
                         // An answer for an older load is dropped without touching mDrawnAsked,
                         // which the newer load already reset.
                         if (load != mLoadsFinished)
                           return;
                         mDrawnAsked = false;
                         // Only the exact text "true" counts; null or anything else leaves the
                         // page undrawn, and the next call asks again.
                         if (result && std::strcmp(result, "true") == 0)
                           mDrawnForLoad = load;
                       });
  }
  return false;
}

void WebKitViewBackend::Snapshot(std::function<void(cairo_surface_t*)> done)
{
  if (!mWebView)
  {
    // Here done is called directly, not later on the GTK loop.
    done(nullptr);
    return;
  }
  webkit_web_view_get_snapshot(mWebView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                               OnSnapshotReady, new SnapshotCall{mAlive, this, std::move(done)});
}

void WebKitViewBackend::OnSnapshotReady(GObject* view, GAsyncResult* result, gpointer data)
{
  // Owning the record first frees it on every path out of this callback.
  std::unique_ptr<SnapshotCall> call(static_cast<SnapshotCall*>(data));
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (*call->alive)
  {
    // Asked again and again, a view that keeps failing says so once.
    std::string& said = call->backend->mSnapshotError;
    // Two failures with the same message log once; a success in between sets said to "", so the
    // next failure logs again.
    if (error && said != error->message)
      Logger::Instance().Log("WebKitView: no picture of the page (%s)", error->message);
    said = error ? error->message : "";
  }
  g_clear_error(&error);
  // done also gets a null surface, so the caller hears of a failure; the surface is destroyed
  // right after done returns.
  if (*call->alive && call->done)
    call->done(surface);
  if (surface)
    cairo_surface_destroy(surface);
}

void WebKitViewBackend::OnScriptFinished(GObject* view, GAsyncResult* result, gpointer data)
{
  const auto body = [&]
  {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    std::string text;
    const bool have = helper::FinishScript(view, result, text, &error);
    g_clear_error(&error);
    if (*call->alive && call->onResult)
      call->onResult(have ? text.c_str() : nullptr);
  };
  // Each static callback runs its body through CallbackGuard::Run under its own name.
  iplug::CallbackGuard::Run("WebKitViewBackend::OnScriptFinished", body);
}

void WebKitViewBackend::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
  const auto body = [&]
  {
    auto* self = static_cast<WebKitViewBackend*>(data);
    if (event == WEBKIT_LOAD_STARTED)
      self->mPageLoaded = false;
    else if (event == WEBKIT_LOAD_FINISHED)
    {
      self->mPageLoaded = true;
      // The new count outdates both the previous drawn answer and any question still in flight.
      ++self->mLoadsFinished;
      self->mDrawnAsked = false;
      // A finished load of any address, such as the built-in error page, marks the page loaded,
      // but only the page's own address tells the view its content arrived.
      if (self->IsPageUri(webkit_web_view_get_uri(view)))
        self->mView.OnWebContentLoaded();
    }
  };
  iplug::CallbackGuard::Run("WebKitViewBackend::OnLoadChanged", body);
}

void WebKitViewBackend::OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                        gpointer data)
{
  const auto body = [&]
  {
    (void)manager;
    auto* self = static_cast<WebKitViewBackend*>(data);
    // The view's current address is checked, not the one loaded, so content that navigated
    // elsewhere cannot post.
    if (!self->mWebView || !self->IsPageUri(webkit_web_view_get_uri(self->mWebView)))
      return; // only the page's own file talks to the program
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_object(value))
      return;
    gchar* json = jsc_value_to_json(value, 0);
    if (!json)
      return;
    const nlohmann::json j = iplug::ParseJson(json);
    g_free(json);
    // Only an object with a "msg" member is passed on; anything else is dropped silently.
    if (j.is_object() && j.contains("msg"))
      self->mView.OnMessageFromWebView(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  };
  iplug::CallbackGuard::Run("WebKitViewBackend::OnScriptMessage", body);
}

} // namespace odl::app
