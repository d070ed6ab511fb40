#include "editor/helper/HelperWindow.h"

#include "editor/helper/PagePolicy.h"
#include "editor/helper/PageView.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gdk/gdkx.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "editor/helper/HelperClipboard.h"
#include "editor/helper/HostKeySender.h"
#include "platform/JsonParse.h"
#include "platform/EditorHelperDialogs.h"
#include "platform/CallbackGuard.h"

namespace odl::helper
{

namespace
{
constexpr guint kParentPollMs = 250;
constexpr int kMaxScriptErrorsReported = 20;

std::string Dump(const nlohmann::json& j)
{
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace

bool HelperWindow::IsPageUri(const char* uri) const
{
  return PagePolicy::IsPageUri(mPageUri, uri);
}

bool HelperWindow::Create(const Options& options)
{
  mOptions = options;
  const char* hooks = std::getenv("ODL_HELPER_TEST_HOOKS");
  mTestHooks = hooks && std::strcmp(hooks, "1") == 0;
  mParent = static_cast<Window>(options.parent);
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  if (!gdkDisplay || !GDK_IS_X11_DISPLAY(gdkDisplay) || mParent == 0)
    return false;
  mDisplay = GDK_DISPLAY_XDISPLAY(gdkDisplay);

  // The parent must exist; its size is the window's first size.
  gdk_x11_display_error_trap_push(gdkDisplay);
  XWindowAttributes attrs{};
  const Status ok = XGetWindowAttributes(mDisplay, mParent, &attrs);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !ok)
    return false;
  mWidth = attrs.width > 0 ? attrs.width : options.width;
  mHeight = attrs.height > 0 ? attrs.height : options.height;

  PageViewSetup setup;
  setup.onScriptMessage = G_CALLBACK(OnScriptMessage);
  setup.messageData = this;
  setup.devTools = options.devTools;
  setup.pageUri = &mPageUri;
  setup.contextMenus = &mOptions.contextMenus;
  mView = CreatePageView(setup);
  g_signal_connect(mView, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(mView, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);

  mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(mWindow), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(mWindow), mWidth, mHeight);
  gtk_container_add(GTK_CONTAINER(mWindow), GTK_WIDGET(mView));
  g_signal_connect(mWindow, "destroy", G_CALLBACK(OnDestroy), this);
  gtk_widget_realize(mWindow);
  GdkWindow* gdkWindow = gtk_widget_get_window(mWindow);
  mOwnXid = GDK_WINDOW_XID(gdkWindow);

  // Into the host's window before showing: a window manager never sees it.
  gdk_x11_display_error_trap_push(gdkDisplay);
  XReparentWindow(mDisplay, mOwnXid, mParent, 0, 0);
  XSelectInput(mDisplay, mParent, StructureNotifyMask);
  XSync(mDisplay, False);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0)
    return false;
  gdk_window_add_filter(nullptr, OnXEvent, this);
  gtk_widget_show_all(mWindow);
  gdk_window_move_resize(gdkWindow, 0, 0, mWidth, mHeight);
  g_timeout_add(kParentPollMs, OnPollParent, this);
  // The desktop's scale where the host's window is, for hosts that send none.
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdkDisplay, gdkWindow))
    SendLine(Dump({{"ev", "scale"}, {"value", gdk_monitor_get_scale_factor(monitor)}}));
  return true;
}

void HelperWindow::Quit(int code)
{
  if (mQuitting)
    return;
  mQuitting = true;
  mExitCode = code;
  // Tells the plug-in why (it replaces a helper that ends for any other
  // reason than being told to, or its window going: code 0).
  SendLine(Dump({{"ev", "quit"}, {"code", code}}));
  // Only the main loop ends here: this may run inside one of the view's own
  // signals, which goes on using the view after its handler returns. The
  // window and the view go in Destroy, once the loop has returned (or
  // before it has started, when it never runs).
  if (gtk_main_level() > 0)
    gtk_main_quit();
}

