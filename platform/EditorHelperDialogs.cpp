/*
 * Builds and reads the one-line JSON answers to file-dialog requests: AnswerLine writes an id with
 * a path or null, and ParseAnswer recognises such a line and keeps only absolute paths without NUL
 * bytes.
 */
#include "platform/EditorHelperDialogs.h"

#include <nlohmann/json.hpp>

#include "platform/JsonParse.h"

namespace iplug
{

std::string EditorHelperDialogs::AnswerLine(uint64_t id, const std::string* path)
{
  nlohmann::json j = {{"ev", "dialog"}, {"id", id}, {"path", nullptr}};
  if (path)
  {
    // A path that is not valid UTF-8 cannot travel unchanged: it is not handed on.
    j["path"] = *path;
    // dump throws on a string that is not valid UTF-8; the answer then goes out with the same id
    // as cancelled.
    try
    {
      return j.dump();
    }
    catch (const nlohmann::json::exception&)
    {
      j["path"] = nullptr;
    }
  }
  return j.dump();
}

bool EditorHelperDialogs::ParseAnswer(const std::string& line, uint64_t& id, std::optional<std::string>& path)
{
  const nlohmann::json j = ParseJson(line);
  if (j.is_discarded() || !j.is_object())
    return false;
  const auto ev = j.find("ev");
  const auto idIt = j.find("id");
  if (ev == j.end() || !ev->is_string() || ev->get_ref<const std::string&>() != "dialog" || idIt == j.end() ||
      !idIt->is_number_unsigned())
    return false;
  id = idIt->get<uint64_t>();
  path.reset();
  const auto p = j.find("path");
  if (p != j.end() && p->is_string())
  {
    const std::string& text = p->get_ref<const std::string&>();
    if (!text.empty() && text.front() == '/' && text.find('\0') == std::string::npos)
      path = text;
  }
  return true;
}

} // namespace iplug
