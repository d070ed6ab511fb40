#include "platform/ProcessEnvironment.h"

#include <dlfcn.h>

extern char** environ;

namespace iplug
{

char** CurrentEnvironment()
{
  // The program's own scope first (RTLD_DEFAULT would start from this
  // module's deep-bound scope again).
  if (void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD))
  {
    void* symbol = dlsym(program, "environ");
    dlclose(program);
    if (symbol)
      return *static_cast<char***>(symbol);
  }
  return environ;
}

} // namespace iplug
