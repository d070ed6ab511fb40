#include "resources/IndexHtml.h"

#include <cstddef>

// Defined by the generated assembly file that includes the built page.
extern "C"
{
  __attribute__((visibility("hidden"))) extern const char odl_index_html_begin[];
  __attribute__((visibility("hidden"))) extern const char odl_index_html_end[];
}

namespace odl
{

std::string_view IndexHtml()
{
  return {odl_index_html_begin, static_cast<std::size_t>(odl_index_html_end - odl_index_html_begin)};
}

} // namespace odl
