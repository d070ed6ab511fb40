/*
 * Non-throwing getters that fall back when the value, member or type does not fit.
 */
#include "core/JsonAccess.h"

namespace odl
{

const nlohmann::json& JsonGetObject(const nlohmann::json& value, const char* name)
{
  // A static empty object, so a reference can still be returned when the member is missing.
  static const nlohmann::json empty = nlohmann::json::object();
  if (value.is_object() && name)
  {
    auto it = value.find(name);
    if (it != value.end() && it->is_object())
      return *it;
  }
  return empty;
}

std::string JsonGetString(const nlohmann::json& value, const char* name, const std::string& fallback)
{
  if (value.is_object() && name)
  {
    auto it = value.find(name);
    if (it != value.end() && it->is_string())
      return it->get<std::string>();
  }
  return fallback;
}

} // namespace odl
