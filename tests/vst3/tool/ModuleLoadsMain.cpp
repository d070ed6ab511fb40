// vst3_module_loads: loads and unloads the built VST3 modules in a process of
// its own, as a host that scans plug-ins or holds both editions does, for the
// tests of what one process does to the log (tests/vst3/Vst3ModuleLogTest.cpp).
// The arguments are steps, run in order:
//   load PATH       dlopen the module (as a host does, without RTLD_DEEPBIND,
//                   so that it finds this program's flock), ModuleEntry,
//                   GetPluginFactory; it becomes the module the next steps use
//   log             create an instance of the module's class and release it
//                   (its construction logs)
//   unload          release the factory, ModuleExit, dlclose the module
//                   loaded last
//   limit-size N    lower the file size limit to N bytes; "unlimit-size"
//                   puts it back
//   use-up-fds      take every descriptor the process may have (under a
//                   limit of 256); "free-fds" gives them back
//   slow-refusals N each refused try of a lock takes N ms more (a busy
//                   machine)
//   wait            print "waiting" and wait for a line on standard input
//   report          print "refused-lock-tries N" (the tries of flock that found
//                   a lock held by another) and "log-descriptors N" (the
//                   descriptors open on files named ondrel*)
// Exits 0 when every step worked, else 2 with a message on standard error.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"

namespace
{
std::atomic<int> gRefusedLockTries{0};
std::atomic<int> gSlowRefusalsMs{0};
} // namespace

// Every flock of the process, the loaded modules' included (they find it in
// the global scope before the C library's): counted when the lock is held by
// another.
extern "C" int flock(int fd, int operation)
{
  using FlockFunction = int (*)(int, int);
  static const FlockFunction real = reinterpret_cast<FlockFunction>(::dlsym(RTLD_NEXT, "flock"));
  const int result = real(fd, operation);
  if (result != 0 && errno == EWOULDBLOCK)
  {
    const int saved = errno;
    gRefusedLockTries.fetch_add(1);
    if (const int ms = gSlowRefusalsMs.load())
    {
      struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
      while (::nanosleep(&pause, &pause) != 0 && errno == EINTR)
      {
      }
    }
    errno = saved;
  }
  return result;
}

namespace
{
using namespace Steinberg;

struct Module
{
  void* handle = nullptr;
  IPluginFactory* factory = nullptr;
};

[[noreturn]] void Fail(const std::string& what)
{
  std::fprintf(stderr, "vst3_module_loads: %s\n", what.c_str());
  std::exit(2);
}

Module Load(const std::string& path)
{
  Module module;
  module.handle = ::dlopen(path.c_str(), RTLD_LOCAL | RTLD_LAZY);
  if (!module.handle)
    Fail(std::string("dlopen: ") + ::dlerror());
  const auto entry = reinterpret_cast<bool (*)(void*)>(::dlsym(module.handle, "ModuleEntry"));
  const auto getFactory = reinterpret_cast<IPluginFactory*(PLUGIN_API*)()>(::dlsym(module.handle, "GetPluginFactory"));
  if (!entry || !getFactory || !entry(module.handle))
    Fail("ModuleEntry failed for " + path);
  module.factory = getFactory();
  if (!module.factory)
    Fail("no factory in " + path);
  return module;
}

void CreateInstance(const Module& module)
{
  PClassInfo info;
  if (module.factory->getClassInfo(0, &info) != kResultOk)
    Fail("no class");
  void* object = nullptr;
  // A failed construction is logged as well: either way the module logs.
  if (module.factory->createInstance(info.cid, Vst::IComponent::iid, &object) == kResultOk && object)
    static_cast<FUnknown*>(object)->release();
}

void Unload(Module& module)
{
  module.factory->release();
  const auto exit = reinterpret_cast<bool (*)()>(::dlsym(module.handle, "ModuleExit"));
  if (!exit || !exit())
    Fail("ModuleExit failed");
  if (::dlclose(module.handle) != 0)
    Fail(std::string("dlclose: ") + ::dlerror());
  module = Module();
}

// Sets a soft limit, returning the one it replaces.
rlim_t SetSoftLimit(int resource, rlim_t value)
{
  struct rlimit limit;
  if (::getrlimit(resource, &limit) != 0)
    Fail("getrlimit");
  const rlim_t old = limit.rlim_cur;
  limit.rlim_cur = std::min(value, limit.rlim_max);
  if (::setrlimit(resource, &limit) != 0)
    Fail("setrlimit");
  return old;
}

int LogDescriptors()
{
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
  {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
    if (!ec && target.filename().string().rfind("ondrel", 0) == 0)
      ++count;
  }
  return count;
}
} // namespace

int main(int argc, char** argv)
{
  std::vector<Module> loaded;
  std::vector<int> heldFds;
  rlim_t sizeLimit = RLIM_INFINITY, fdLimit = RLIM_INFINITY;
  for (int i = 1; i < argc; ++i)
  {
    const std::string step = argv[i];
    const auto argument = [&]() -> std::string
    {
      if (i + 1 >= argc)
        Fail(step + " needs an argument");
      return argv[++i];
    };
    if (step == "load")
      loaded.push_back(Load(argument()));
    else if (step == "log" || step == "unload")
    {
      if (loaded.empty())
        Fail(step + " without a loaded module");
      if (step == "log")
        CreateInstance(loaded.back());
      else
      {
        Unload(loaded.back());
        loaded.pop_back();
      }
    }
    else if (step == "limit-size")
      sizeLimit = SetSoftLimit(RLIMIT_FSIZE, std::stoul(argument()));
    else if (step == "unlimit-size")
      SetSoftLimit(RLIMIT_FSIZE, sizeLimit);
    else if (step == "use-up-fds")
    {
      fdLimit = SetSoftLimit(RLIMIT_NOFILE, 256);
      for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        heldFds.push_back(fd);
      if (errno != EMFILE)
        Fail("descriptors not used up");
    }
    else if (step == "free-fds")
    {
      for (int fd : heldFds)
        ::close(fd);
      heldFds.clear();
      SetSoftLimit(RLIMIT_NOFILE, fdLimit);
    }
    else if (step == "slow-refusals")
      gSlowRefusalsMs.store(std::stoi(argument()));
    else if (step == "wait")
    {
      std::printf("waiting\n");
      std::fflush(stdout);
      char line[16];
      if (!std::fgets(line, sizeof(line), stdin))
        Fail("no line to go on");
    }
    else if (step == "report")
    {
      std::printf("refused-lock-tries %d\nlog-descriptors %d\n", gRefusedLockTries.load(), LogDescriptors());
      std::fflush(stdout);
    }
    else
      Fail("unknown step " + step);
  }
  return 0;
}
