#include "platform/JsonParse.h"

namespace iplug
{

nlohmann::json ParseJson(std::string_view text, JsonParseOutcome* outcome)
{
  bool tooDeep = false;
  // The callback sees each container start with the number of containers
  // around it; returning false drops that container, and the flag turns the
  // whole parse into a refusal once the walk has reached the end.
  const nlohmann::json::parser_callback_t limit =
      [&tooDeep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&)
  {
    if (tooDeep)
      return false;
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth)
    {
      tooDeep = true;
      return false;
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), limit, false, false);
  JsonParseOutcome why = JsonParseOutcome::Parsed;
  if (tooDeep)
  {
    why = JsonParseOutcome::TooDeep;
    value = nlohmann::json(nlohmann::json::value_t::discarded);
  }
  else if (value.is_discarded())
  {
    why = JsonParseOutcome::Invalid;
  }
  if (outcome)
    *outcome = why;
  return value;
}

} // namespace iplug
