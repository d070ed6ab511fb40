#include "standalone/WebKitViewBackend.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "core/Logger.h"
#include "editor/helper/PagePolicy.h"

namespace odl::app
{

namespace
{
struct ScriptCall
{
  std::shared_ptr<bool> alive;
  iplug::IWebViewBackend::ScriptResult onResult;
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
  if (!parent || !GTK_IS_CONTAINER(parent))
    return false;
  mManager = webkit_user_content_manager_new();
  // The handler exists before anything loads, so the page sees it at start.
  g_signal_connect(mManager, "script-message-received::callback", G_CALLBACK(OnScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(mManager, "callback");
  mWebView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(mManager));
  g_object_ref_sink(mWebView);

  WebKitSettings* settings = webkit_web_view_get_settings(mWebView);
  webkit_settings_set_enable_developer_extras(settings, mDevTools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);

  g_signal_connect(mWebView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(mWebView, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(mWebView, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(mWebView, "load-changed", G_CALLBACK(OnLoadChanged), this);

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
    g_signal_handlers_disconnect_by_data(mWebView, this);
    g_signal_handlers_disconnect_by_data(mManager, this);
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
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri)
  {
    Logger::Instance().Log("WebKitView: not a page path (%s)", error ? error->message : "?");
    g_clear_error(&error);
    return;
  }
  mPageUri = uri;
  g_free(uri);
  mPageLoaded = false;
  webkit_web_view_load_uri(mWebView, mPageUri.c_str());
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
  if (!mWebView || !mPageLoaded)
  {
    if (onResult)
      onResult(nullptr);
    return;
  }
  auto* call = new ScriptCall{mAlive, std::move(onResult)};
  webkit_web_view_evaluate_javascript(mWebView, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, OnScriptFinished, call);
}

bool WebKitViewBackend::PageDrawn()
{
  if (!mWebView || !mPageLoaded)
    return false;
  if (mDrawnForLoad == mLoadsFinished)
    return true;
  if (!mDrawnAsked)
  {
    mDrawnAsked = true;
    const unsigned load = mLoadsFinished;
    EvaluateJavaScript("(() => { const r = document.getElementById('root');"
                       " return !!r && r.childElementCount > 0 && document.fonts.status === 'loaded'; })()",
                       [this, load](const char* result)
                       {
                         if (load != mLoadsFinished)
                           return;
                         mDrawnAsked = false;
                         if (result && std::strcmp(result, "true") == 0)
                           mDrawnForLoad = load;
                       });
  }
  return false;
}

void WebKitViewBackend::OnScriptFinished(GObject* view, GAsyncResult* result, gpointer data)
{
  std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string text;
  bool have = false;
  if (value)
  {
    gchar* t = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
    if (t)
    {
      text = t;
      have = true;
    }
    g_free(t);
    g_object_unref(value);
  }
  g_clear_error(&error);
  if (*call->alive && call->onResult)
    call->onResult(have ? text.c_str() : nullptr);
}

gboolean WebKitViewBackend::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer data)
{
  (void)view;
  auto* self = static_cast<WebKitViewBackend*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
  {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (helper::PagePolicy::AllowsNavigation(self->mPageUri, uri))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebKitViewBackend::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self)
{
  (void)view;
  (void)action;
  (void)self;
  return nullptr;
}

gboolean WebKitViewBackend::OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                          WebKitHitTestResult* hit, gpointer data)
{
  (void)view;
  (void)menu;
  (void)event;
  (void)hit;
  return static_cast<WebKitViewBackend*>(data)->mContextMenus ? FALSE : TRUE;
}

void WebKitViewBackend::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
  auto* self = static_cast<WebKitViewBackend*>(data);
  if (event == WEBKIT_LOAD_STARTED)
    self->mPageLoaded = false;
  else if (event == WEBKIT_LOAD_FINISHED)
  {
    self->mPageLoaded = true;
    ++self->mLoadsFinished;
    self->mDrawnAsked = false;
    if (self->IsPageUri(webkit_web_view_get_uri(view)))
      self->mView.OnWebContentLoaded();
  }
}

void WebKitViewBackend::OnScriptMessage(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                        gpointer data)
{
  (void)manager;
  auto* self = static_cast<WebKitViewBackend*>(data);
  if (!self->mWebView || !self->IsPageUri(webkit_web_view_get_uri(self->mWebView)))
    return; // only the page's own file talks to the program
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_object(value))
    return;
  gchar* json = jsc_value_to_json(value, 0);
  if (!json)
    return;
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  g_free(json);
  if (j.is_object() && j.contains("msg"))
    self->mView.OnMessageFromWebView(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

} // namespace odl::app
