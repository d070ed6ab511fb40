/*
 * Ensures the web view's browser-arguments variable names a device scale factor: one function
 * derives the new value from the current one, and the other writes it with setenv only when a
 * value was derived.
 */
#include "aax/AaxBrowserArguments.h"

#include <cstdlib>
#include <cstring>

#include "core/Logger.h"

namespace odl::aax
{

std::optional<std::string> BrowserArgumentsWithDeviceScale(const char* current)
{
  if (!current)
    return std::string(kForceDeviceScale);
  // Any scale factor already present, whatever its value, is kept as it stands.
  if (std::strstr(current, "--force-device-scale-factor"))
    return std::nullopt;
  std::string value = current;
  if (!value.empty())
    value += ' ';
  return value + kForceDeviceScale;
}

bool PrepareBrowserArguments()
{
  const std::optional<std::string> value = BrowserArgumentsWithDeviceScale(std::getenv(kBrowserArgumentsVariable));
  if (!value)
    return false;
  if (setenv(kBrowserArgumentsVariable, value->c_str(), 1) != 0)
  {
    ODL_LOG("PrepareBrowserArguments: could not set %s", kBrowserArgumentsVariable);
    return false;
  }
  return true;
}

} // namespace odl::aax
