/*
 * Converts the controller map to and from its JSON map document. Build walks parameters 0 to
 * kMapParams - 1 and skips the two reserved ones and any parameter without a controller in 0..127.
 * IsMap recognizes a document by either marker. ReadAssignments applies the same checks to each
 * entry, using GetInteger so that numbers that are too large or are not integers are dropped
 * instead of narrowed.
 */
#include "hwlink/MidiMapDocument.h"

#include <limits>

namespace odl::hwlink
{

bool MidiMapDocument::Learnable(int64_t paramIdx)
{
  return paramIdx >= 0 && paramIdx < kMapParams && paramIdx != kReservedUpper && paramIdx != kReservedLower;
}

bool MidiMapDocument::GetInteger(const nlohmann::json& object, const char* key, int64_t& out)
{
  if (!object.is_object())
    return false;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer())
    return false;
  if (it->is_number_unsigned())
  {
    const uint64_t u = it->get<uint64_t>();
    // An unsigned value above the int64_t maximum, such as 2^63, is refused instead of wrapping
    // negative.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return false;
    out = static_cast<int64_t>(u);
    return true;
  }
  // Floating-point numbers never reach here: is_number_integer rejected them.
  out = it->get<int64_t>();
  return true;
}

nlohmann::json MidiMapDocument::Build(const std::function<int32_t(int32_t)>& ccOf,
                                      const std::function<std::string(int32_t)>& nameOf,
                                      const std::string& pluginVersion)
{
  nlohmann::json assignments = nlohmann::json::array();
  for (int32_t i = 0; i < kMapParams; ++i)
  {
    if (!Learnable(i))
      continue;
    const int32_t cc = ccOf(i);
    if (cc < 0 || cc > 127)
      continue;
    assignments.push_back({{"paramIdx", i}, {"cc", cc}, {"paramName", nameOf(i)}});
  }
  return {{"format", "com.ondrel.midi-map"},
          {"kind", "midi-map"},
          {"version", 1},
          {"pluginVersion", pluginVersion},
          {"assignments", assignments}};
}

bool MidiMapDocument::IsMap(const nlohmann::json& document)
{
  if (!document.is_object())
    return false;
  const auto format = document.find("format");
  // One matching marker is enough, even when the other member names something else.
  if (format != document.end() && format->is_string() && format->get<std::string>() == "com.ondrel.midi-map")
    return true;
  const auto kind = document.find("kind");
  return kind != document.end() && kind->is_string() && kind->get<std::string>() == "midi-map";
}

std::vector<std::pair<int32_t, int32_t>> MidiMapDocument::ReadAssignments(const nlohmann::json& document)
{
  std::vector<std::pair<int32_t, int32_t>> pairs;
  if (!document.is_object())
    return pairs;
  const auto list = document.find("assignments");
  if (list == document.end() || !list->is_array())
    return pairs;
  for (const auto& entry : *list)
  {
    int64_t paramIdx = -1;
    int64_t cc = -1;
    // An entry that is not an object or lacks either key is skipped; the rest of the list is still
    // read.
    if (!GetInteger(entry, "paramIdx", paramIdx) || !GetInteger(entry, "cc", cc))
      continue;
    if (!Learnable(paramIdx) || cc < 0 || cc > 127)
      continue;
    // Duplicate parameters or controllers are all kept, in document order.
    pairs.emplace_back(static_cast<int32_t>(paramIdx), static_cast<int32_t>(cc));
  }
  return pairs;
}

} // namespace odl::hwlink
