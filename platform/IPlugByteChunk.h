#pragma once
// IByteChunk: a growable byte buffer for host state. Numbers are stored in the
// machine's byte order (little-endian on every target). Reads take a start
// position and return the position after the item, or -1 when the chunk is too
// short; a failed read changes nothing.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace iplug
{

class IByteChunk
{
public:
  IByteChunk() = default;

  int Size() const { return static_cast<int>(mBytes.size()); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(static_cast<size_t>(size < 0 ? 0 : size)); }

  int PutBytes(const void* data, int size)
  {
    if (size <= 0)
      return Size();
    const size_t at = mBytes.size();
    mBytes.resize(at + static_cast<size_t>(size));
    std::memcpy(mBytes.data() + at, data, static_cast<size_t>(size));
    return Size();
  }

  int GetBytes(void* out, int size, int startPos) const
  {
    if (size < 0 || startPos < 0 || startPos > Size() || size > Size() - startPos)
      return -1;
    if (size > 0)
      std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
    return startPos + size;
  }

  template <typename T> int Put(const T* value)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }

  template <typename T> int Get(T* value, int startPos) const
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  // A string as an int32 length followed by its bytes, no terminator.
  int PutStr(const std::string& str)
  {
    const int32_t n = static_cast<int32_t>(str.size());
    Put(&n);
    return PutBytes(str.data(), n);
  }

  // Refuses a negative length or one that runs past the end (returns -1 and
  // leaves str untouched).
  int GetStr(std::string& str, int startPos) const
  {
    int32_t n = 0;
    const int pos = Get(&n, startPos);
    if (pos < 0 || n < 0 || n > Size() - pos)
      return -1;
    str.assign(reinterpret_cast<const char*>(mBytes.data()) + pos, static_cast<size_t>(n));
    return pos + n;
  }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