void HelperWindow::Destroy()
{
  gdk_window_remove_filter(nullptr, OnXEvent, this);
  if (mReloadSource != 0)
    g_source_remove(mReloadSource);
  mReloadSource = 0;
  // The page's web process is ended now, rather than left to notice that we
  // are gone (it may go on running the page's script for seconds).
  if (mView)
  {
    g_signal_handlers_disconnect_by_data(mView, this);
    webkit_web_view_terminate_web_process(mView);
  }
  if (mWindow)
  {
    GtkWidget* window = mWindow;
    g_signal_handlers_disconnect_by_data(window, this);
    mWindow = nullptr;
    mView = nullptr; // the window's child
    // The host's window (and ours inside it) may be gone already.
    GdkDisplay* gdkDisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdkDisplay);
    gtk_widget_destroy(window);
    if (mDisplay)
      XSync(mDisplay, False);
    gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
  }
}

void HelperWindow::SendLine(const std::string& line)
{
  std::string out = line;
  out += '\n';
  size_t done = 0;
  while (done < out.size())
  {
    const ssize_t n = ::write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n > 0)
      done += static_cast<size_t>(n);
    else if (n < 0 && errno == EINTR)
      continue;
    else
    {
      Quit(0); // the plug-in is gone
      return;
    }
  }
}

void HelperWindow::HandleFrame(const iplug::PipeFrameReader::Frame& frame)
{
  if (mQuitting)
    return; // the window and the view are going
  if (frame.name == "quit")
    Quit(0);
  else if (frame.name == "ping")
    SendLine(R"({"ev":"pong"})");
  else if (frame.name == "eval")
    Evaluate(frame.payload, frame.id);
  else if (frame.name == iplug::EditorHelperDialogs::kCommand)
    mFileDialog.Open(mWindow ? GTK_WINDOW(mWindow) : nullptr, mOptions.parent, frame.id, frame.payload);
  else if (frame.name == iplug::EditorHelperDialogs::kTestCommand && mTestHooks)
    mFileDialog.TestCommand(frame.payload);
  else if (frame.name == "file")
  {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(frame.payload.c_str(), nullptr, &error);
    if (!uri)
    {
      std::fprintf(stderr, "ondrel-editor: not a page path (%s)\n", error ? error->message : "?");
      g_clear_error(&error);
      return;
    }
    mPageUri = uri;
    mPageHtml.clear();
    mPageLoaded = false;
    g_free(uri);
    webkit_web_view_load_uri(mView, mPageUri.c_str());
  }
  else if (frame.name == "page")
  {
    // The page itself from its text (its file could not be made).
    mPageLoaded = false;
    LoadPageText(mView, frame.payload, mPageUri);
  }
  else if (frame.name == "html")
  {
    // A text of ours (the built-in error page): it gets no bridge.
    mPageUri.clear();
    mPageHtml = frame.payload;
    mPageLoaded = false;
    webkit_web_view_load_html(mView, mPageHtml.c_str(), nullptr);
  }
  else if (frame.name == "key")
  {
    int down = 0, vk = 0, extended = 0, repeat = 0;
    unsigned modifiers = 0;
    if (std::sscanf(frame.payload.c_str(), "%d %d %d %d %u", &down, &vk, &extended, &repeat, &modifiers) == 5)
    {
      GdkDisplay* gdkDisplay = gdk_display_get_default();
      gdk_x11_display_error_trap_push(gdkDisplay);
      HostKeySender::Send(mDisplay, mParent, down != 0, vk, extended != 0, modifiers);
      gdk_x11_display_error_trap_pop_ignored(gdkDisplay);
    }
  }
  else if (frame.name == "zoom")
  {
    int hundredths = 0;
    if (std::sscanf(frame.payload.c_str(), "%d", &hundredths) == 1 && hundredths >= 25 && hundredths <= 1600)
      webkit_web_view_set_zoom_level(mView, hundredths / 100.0);
  }
  else if (frame.name == "clip-set")
    HelperClipboard::SetText(frame.payload);
  else if (frame.name == "clip-get")
    HelperClipboard::RequestText(frame.id,
                                 [this](uint64_t id, const std::string& text) {
                                   SendLine(Dump({{"ev", "result"}, {"id", id}, {"value", text}}));
                                 });
  else if (frame.name == "size")
  {
    int w = 0, h = 0;
    if (std::sscanf(frame.payload.c_str(), "%d %d", &w, &h) == 2 && w > 0 && h > 0)
    {
      mWidth = w;
      mHeight = h;
      gdk_window_move_resize(gtk_widget_get_window(mWindow), 0, 0, w, h);
    }
  }
}

