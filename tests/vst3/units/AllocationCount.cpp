/*
 * Replaces every global operator new and delete so that allocations on one thread are counted
 * while an AllocationCount on that thread is alive. Each new form goes through Allocate or
 * AllocateAligned, which bump a thread_local counter only when the thread is armed, then take
 * memory from malloc or aligned_alloc. Every delete form releases with free, which suits both. An
 * AllocationCount records the counter and arms the thread, Count reports the growth since then,
 * and the destructor restores the earlier armed state.
 */
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so the plug-in's timer thread and the runtime never count.
thread_local long tAllocations = 0;
thread_local bool tArmed = false;

void* Allocate(std::size_t size)
{
  if (tArmed)
    ++tAllocations;
  // A zero-byte request asks malloc for 1 byte, so new still returns a usable non-null pointer.
  if (void* p = std::malloc(size == 0 ? 1 : size))
    return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
  if (tArmed)
    ++tAllocations;
  const std::size_t a = static_cast<std::size_t>(alignment);
  // aligned_alloc needs a size that is a multiple of the alignment, so the size is rounded up. For
  // example, 100 bytes at alignment 64 becomes (100 + 63) / 64 * 64 = 128.
  if (void* p = std::aligned_alloc(a, ((size == 0 ? 1 : size) + a - 1) / a * a))
    return p;
  throw std::bad_alloc();
}
} // namespace

namespace odltest
{

AllocationCount::AllocationCount()
    : mStart(tAllocations)
    , mWasArmed(tArmed)
{
  tArmed = true;
}

AllocationCount::~AllocationCount()
{
  // Restores the previous state rather than disarming, so when counters are nested, the inner one
  // ending leaves the outer one counting.
  tArmed = mWasArmed;
}

long AllocationCount::Count() const
{
  // The counter is shared per thread, so an outer AllocationCount also includes the allocations
  // made while an inner one was alive.
  return tAllocations - mStart;
}

} // namespace odltest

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
  // The nothrow forms turn Allocate's bad_alloc into a null return.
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
void operator delete(void* p, const std::nothrow_t&) noexcept
{
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
  std::free(p);
}
