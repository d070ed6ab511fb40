/*
 * Builds the bit words zeroed and marks by atomic OR, so concurrent Marks never lose each other's
 * bits.
 */
#include "platform/AtomicIndexSet.h"

namespace iplug
{

AtomicIndexSet::AtomicIndexSet(int size)
    : mSize(size > 0 ? size : 0)
    , mWordCount((static_cast<size_t>(mSize) + 63) / 64)
    , mWords(new std::atomic<uint64_t>[mWordCount > 0 ? mWordCount : 1])
{
  for (size_t w = 0; w < (mWordCount > 0 ? mWordCount : 1); ++w)
    mWords[w].store(0, std::memory_order_relaxed);
}

void AtomicIndexSet::Mark(int index)
{
  if (index < 0 || index >= mSize)
    return;
  const size_t i = static_cast<size_t>(index);
  // Index 70 sets bit 6 of word 1; release pairs with TakeAll's acquire exchange.
  mWords[i / 64].fetch_or(uint64_t{1} << (i % 64), std::memory_order_release);
}

} // namespace iplug
