#pragma once
// IPlugQueue: a single-producer, single-consumer ring. A queue for N records
// holds N + 1 slots; a push into a full queue fails and the record is dropped.
// Exactly one thread pushes and exactly one thread pops.

#include <atomic>
#include <cstddef>
#include <vector>

namespace iplug
{

template <typename T> class IPlugQueue
{
public:
  explicit IPlugQueue(int capacity = 0) { Resize(capacity); }
  IPlugQueue(const IPlugQueue&) = delete;
  IPlugQueue& operator=(const IPlugQueue&) = delete;

  // Not thread safe: call before the queue is shared.
  void Resize(int capacity)
  {
    mData.assign(static_cast<size_t>(capacity < 0 ? 0 : capacity) + 1, T{});
    mWriteIndex.store(0, std::memory_order_relaxed);
    mReadIndex.store(0, std::memory_order_relaxed);
  }

  // Producer side.
  bool Push(const T& item)
  {
    const size_t w = mWriteIndex.load(std::memory_order_relaxed);
    const size_t next = Next(w);
    if (next == mReadIndex.load(std::memory_order_acquire))
      return false;
    mData[w] = item;
    mWriteIndex.store(next, std::memory_order_release);
    return true;
  }

  // Consumer side.
  bool Pop(T& item)
  {
    const size_t r = mReadIndex.load(std::memory_order_relaxed);
    if (r == mWriteIndex.load(std::memory_order_acquire))
      return false;
    item = mData[r];
    mReadIndex.store(Next(r), std::memory_order_release);
    return true;
  }

  // Consumer side: the oldest record without removing it, or nullptr.
  const T* Peek() const
  {
    const size_t r = mReadIndex.load(std::memory_order_relaxed);
    if (r == mWriteIndex.load(std::memory_order_acquire))
      return nullptr;
    return &mData[r];
  }

  size_t ElementsAvailable() const
  {
    const size_t w = mWriteIndex.load(std::memory_order_acquire);
    const size_t r = mReadIndex.load(std::memory_order_acquire);
    return (w + mData.size() - r) % mData.size();
  }

  int Capacity() const { return static_cast<int>(mData.size()) - 1; }

private:
  size_t Next(size_t i) const { return (i + 1) % mData.size(); }

  std::vector<T> mData;
  alignas(64) std::atomic<size_t> mWriteIndex{0};
  alignas(64) std::atomic<size_t> mReadIndex{0};
};

} // namespace iplug
