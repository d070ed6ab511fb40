/*
 * Push writes each message as a two-byte length, low byte first, then its bytes, wrapping around
 * the vector. It publishes the new write index with release only after both copies, and PeekSize
 * and Pop read that index with acquire. The consumer therefore never sees a length whose bytes are
 * not yet in place, and Pop frees a message only after copying it out.
 */
#include "platform/SysExByteRing.h"

namespace iplug
{

// One byte more than the capacity: equal indices mean empty, so a ring filled to its last byte
// would otherwise look empty.
SysExByteRing::SysExByteRing(size_t capacityBytes)
    : mData(capacityBytes + 1, 0)
{
}

void SysExByteRing::CopyIn(size_t pos, const uint8_t* src, size_t n)
{
  for (size_t k = 0; k < n; ++k)
    mData[(pos + k) % mData.size()] = src[k];
}

void SysExByteRing::CopyOut(size_t pos, uint8_t* dst, size_t n) const
{
  for (size_t k = 0; k < n; ++k)
    dst[k] = mData[(pos + k) % mData.size()];
}

bool SysExByteRing::Push(const uint8_t* data, int size)
{
  if (data == nullptr || size <= 0 || size > kMaxMessageBytes)
    return false;
  const size_t n = static_cast<size_t>(size);
  const size_t w = mWriteIndex.load(std::memory_order_relaxed);
  const size_t r = mReadIndex.load(std::memory_order_acquire);
  const size_t free = CapacityBytes() - Used(w, r);
  // The two length bytes count too: with 10 bytes free, a message of 8 fits exactly and one of 9
  // is refused.
  if (n + 2 > free)
    return false;
  const uint8_t header[2] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
  CopyIn(w, header, 2);
  CopyIn(w + 2, data, n);
  mWriteIndex.store((w + 2 + n) % mData.size(), std::memory_order_release);
  return true;
}

int SysExByteRing::PeekSize() const
{
  const size_t r = mReadIndex.load(std::memory_order_relaxed);
  const size_t w = mWriteIndex.load(std::memory_order_acquire);
  if (Used(w, r) < 2)
    return 0;
  uint8_t header[2];
  CopyOut(r, header, 2);
  return header[0] | (header[1] << 8);
}

int SysExByteRing::Pop(uint8_t* buffer, int capacity)
{
  const int size = PeekSize();
  if (size <= 0 || buffer == nullptr || capacity < size)
    return 0;
  const size_t r = mReadIndex.load(std::memory_order_relaxed);
  CopyOut(r + 2, buffer, static_cast<size_t>(size));
  mReadIndex.store((r + 2 + static_cast<size_t>(size)) % mData.size(), std::memory_order_release);
  return size;
}

} // namespace iplug
