#pragma once
// AllocationCounter: counts the calls of the global operator new made on the
// calling thread while an instance lives. The test program replaces the
// global allocation functions (AllocationCounter.cpp) so that tests can prove
// that an operation runs without allocating, or make one allocation fail.

namespace odl::test
{

class AllocationCounter
{
public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // Allocations on this thread since construction.
  long Count() const;
  // The next allocation on this thread fails as an exhausted memory would
  // (std::bad_alloc; null from the nothrow forms); the ones after succeed.
  void FailNext();

private:
  long mStart;
  bool mWasArmed;
};

} // namespace odl::test
