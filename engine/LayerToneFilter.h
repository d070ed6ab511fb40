#pragma once
// The fixed tone of a layer's voice sum: low shelf, presence peak and high shelf,
// then an eighth-order Butterworth low-pass at 0.45 x rate against aliasing.

#include "engine/Biquad.h"

#include <array>

namespace odl::dsp
{

class LayerToneFilter
{
public:
  static constexpr int kSections = 7;

  // Rates not above 0 count as 48000. Keeps the states (call Reset to clear).
  void Design(double rateHz);
  double Process(double x) noexcept;
  void Reset() noexcept;

  const Biquad& Section(int i) const { return mSections[static_cast<std::size_t>(i)]; }

private:
  std::array<Biquad, kSections> mSections{};
};

} // namespace odl::dsp
