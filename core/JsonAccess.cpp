#include "core/JsonAccess.h"

namespace odl
{

nlohmann::json JsonGetObject(const nlohmann::json& value, const char* name)
{
  if (value.is_object() && name)
  {
    auto it = value.find(name);
    if (it != value.end() && it->is_object())
      return *it;
  }
  return nlohmann::json::object();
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
