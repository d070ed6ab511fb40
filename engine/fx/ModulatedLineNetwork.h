#pragma once
// ModulatedLineNetwork: the late reverberation of the hall and the room, an
// eight-line feedback delay network. Each line is read a little off its
// length, moved by a slow sine LFO of its own, and low-passed (the damping);
// the eight damped reads pass an 8 x 8 Hadamard matrix and return, scaled by
// g / sqrt(8), into the lines with the input added. The matrix is orthogonal
// once scaled by 1/sqrt(8), so the loop loses exactly g per pass and the
// decay time follows the mean line time.
//
// One sample: ReadDamped (which also steps the LFOs), then Feed with the
// reads (which it mixes in place, so a caller that still needs them passes a
// copy). Clear empties the lines and the damping in O(1) (ReverbRing) and
// leaves the LFOs running; SetUp restarts them.
//
// Header only: both run once per sample of the reverb. Audio thread only.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "engine/DspMath.h"
#include "engine/fx/ReverbRing.h"

namespace odl::dsp
{

template <std::uint32_t Capacity> class ModulatedLineNetwork
{
public:
  static constexpr std::size_t kLineCount = 8;
  using Lines = std::array<double, kLineCount>;

  // The LFOs move each read by up to modulationDepthSamples either way.
  explicit ModulatedLineNetwork(double modulationDepthSamples)
      : mModulationDepthSamples(modulationDepthSamples)
  {
    // Half open until SetDamping.
    mDampingCoefficient.fill(0.5);
  }

  // Line k gets round(rate x lineSeconds[k]) samples (1..maxLength, which
  // must leave room for the interpolation and the modulation below Capacity)
  // and an LFO of lfoHz[k]; the LFOs restart, line k's at k pi / 4.
  void SetUp(double sampleRate, const Lines& lineSeconds, const Lines& lfoHz, std::uint32_t maxLength) noexcept
  {
    for (std::size_t k = 0; k < kLineCount; ++k)
    {
      mLength[k] = RoundedLength(sampleRate * lineSeconds[k], 1, maxLength);
      mLfoIncrement[k] = kTwoPi * lfoHz[k] / sampleRate;
      mLfoPhase[k] = static_cast<double>(k) * std::numbers::pi / 4.0;
    }
  }
  std::uint32_t LineLength(std::size_t line) const noexcept { return mLength[line]; }

  // Line k's damping low-pass gets its corner at baseHz x 2^octaves[k].
  void SetDamping(double baseHz, const Lines& octaves, double sampleRate) noexcept
  {
    for (std::size_t k = 0; k < kLineCount; ++k)
      mDampingCoefficient[k] = LowpassCoefficient(baseHz * std::exp2(octaves[k]), sampleRate);
  }
  double DampingCoefficient(std::size_t line) const noexcept { return mDampingCoefficient[line]; }

  void Clear() noexcept
  {
    for (auto& ring : mLine)
      ring.Clear();
    mDampingState.fill(0.0);
  }

  // Steps every LFO and returns the lines' modulated, damped reads.
  Lines ReadDamped() noexcept
  {
    Lines damped;
    for (std::size_t k = 0; k < kLineCount; ++k)
    {
      mLfoPhase[k] += mLfoIncrement[k];
      if (mLfoPhase[k] > kTwoPi)
        mLfoPhase[k] -= kTwoPi;
      const double modulation = mModulationDepthSamples * std::sin(mLfoPhase[k]);
      // Never less than one sample behind, so a read can never reach the
      // position about to be written (only possible at absurdly low rates).
      const double distance = std::max(1.0, static_cast<double>(mLength[k]) + modulation);
      const double read = mLine[k].InterpolatedBehind(distance);
      mDampingState[k] = FlushDenormal(mDampingState[k] + mDampingCoefficient[k] * (read - mDampingState[k]));
      damped[k] = mDampingState[k];
    }
    return damped;
  }

  // Writes input + feedback / sqrt(8) x (Hadamard x damped) into the lines.
  // The mixing happens in place: afterwards `damped` holds the mixed values.
  void Feed(double input, Lines& damped, double feedback) noexcept
  {
    Lines& mixed = damped;
    Hadamard8(mixed);
    const double scale = feedback / std::sqrt(8.0);
    for (std::size_t k = 0; k < kLineCount; ++k)
      mLine[k].Write(FlushDenormal(input + scale * mixed[k]));
  }

  // For output taps, read after Feed.
  const ReverbRing<Capacity>& Line(std::size_t line) const noexcept { return mLine[line]; }

private:
  // In-place Hadamard transform of Sylvester order: v[k] becomes the sum over
  // j of H[k][j] v[j], with H[k][j] = -1 when k and j share an odd number of
  // one bits, else +1.
  static void Hadamard8(Lines& v) noexcept
  {
    // Three stages of four butterflies, each stage's distance a constant so
    // that the compiler unrolls them completely.
    Butterflies<1>(v);
    Butterflies<2>(v);
    Butterflies<4>(v);
  }

  template <std::size_t Half> static void Butterflies(Lines& v) noexcept
  {
    for (std::size_t block = 0; block < kLineCount; block += 2 * Half)
      for (std::size_t j = block; j < block + Half; ++j)
      {
        const double a = v[j];
        const double b = v[j + Half];
        v[j] = a + b;
        v[j + Half] = a - b;
      }
  }

  const double mModulationDepthSamples;
  std::array<ReverbRing<Capacity>, kLineCount> mLine;
  std::array<std::uint32_t, kLineCount> mLength{};
  Lines mDampingState{};
  Lines mDampingCoefficient{};
  Lines mLfoPhase{};
  Lines mLfoIncrement{};
};

} // namespace odl::dsp
