#pragma once
// UriLauncher: opens a web link or a document with the desktop's URI handler
// (xdg-open). The URI travels as the program's one argument, never through a
// shell. Finished programs are reaped at the next launch.

#include <string>

namespace odl
{

class UriLauncher
{
public:
  // A link the page may open: "https://..." or "http://..." (case-sensitive,
  // "http://" alone counts), with no control character anywhere.
  static bool IsAcceptedWebUrl(const std::string& url);
  // Starts program with the URI as its only argument; false when it could
  // not be started. The program is looked up in PATH when it has no slash.
  static bool Open(const std::string& program, const std::string& uri);
};

} // namespace odl
