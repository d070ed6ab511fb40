// ondrel-crashprobe: installs the standalone program's crash handler and then
// dies in the way its one argument names, for the crash handler's tests.
//   segv | terminate | throwint | abort | purecall | twothreads

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "standalone/CrashHandler.h"

namespace
{
struct Base
{
  virtual ~Base()
  {
    // Through a pointer the compiler cannot see through: the call goes by
    // the object's table, which is Base's while Base is being destroyed.
    Base* volatile self = this;
    self->F();
  }
  virtual void F() = 0;
};
struct Derived : Base
{
  void F() override {}
};

void Segv()
{
  volatile int* p = nullptr;
  *p = 1;
}
} // namespace

int main(int argc, char** argv)
{
  if (argc < 2)
    return 2;
  odl::app::CrashHandler::Install();
  const std::string what = argv[1];
  if (what == "segv")
    Segv();
  else if (what == "terminate")
    throw std::runtime_error("probe failure");
  else if (what == "throwint")
    throw 42;
  else if (what == "abort")
    std::abort();
  else if (what == "purecall")
  {
    Derived d;
  }
  else if (what == "twothreads")
  {
    std::atomic<int> ready{0};
    auto crash = [&ready]
    {
      ready.fetch_add(1);
      while (ready.load() < 2)
      {
      }
      Segv();
    };
    std::thread a(crash), b(crash);
    a.join();
    b.join();
  }
  return 3; // should not get here
}
