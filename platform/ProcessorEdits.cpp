#include "platform/ProcessorEdits.h"

#include <cmath>
#include <cstring>

namespace iplug
{

namespace
{
// A NaN's bits: no value told is ever one.
constexpr uint32_t kNone = 0xFFFFFFFFu;

uint32_t FloatBits(double value)
{
  const float f = static_cast<float>(value);
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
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
    , mTold(std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(mSize)))
    , mQuietTicks(static_cast<size_t>(mSize), -1)
{
  mOpen.reserve(static_cast<size_t>(mSize));
  ForgetAll();
}

bool ProcessorEdits::IsEcho(int paramIdx, double normalized) const
{
  if (paramIdx < 0 || paramIdx >= mSize || !std::isfinite(normalized))
    return false;
  const uint32_t told = mTold[static_cast<size_t>(paramIdx)].load(std::memory_order_relaxed);
  // Equal as floats, so that -0 is 0; kNone, a NaN, equals nothing.
  return told != kNone && BitsFloat(told) == static_cast<float>(normalized);
}

void ProcessorEdits::Forget(int paramIdx)
{
  if (paramIdx >= 0 && paramIdx < mSize)
    mTold[static_cast<size_t>(paramIdx)].store(kNone, std::memory_order_relaxed);
}

void ProcessorEdits::ForgetAll()
{
  for (int i = 0; i < mSize; ++i)
    Forget(i);
}

void ProcessorEdits::Told(int paramIdx, double normalized)
{
  // Stored before the host hears it: a host may hand it back from inside
  // its notification.
  mTold[static_cast<size_t>(paramIdx)].store(std::isfinite(normalized) ? FloatBits(normalized) : kNone,
                                             std::memory_order_relaxed);
}

void ProcessorEdits::Close(size_t k)
{
  mQuietTicks[static_cast<size_t>(mOpen[k])] = -1;
  mOpen[k] = mOpen.back();
  mOpen.pop_back();
}

} // namespace iplug
