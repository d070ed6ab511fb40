#pragma once
// Counts the global operator new calls of the calling thread while armed. This
// test program replaces the global allocation functions (AllocationCount.cpp).

namespace odltest
{

class AllocationCount
{
public:
  AllocationCount();
  ~AllocationCount();
  AllocationCount(const AllocationCount&) = delete;
  AllocationCount& operator=(const AllocationCount&) = delete;
  long Count() const;

private:
  long mStart;
  bool mWasArmed;
};

} // namespace odltest
