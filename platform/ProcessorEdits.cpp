#include "platform/ProcessorEdits.h"

#include <cmath>
#include <cstring>

namespace iplug
{

namespace
{
// A NaN's bits: no value told is ever one.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Slots of a parameter in mTold: a told and a returned value per pair.
constexpr size_t kSlots = 2 * ProcessorEdits::kToldKept;

uint32_t FloatBits(double value)
{
  const float f = static_cast<float>(value);
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

uint32_t FiniteBits(double value)
{
  return std::isfinite(value) ? FloatBits(value) : kNone;
}

float BitsFloat(uint32_t bits)
{
  float f = 0.f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}
} // namespace

ProcessorEdits::ProcessorEdits(int nParams)
    : mSize(nParams > 0 ? nParams : 0)
    , mMarked(mSize)
    , mTold(std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(mSize) * kSlots))
    , mNextTold(static_cast<size_t>(mSize), 0)
    , mQuietTicks(static_cast<size_t>(mSize), -1)
{
  mOpen.reserve(static_cast<size_t>(mSize));
  ForgetAll();
}

bool ProcessorEdits::IsEcho(int paramIdx, double normalized) const
{
  if (paramIdx < 0 || paramIdx >= mSize || !std::isfinite(normalized))
    return false;
  const float value = static_cast<float>(normalized);
  const size_t first = static_cast<size_t>(paramIdx) * kSlots;
  for (size_t k = first; k < first + kSlots; ++k)
  {
    // Equal as floats, so that -0 is 0; kNone, a NaN, equals nothing.
    if (BitsFloat(mTold[k].load(std::memory_order_relaxed)) == value)
      return true;
  }
  return false;
}

void ProcessorEdits::Forget(int paramIdx)
{
  if (paramIdx < 0 || paramIdx >= mSize)
    return;
  const size_t first = static_cast<size_t>(paramIdx) * kSlots;
  for (size_t k = first; k < first + kSlots; ++k)
    mTold[k].store(kNone, std::memory_order_relaxed);
}

void ProcessorEdits::ForgetAll()
{
  for (int i = 0; i < mSize; ++i)
    Forget(i);
}

void ProcessorEdits::Told(int paramIdx, double normalized, double returned)
{
  // Stored before the host hears it: a host may hand it back from inside
  // its notification. The oldest pair makes room.
  uint8_t& next = mNextTold[static_cast<size_t>(paramIdx)];
  const size_t pair = static_cast<size_t>(paramIdx) * kSlots + 2 * static_cast<size_t>(next);
  mTold[pair].store(FiniteBits(normalized), std::memory_order_relaxed);
  mTold[pair + 1].store(FiniteBits(returned), std::memory_order_relaxed);
  next = static_cast<uint8_t>((next + 1) % kToldKept);
}

void ProcessorEdits::Close(size_t k)
{
  mQuietTicks[static_cast<size_t>(mOpen[k])] = -1;
  mOpen[k] = mOpen.back();
  mOpen.pop_back();
}

} // namespace iplug
