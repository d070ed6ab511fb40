#pragma once
// The process's current environment, for starting programs from inside a
// plug-in module. A module's own reference to `environ` may not see it: a
// host that loads modules with RTLD_DEEPBIND (Ardour does) binds the module
// to the C library's original variable, while the program's copy of it is
// the one that the start-up code and setenv keep up to date. The variable is
// therefore looked up in the global scope, as the program itself sees it.

namespace iplug
{

char** CurrentEnvironment();

} // namespace iplug
