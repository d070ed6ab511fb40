/*
 * Builds and wires the WebKitGTK view that shows the editor page. CreatePageView registers an
 * in-memory page scheme on the default web context, attaches the "callback" script-message bridge,
 * applies the settings and connects the policy, new-window and context-menu handlers. Those
 * handlers read the setup's string and flag through their pointers on every signal. LoadPageText
 * stores the page's HTML on the view as GBytes and points both the caller's pageUri and the view
 * at kPageTextUri. OnPageSchemeRequest then serves those bytes back only to the view that stored
 * them, and FinishScript turns a script result into text.
 */
#include "editor/helper/PageView.h"

#include "editor/helper/PagePolicy.h"
#include "platform/CallbackGuard.h"

namespace odl::helper
{

namespace
{
// New-window decisions are always refused. Navigation decisions follow PagePolicy against the
// address read through data at that moment, so a pageUri rewritten by LoadPageText applies at
// once. Any other decision type returns FALSE, which leaves it to WebKit's default handling.
gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data)
{
  const auto body = [&]() -> gboolean
  {
    (void)view;
    const auto* pageUri = static_cast<const std::string*>(data);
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
    if (PagePolicy::AllowsNavigation(*pageUri, uri))
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  };
  return iplug::CallbackGuard::Call("ondrel-editor[navigation]", gboolean(FALSE), body);
}

constexpr char kPageScheme[] = "ondrel-page";
constexpr char kPageTextKey[] = "odl-page-text";

// A request for the page's text address: the text of the view that asks,
// nothing for any other address or view.
void OnPageSchemeRequest(WebKitURISchemeRequest* request, gpointer data)
{
  const auto body = [&]
  {
    (void)data;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    // A request without a view, or from a view that never called LoadPageText, finds no text here.
    auto* text = view ? static_cast<GBytes*>(g_object_get_data(G_OBJECT(view), kPageTextKey)) : nullptr;
    // Both the stored text and the exact page address are required, so any other path under the
    // scheme fails with NOT_FOUND.
    if (!text || !PagePolicy::IsPageUri(kPageTextUri, webkit_uri_scheme_request_get_uri(request)))
    {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not the editor page");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(text);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(text)), "text/html");
    g_object_unref(stream);
  };
  iplug::CallbackGuard::Run("ondrel-editor[page text]", body);
}

// Once per web context (the process's default one), before any view of it
// loads: the scheme is answered by OnPageSchemeRequest and counts as secure,
// as the page's file does.
void RegisterPageScheme(WebKitWebContext* context)
{
  static constexpr char kRegisteredKey[] = "odl-page-scheme";
  // The marker stored on the context makes repeated CreatePageView calls register the scheme only
  // once per context.
  if (g_object_get_data(G_OBJECT(context), kRegisteredKey))
    return;
  webkit_web_context_register_uri_scheme(context, kPageScheme, OnPageSchemeRequest, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kPageScheme);
  g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
}

GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer data)
{
  (void)view;
  (void)action;
  (void)data;
  // Returning null from "create" means no new view is made for the request.
  return nullptr; // no new windows
}

gboolean OnContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                       gpointer data)
{
  (void)view;
  (void)menu;
  (void)event;
  (void)hit;
  // data points at the setup's flag, read at each menu. TRUE suppresses the menu and FALSE lets
  // WebKit show it.
  return *static_cast<const bool*>(data) ? FALSE : TRUE;
}
} // namespace

WebKitWebView* CreatePageView(const PageViewSetup& setup)
{
  RegisterPageScheme(webkit_web_context_get_default());
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The handler exists before anything loads, so the page sees it at start.
  g_signal_connect(manager, "script-message-received::callback", setup.onScriptMessage, setup.messageData);
  webkit_user_content_manager_register_script_message_handler(manager, "callback");
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager));
  g_object_unref(manager); // the view holds it

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, setup.devTools);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);

  // const_cast only fits the gpointer parameter; the handlers read these values through const
  // pointers.
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), const_cast<std::string*>(setup.pageUri));
  g_signal_connect(view, "create", G_CALLBACK(OnCreate), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), const_cast<bool*>(setup.contextMenus));
  return view;
}

void LoadPageText(WebKitWebView* view, const std::string& html, std::string& pageUri)
{
  // g_bytes_new copies the HTML. Setting the key again unrefs the earlier text through the destroy
  // notify, so the view owns exactly one copy.
  g_object_set_data_full(G_OBJECT(view), kPageTextKey, g_bytes_new(html.data(), html.size()),
                         reinterpret_cast<GDestroyNotify>(g_bytes_unref));
  // This is set before the load so that the first decide-policy for kPageTextUri already compares
  // against it.
  pageUri = kPageTextUri;
  webkit_web_view_load_uri(view, kPageTextUri);
}

bool FinishScript(GObject* view, GAsyncResult* result, std::string& text, GError** error)
{
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error);
  if (!value)
    return false;
  // Strings are taken as they are and anything else as unindented JSON. If no text results, this
  // returns false, leaves text unchanged and sets no error.
  gchar* t = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  const bool have = t != nullptr;
  if (have)
    text = t;
  g_free(t);
  g_object_unref(value);
  return have;
}

} // namespace odl::helper
