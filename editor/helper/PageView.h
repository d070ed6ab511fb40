#pragma once
// The editor page's WebKitGTK view as both the plug-ins' editor helper and
// the standalone program create it: a content manager whose "callback"
// message handler is connected before anything loads, JavaScript on, no
// windows opened by scripts, developer extras only when asked, navigation
// kept on the page's own file (PagePolicy), no new windows, and the context
// menu only where enabled; the page may also be shown from its text, served
// from memory under an address of our own. Also the text of a finished
// script's result.
//
// Threads: GTK main thread only.

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace odl::helper
{

struct PageViewSetup
{
  GCallback onScriptMessage = nullptr; // "script-message-received::callback"
  gpointer messageData = nullptr;
  bool devTools = false;
  // Read at every signal; both must outlive the view.
  const std::string* pageUri = nullptr;
  const bool* contextMenus = nullptr;
};

// A new view (a floating reference, as from webkit_web_view_new).
WebKitWebView* CreatePageView(const PageViewSetup& setup);

// The address under which a view shows the page from its text (the page's
// file cannot be made): served from the view's own memory, to that view only.
inline constexpr char kPageTextUri[] = "ondrel-page://editor/index.html";

// Shows the page from its text, which the view keeps; `pageUri` (the one the
// view was set up with) becomes kPageTextUri, so the page gets the same
// bridge and navigation lock as its file would.
void LoadPageText(WebKitWebView* view, const std::string& html, std::string& pageUri);

// Finishes an evaluate-javascript call: true with the result as text (a
// string as it is, anything else as JSON) when there is a value; false
// otherwise, with the error (if any) left in `error` for the caller.
bool FinishScript(GObject* view, GAsyncResult* result, std::string& text, GError** error);

} // namespace odl::helper