void HelperWindow::Evaluate(const std::string& script, uint64_t id)
{
  // Until the page has loaded its functions do not exist: a call would only
  // fail inside the page. The plug-in sends the whole state once it is loaded.
  if (!mPageLoaded)
  {
    if (id != 0)
      SendLine(Dump({{"ev", "result"}, {"id", id}, {"value", nullptr}}));
    return;
  }
  // Every call gets a completion: a failing script is reported on stderr
  // even when nobody waits for its result.
  webkit_web_view_evaluate_javascript(mView, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, OnScriptFinished, new std::pair<HelperWindow*, uint64_t>(this, id));
}

void HelperWindow::OnScriptFinished(GObject* view, GAsyncResult* result, gpointer data)
{
  const auto body = [&]
  {
    auto* pair = static_cast<std::pair<HelperWindow*, uint64_t>*>(data);
    HelperWindow* self = pair->first;
    const uint64_t id = pair->second;
    delete pair;
    GError* error = nullptr;
    nlohmann::json line = {{"ev", "result"}, {"id", id}, {"value", nullptr}};
    std::string text;
    if (FinishScript(view, result, text, &error))
      line["value"] = text;
    // A value nobody asked for that WebKit cannot hand back is no failure.
    const bool unwantedResult =
        error && id == 0 && g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT);
    if (error && !unwantedResult && self->mScriptErrorsReported < kMaxScriptErrorsReported)
    {
      ++self->mScriptErrorsReported;
      std::fprintf(stderr, "ondrel-editor: a script call failed: %s\n", error->message);
    }
    g_clear_error(&error);
    if (id != 0)
      self->SendLine(Dump(line));
  };
  iplug::CallbackGuard::Run("HelperWindow::OnScriptFinished", body);
}

void HelperWindow::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
  const auto body = [&]
  {
    auto* self = static_cast<HelperWindow*>(data);
    if (event == WEBKIT_LOAD_STARTED)
      self->mPageLoaded = false;
    else if (event == WEBKIT_LOAD_FINISHED)
    {
      // Our own HTML text (the error page) takes scripts too, but only the
      // page's file counts as loaded for the plug-in.
      self->mPageLoaded = true;
      if (self->IsPageUri(webkit_web_view_get_uri(view)))
        self->SendLine(R"({"ev":"loaded"})");
      else
        self->SendLine(R"({"ev":"loaded-other"})");
    }
  };
  iplug::CallbackGuard::Run("HelperWindow::OnLoadChanged", body);
}

void HelperWindow::OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data)
{
  const auto body = [&]
  {
    (void)manager;
    auto* self = static_cast<HelperWindow*>(data);
    if (self->mQuitting || !self->mView || !self->IsPageUri(webkit_web_view_get_uri(self->mView)))
      return; // only the page's own file talks to the plug-in
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!value || !jsc_value_is_object(value))
      return;
    gchar* json = jsc_value_to_json(value, 0);
    if (!json)
      return;
    // Re-serialised by us: one line, whatever the page put in it.
    const nlohmann::json j = iplug::ParseJson(json);
    g_free(json);
    if (j.is_object() && j.contains("msg"))
      self->SendLine(Dump(j));
  };
  iplug::CallbackGuard::Run("HelperWindow::OnScriptMessage", body);
}

void HelperWindow::OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data)
{
  const auto body = [&]
  {
    (void)view;
    auto* self = static_cast<HelperWindow*>(data);
    if (self->mQuitting)
      return;
    // Nothing runs scripts until the page has loaded again.
    self->mPageLoaded = false;
    if (self->mPageReloads >= kMaxPageReloads)
    {
      std::fprintf(stderr, "ondrel-editor: the page's web process ended (%d), %d times now\n", static_cast<int>(reason),
                   self->mPageReloads + 1);
      self->Quit(4);
      return;
    }
    ++self->mPageReloads;
    std::fprintf(stderr, "ondrel-editor: the page's web process ended (%d); the page loads again (%d of at most %d)\n",
                 static_cast<int>(reason), self->mPageReloads, kMaxPageReloads);
    // From the main loop: the view is still busy with its process's end.
    if (self->mReloadSource == 0)
      self->mReloadSource = g_idle_add(OnReloadPage, self);
  };
  iplug::CallbackGuard::Run("HelperWindow::OnWebProcessTerminated", body);
}

