#pragma once
// AtomicIndexSet: a set of the indices 0..size-1 in which any number of
// threads mark indices and one thread takes them out, in ascending order. It
// is the hand-over for work that only the latest state matters for ("this
// parameter changed"): its room is fixed at construction, one bit per index,
// so it can never be full and never drops anything; an index marked again
// before it is taken is taken once. Marking and taking never lock, wait or
// allocate.
//
// Threads: Mark from any thread; TakeAll from one consumer thread at a time.
// What a marking thread wrote before Mark is visible to the consumer that
// takes the index.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace iplug
{

class AtomicIndexSet
{
public:
  explicit AtomicIndexSet(int size);
  AtomicIndexSet(const AtomicIndexSet&) = delete;
  AtomicIndexSet& operator=(const AtomicIndexSet&) = delete;

  int Size() const { return mSize; }
  // Any thread; indices outside 0..Size()-1 are ignored.
  void Mark(int index);
  // Consumer: calls visit(index) for every marked index in ascending order,
  // unmarking each before its call (a Mark during the call marks it again).
  template <class Visit> void TakeAll(Visit&& visit)
  {
    for (size_t w = 0; w < mWordCount; ++w)
    {
      uint64_t bits = mWords[w].exchange(0, std::memory_order_acquire);
      while (bits)
      {
        const int bit = __builtin_ctzll(bits);
        bits &= bits - 1;
        visit(static_cast<int>(w * 64) + bit);
      }
    }
  }

private:
  int mSize;
  size_t mWordCount;
  std::unique_ptr<std::atomic<uint64_t>[]> mWords;
};

} // namespace iplug
