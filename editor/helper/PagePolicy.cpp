/*
 * Judges a URI against the page's URI alone, with no state kept. A URI matches when it equals the
 * page's once its fragment is cut off. Navigation to about:blank passes only while no page is set.
 */
#include "editor/helper/PagePolicy.h"

#include <cstring>

namespace odl::helper
{

bool PagePolicy::IsPageUri(const std::string& pageUri, const char* uri)
{
  if (pageUri.empty() || !uri)
    return false;
  std::string s = uri;
  const size_t hash = s.find('#');
  if (hash != std::string::npos)
    s.erase(hash);
  return s == pageUri;
}

bool PagePolicy::AllowsNavigation(const std::string& pageUri, const char* uri)
{
  return IsPageUri(pageUri, uri) || (pageUri.empty() && uri && std::strcmp(uri, "about:blank") == 0);
}

} // namespace odl::helper
