#pragma once
// PagePolicy: what a WebKitGTK view of the editor page may show and hear,
// shared by the editor helper program and the standalone program. The view
// shows the page's own file (any fragment) and, while no page is set, the
// blank document that an HTML text of ours loads into; the page's messages
// count only while the view is on the page's file.

#include <string>

namespace odl::helper
{

class PagePolicy
{
public:
  // The URI without its fragment equals the page's (never for an empty page URI).
  static bool IsPageUri(const std::string& pageUri, const char* uri);
  // Whether a navigation to `uri` may go ahead.
  static bool AllowsNavigation(const std::string& pageUri, const char* uri);
};

} // namespace odl::helper
