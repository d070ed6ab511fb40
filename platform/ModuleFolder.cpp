/*
 * Finds the loaded file that holds this function's code through dladdr and returns its folder, or
 * an empty text when unknown.
 */
#include "platform/ModuleFolder.h"

#include <dlfcn.h>

namespace iplug
{

std::string ModuleFolder()
{
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || !info.dli_fname)
    return std::string();
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

} // namespace iplug
