#pragma once
// DiffuserChain: Schroeder allpass diffusers in series, the front of every
// reverb core. Diffuser i, with gain g and its line's sample d from `length`
// samples back, writes v = x - g d into its line and passes on g v + d.
// Diffusion 0 (every gain 0) turns the chain into plain delays.
//
// Header only: Process runs once per sample of the reverb. Audio thread only;
// Clear costs O(1) (ReverbRing).

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/DspMath.h"
#include "engine/fx/ReverbRing.h"

namespace odl::dsp
{

template <std::size_t Count, std::uint32_t Capacity> class DiffuserChain
{
public:
  // samples must lie in 1..Capacity.
  void SetLength(std::size_t diffuser, std::uint32_t samples) noexcept { mLength[diffuser] = samples; }
  std::uint32_t Length(std::size_t diffuser) const noexcept { return mLength[diffuser]; }

  // Gain of diffuser i: gainPerUnit[i] x diffusion.
  void SetGains(const std::array<double, Count>& gainPerUnit, double diffusion) noexcept
  {
    for (std::size_t i = 0; i < Count; ++i)
      mGain[i] = gainPerUnit[i] * diffusion;
  }
  double Gain(std::size_t diffuser) const noexcept { return mGain[diffuser]; }

  void Clear() noexcept
  {
    for (auto& ring : mRing)
      ring.Clear();
  }

  double Process(double x) noexcept
  {
    for (std::size_t i = 0; i < Count; ++i)
    {
      const double delayed = mRing[i].Delayed(mLength[i]);
      const double v = FlushDenormal(x - mGain[i] * delayed);
      mRing[i].Write(v);
      x = mGain[i] * v + delayed;
    }
    return x;
  }

private:
  std::array<ReverbRing<Capacity>, Count> mRing;
  std::array<std::uint32_t, Count> mLength{};
  std::array<double, Count> mGain{};
};

} // namespace odl::dsp
