#pragma once
// The one way JSON from outside the program is parsed: files, page messages,
// the editor helper's lines and the host state. Without exceptions and
// comments, and with a nesting limit: the JSON library copies, compares and
// serialises values by recursion, so a value nested a few hundred thousand
// levels deep (a 400 KB file) would overflow the stack of whatever walks it
// next. The parse itself is iterative, so refusing such text costs only time
// linear in its length.

#include <string_view>

#include <nlohmann/json.hpp>

namespace iplug
{

// Deepest nesting of arrays and objects accepted. Real documents nest fewer
// than ten levels (a patch document four, the page's own state a few more).
inline constexpr int kMaxJsonDepth = 256;

enum class JsonParseOutcome
{
  Parsed,
  Invalid, // not exactly one JSON value (trailing text, a comment, bad UTF-8)
  TooDeep  // arrays and objects nested deeper than kMaxJsonDepth
};

// The value of the text, or a discarded value (is_discarded()) when the text
// is refused; `outcome` (optional) says which. Never throws for any input.
nlohmann::json ParseJson(std::string_view text, JsonParseOutcome* outcome = nullptr);

} // namespace iplug
