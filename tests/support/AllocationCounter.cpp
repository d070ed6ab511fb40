/*
 * Replaces the global operator new and delete so that a test can count the allocations made on its
 * thread, or make one of them fail. Every form of new goes through Allocate or AllocateAligned.
 * Each of these first calls Account, which reads three thread-local flags that AllocationCounter
 * sets and resets. The nothrow forms catch the thrown std::bad_alloc and return null instead.
 * Every form of delete hands the pointer to std::free, which matches both malloc and
 * aligned_alloc.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Thread-local so that allocations of other threads (gtest, sanitizer
// runtimes) never count.
thread_local long tAllocations = 0;
thread_local bool tArmed = false;
thread_local bool tFailNext = false;

// Counts the allocation, or throws when told to fail it.
void Account()
{
  // A requested failure comes before counting, so the failed allocation is not counted. The flag
  // clears at once, so only one allocation fails.
  if (tFailNext)
  {
    tFailNext = false;
    throw std::bad_alloc();
  }
  if (tArmed)
    ++tAllocations;
}

void* Allocate(std::size_t size)
{
  Account();
  // malloc(0) may return null, and that would read as exhausted memory here, so a zero-size
  // request asks for one byte.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
  Account();
  const std::size_t a = static_cast<std::size_t>(alignment);
  // aligned_alloc needs a size that is a multiple of the alignment. For example, 10 bytes at
  // alignment 16 gives (10+15)/16*16 = 16, and 0 bytes becomes 1 and then 16.
  const std::size_t rounded = ((size == 0 ? 1 : size) + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded);
  if (p == nullptr)
    throw std::bad_alloc();
  return p;
}
} // namespace

namespace odl::test
{

// The count starts from the thread's running total. A nested counter therefore sees only its own
// allocations, while the outer counter still sees them too.
AllocationCounter::AllocationCounter()
    : mStart(tAllocations)
    , mWasArmed(tArmed)
{
  tArmed = true;
}

AllocationCounter::~AllocationCounter()
{
  // Restores the state of any enclosing counter. A FailNext that no allocation used up does not
  // outlive this counter.
  tArmed = mWasArmed;
  tFailNext = false;
}

void AllocationCounter::FailNext()
{
  tFailNext = true;
}

long AllocationCounter::Count() const
{
  return tAllocations - mStart;
}

} // namespace odl::test

void* operator new(std::size_t size)
{
  return Allocate(size);
}
void* operator new[](std::size_t size)
{
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  // Turns the bad_alloc from FailNext, or from a null malloc, into the null result that nothrow
  // new must give.
  try
  {
    return Allocate(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
  try
  {
    return Allocate(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
  return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
  return AllocateAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  try
  {
    return AllocateAligned(size, alignment);
  }
  catch (...)
  {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
  try
  {
    return AllocateAligned(size, alignment);
  }
  catch (...)
  {
    return nullptr;
  }
}

void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete[](void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
  std::free(p);
}