gboolean HelperWindow::OnReloadPage(gpointer data)
{
  const auto body = [&]
  {
    auto* self = static_cast<HelperWindow*>(data);
    self->mReloadSource = 0;
    if (self->mQuitting || !self->mView)
      return;
    // The same load as the plug-in asked for; once it has finished the
    // plug-in hears "loaded" and hands the page its whole state again.
    if (!self->mPageUri.empty())
      webkit_web_view_load_uri(self->mView, self->mPageUri.c_str());
    else if (!self->mPageHtml.empty())
      webkit_web_view_load_html(self->mView, self->mPageHtml.c_str(), nullptr);
  };
  iplug::CallbackGuard::Run("HelperWindow::OnReloadPage", body);
  return G_SOURCE_REMOVE;
}

void HelperWindow::FollowParentSize()
{
  GdkDisplay* gdkDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdkDisplay);
  XWindowAttributes attrs{};
  const Status ok = XGetWindowAttributes(mDisplay, mParent, &attrs);
  if (gdk_x11_display_error_trap_pop(gdkDisplay) != 0 || !ok)
  {
    Quit(0); // the host's window is gone
    return;
  }
  if (attrs.width > 0 && attrs.height > 0 && (attrs.width != mWidth || attrs.height != mHeight))
  {
    mWidth = attrs.width;
    mHeight = attrs.height;
    gdk_window_move_resize(gtk_widget_get_window(mWindow), 0, 0, mWidth, mHeight);
  }
}

GdkFilterReturn HelperWindow::OnXEvent(GdkXEvent* xevent, GdkEvent* event, gpointer data)
{
  const auto body = [&]() -> GdkFilterReturn
  {
    (void)event;
    auto* self = static_cast<HelperWindow*>(data);
    if (self->mQuitting)
      return GDK_FILTER_CONTINUE; // the window may be gone already
    const XEvent* e = static_cast<const XEvent*>(xevent);
    if (e->type == ConfigureNotify && e->xconfigure.window == self->mParent)
    {
      if (e->xconfigure.width != self->mWidth || e->xconfigure.height != self->mHeight)
      {
        self->mWidth = e->xconfigure.width;
        self->mHeight = e->xconfigure.height;
        gdk_window_move_resize(gtk_widget_get_window(self->mWindow), 0, 0, self->mWidth, self->mHeight);
      }
    }
    else if (e->type == DestroyNotify &&
             (e->xdestroywindow.window == self->mParent || e->xdestroywindow.window == self->mOwnXid))
      self->Quit(0);
    else if (e->type == ReparentNotify && e->xreparent.window == self->mOwnXid && e->xreparent.parent != self->mParent)
      self->Quit(0); // taken out of the host's window
    return GDK_FILTER_CONTINUE;
  };
  return iplug::CallbackGuard::Call("HelperWindow::OnXEvent", GDK_FILTER_CONTINUE, body);
}

gboolean HelperWindow::OnPollParent(gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    auto* self = static_cast<HelperWindow*>(data);
    if (self->mQuitting)
      return G_SOURCE_REMOVE;
    self->FollowParentSize();
    return G_SOURCE_CONTINUE;
  };
  return iplug::CallbackGuard::Call("HelperWindow::OnPollParent", gboolean(G_SOURCE_CONTINUE), body);
}

void HelperWindow::OnDestroy(GtkWidget* widget, gpointer data)
{
  const auto body = [&]
  {
    (void)widget;
    auto* self = static_cast<HelperWindow*>(data);
    // Its child, the view, goes with it.
    self->mWindow = nullptr;
    self->mView = nullptr;
    self->Quit(0);
  };
  iplug::CallbackGuard::Run("HelperWindow::OnDestroy", body);
}

} // namespace odl::helper
