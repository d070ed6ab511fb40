#pragma once

#include <string_view>

namespace odl
{

// The editor page: one self-contained UTF-8 HTML file (its scripts, styles
// and fonts inlined), built from editor/page/ and linked into the program.
// The bytes live as long as the program; the view never ends in a zero byte
// of its own, though one follows it in memory.
std::string_view IndexHtml();

} // namespace odl
