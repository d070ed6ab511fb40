#include "platform/ProcessorEdits.h"

#include <algorithm>
#include <climits>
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
    , mToldTick(std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(mSize) * kToldKept))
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
  const uint32_t now = mTick.load(std::memory_order_relaxed);
  const size_t first = static_cast<size_t>(paramIdx) * kSlots;
  // Ages in ticks (unsigned: they count across the wrap) of the youngest
  // told pair and of the youngest pair matching the value.
  uint32_t youngest = UINT32_MAX;
  uint32_t matching = UINT32_MAX;
  for (size_t k = first; k < first + kSlots; k += 2)
  {
    // The tick is read after the values it was stored before (release,
    // acquire), so a value is never judged by the tick of the one it
    // replaced.
    const uint32_t toldBits = mTold[k].load(std::memory_order_acquire);
    const uint32_t returnedBits = mTold[k + 1].load(std::memory_order_acquire);
    if (toldBits == kNone && returnedBits == kNone)
      continue;
    const uint32_t age = now - mToldTick[k / 2].load(std::memory_order_relaxed);
    youngest = std::min(youngest, age);
    // Equal as floats, so that -0 is 0; kNone, a NaN, equals nothing.
    if (BitsFloat(toldBits) == value || BitsFloat(returnedBits) == value)
      matching = std::min(matching, age);
  }
  // The value last told is what the parameter still holds (anything else
  // that changes it forgets the told values): that one comes back whenever
  // the host reads its controls, and changes nothing.
  return matching != UINT32_MAX && (matching <= kEchoTicks || matching == youngest);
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
  mToldTick[pair / 2].store(mTick.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mTold[pair].store(FiniteBits(normalized), std::memory_order_release);
  mTold[pair + 1].store(FiniteBits(returned), std::memory_order_release);
  next = static_cast<uint8_t>((next + 1) % kToldKept);
}

void ProcessorEdits::Close(size_t k)
{
  mQuietTicks[static_cast<size_t>(mOpen[k])] = -1;
  mOpen[k] = mOpen.back();
  mOpen.pop_back();
}

} // namespace iplug
