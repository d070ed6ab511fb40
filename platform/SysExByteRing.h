#pragma once
// SysExByteRing: a single-producer, single-consumer ring of System Exclusive
// messages kept as bytes, each stored as a two-byte length and its bytes and
// committed whole, so the reader never sees part of a message. Sized at
// construction; a push that does not fit fails and the message is dropped.
// Neither side allocates or locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace iplug
{

class SysExByteRing
{
public:
  // Messages longer than this are refused.
  static constexpr int kMaxMessageBytes = 65535;
  // What each message takes besides its bytes: its length.
  static constexpr size_t kLengthBytes = 2;

  explicit SysExByteRing(size_t capacityBytes);
  SysExByteRing(const SysExByteRing&) = delete;
  SysExByteRing& operator=(const SysExByteRing&) = delete;

  // Producer side: false when the message is empty, too long or does not fit.
  bool Push(const uint8_t* data, int size);
  // Consumer side: the size of the oldest message, 0 when none waits.
  int PeekSize() const;
  // Consumer side: copies the oldest message into `buffer` and removes it;
  // returns its size, 0 when none waits or it does not fit (then it stays).
  int Pop(uint8_t* buffer, int capacity);

  size_t CapacityBytes() const { return mData.size() - 1; }
  // Either side: the bytes the waiting messages take, lengths included. The
  // other side may change it at any time: to the producer it is at most
  // what waits, to the consumer at least.
  size_t UsedBytes() const
  {
    return Used(mWriteIndex.load(std::memory_order_acquire), mReadIndex.load(std::memory_order_acquire));
  }

private:
  size_t Used(size_t w, size_t r) const { return (w + mData.size() - r) % mData.size(); }
  void CopyIn(size_t pos, const uint8_t* src, size_t n);
  void CopyOut(size_t pos, uint8_t* dst, size_t n) const;

  std::vector<uint8_t> mData;
  alignas(64) std::atomic<size_t> mWriteIndex{0};
  alignas(64) std::atomic<size_t> mReadIndex{0};
};

} // namespace iplug
