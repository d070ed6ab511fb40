/*
 * Turns a FileDialogRequest into the JSON text the helper reads, and back. Encoding writes every
 * field. Decoding checks each member's type and builds a fresh request, which replaces the
 * caller's only when every check passes. A missing member takes the default: false for flags,
 * empty for texts and filters.
 */
#include "core/FileDialogRequestJson.h"

#include <nlohmann/json.hpp>

#include "platform/JsonParse.h"

namespace odl
{

namespace
{
// A missing key clears `out` and counts as success. A key holding anything but a string fails the
// whole decode.
bool StringAt(const nlohmann::json& j, const char* key, std::string& out)
{
  const auto it = j.find(key);
  if (it == j.end())
  {
    out.clear();
    return true;
  }
  if (!it->is_string())
    return false;
  out = it->get<std::string>();
  return true;
}
} // namespace

std::string EncodeFileDialogRequest(const FileDialogRequest& request)
{
  nlohmann::json filters = nlohmann::json::array();
  // Each filter travels as a two-element array, [name, pattern], in the order given, so the first
  // stays the selected one.
  for (const auto& f : request.filters)
    filters.push_back({f.name, f.pattern});
  const nlohmann::json j = {{"folder", request.pickFolder},
                            {"save", request.save},
                            {"filters", filters},
                            {"extension", request.defaultExtension},
                            {"initialFolder", request.initialFolder.string()},
                            {"fileName", request.fileName},
                            {"title", request.title}};
  // Invalid UTF-8 (a folder name from a foreign file system) becomes U+FFFD:
  // such a folder is then not found and the chooser opens at its own place.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool DecodeFileDialogRequest(const std::string& json, FileDialogRequest& request)
{
  const nlohmann::json j = iplug::ParseJson(json);
  if (j.is_discarded() || !j.is_object())
    return false;
  FileDialogRequest r;
  const auto folder = j.find("folder");
  const auto save = j.find("save");
  // Both flags are type-checked before either is read, so get<bool> cannot throw.
  if ((folder != j.end() && !folder->is_boolean()) || (save != j.end() && !save->is_boolean()))
    return false;
  r.pickFolder = folder != j.end() && folder->get<bool>();
  r.save = save != j.end() && save->get<bool>();
  const auto filters = j.find("filters");
  if (filters != j.end())
  {
    if (!filters->is_array())
      return false;
    for (const auto& f : *filters)
    {
      // One filter that is not exactly two strings rejects the whole request, not just that
      // filter.
      if (!f.is_array() || f.size() != 2 || !f[0].is_string() || !f[1].is_string())
        return false;
      r.filters.push_back({f[0].get<std::string>(), f[1].get<std::string>()});
    }
  }
  std::string initialFolder;
  if (!StringAt(j, "extension", r.defaultExtension) || !StringAt(j, "initialFolder", initialFolder) ||
      !StringAt(j, "fileName", r.fileName) || !StringAt(j, "title", r.title))
    return false;
  r.initialFolder = initialFolder;
  // Reached only after every check, so a rejected message leaves `request` as it was.
  request = std::move(r);
  return true;
}

} // namespace odl
