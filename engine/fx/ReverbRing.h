#pragma once
// ReverbRing: a fixed ring buffer of the reverb, capacity a power of two, read
// by masking the index with capacity - 1.
//
// Clearing costs O(1): the ring counts the samples written since it was last
// cleared and reads every older position as silence. A reverb holds several
// megabytes of lines, and a Reset, a bypass or a mode change on the audio
// thread must not sweep through all of them; the stale samples are simply
// overwritten as the write index comes round again. Observably a cleared ring
// is a ring full of zeros.

#include <array>
#include <cmath>
#include <cstdint>

namespace odl::dsp
{

// The length of a reverb line: trunc(value + 0.5) clamped into
// lowest..highest; clamped before the conversion so that absurd rates cannot
// overflow it.
inline std::uint32_t RoundedLength(double value, std::uint32_t lowest, std::uint32_t highest) noexcept
{
  const double rounded = std::trunc(value + 0.5);
  if (!(rounded > static_cast<double>(lowest)))
    return lowest;
  if (rounded > static_cast<double>(highest))
    return highest;
  return static_cast<std::uint32_t>(rounded);
}

template <std::uint32_t Capacity> class ReverbRing
{
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "ring capacity must be a power of two");

public:
  static constexpr std::uint32_t kCapacity = Capacity;
  static constexpr std::uint32_t kMask = Capacity - 1;

  // Forgets every sample and puts the write index back at 0.
  void Clear()
  {
    mWriteIndex = 0;
    mWrittenCount = 0;
  }

  // The position that the next Write fills.
  std::uint32_t WriteIndex() const { return mWriteIndex; }

  // The sample at a ring position (wrapped by masking); 0 for a position not
  // written since the last Clear.
  double At(std::uint32_t position) const
  {
    position &= kMask;
    // 0 for the most recent write, Capacity - 1 for the oldest sample.
    const std::uint32_t age = (mWriteIndex - 1u - position) & kMask;
    return age < mWrittenCount ? mData[position] : 0.0;
  }

  // The sample written delaySamples writes ago: 1 is the most recent one,
  // Capacity the oldest the ring holds.
  double Delayed(std::uint32_t delaySamples) const { return At(mWriteIndex - delaySamples); }

  // Linear interpolation at a fractional ring position in [0, Capacity].
  double Interpolated(double position) const
  {
    const auto i0 = static_cast<std::uint32_t>(position);
    const double fraction = position - static_cast<double>(i0);
    const double a = At(i0);
    const double b = At(i0 + 1u);
    return a + fraction * (b - a);
  }

  // Linear interpolation at the write index minus a fractional distance in
  // [0, Capacity), the position wrapped by adding the capacity when negative.
  double InterpolatedBehind(double distanceSamples) const
  {
    double position = static_cast<double>(mWriteIndex) - distanceSamples;
    if (position < 0.0)
      position += static_cast<double>(Capacity);
    return Interpolated(position);
  }

  void Write(double value)
  {
    mData[mWriteIndex] = value;
    mWriteIndex = (mWriteIndex + 1u) & kMask;
    if (mWrittenCount < Capacity)
      ++mWrittenCount;
  }

private:
  std::array<double, Capacity> mData{};
  std::uint32_t mWriteIndex = 0;
  // Writes since the last Clear, saturating at Capacity.
  std::uint32_t mWrittenCount = 0;
};

} // namespace odl::dsp
