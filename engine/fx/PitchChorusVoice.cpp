#include "engine/fx/PitchChorusVoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/fx/CatmullRom.h"
#include "engine/fx/EffectBase.h"

namespace odl::dsp
{

namespace
{
} // namespace

void PitchChorusVoice::EnsureLineLength(int length)
{
  if (length > LineLength())
    mLine.resize(static_cast<std::size_t>(length), 0.0);
}

void PitchChorusVoice::Reset(double lfoPhase) noexcept
{
  std::fill(mLine.begin(), mLine.end(), 0.0);
  mWriteIndex = 0;
  mGrains[0] = {0.0, kGrainStartOffset};
  mGrains[1] = {0.5, kGrainStartOffset};
  mLfoPhase = lfoPhase;
  mLastOutput = 0.0;
  mLowpassState = 0.0;
}

double PitchChorusVoice::NextLfo(double increment)
{
  const double s = std::sin(mLfoPhase);
  mLfoPhase += increment;
  if (mLfoPhase >= kTwoPi)
    mLfoPhase -= kTwoPi;
  return s;
}

double PitchChorusVoice::ReadGrain(const Grain& g, double modulation) const
{
  const int size = LineLength();
  const double position = WrapBehind(mWriteIndex, g.offset + modulation + mDelaySamples, size);
  return CatmullRomRead(mLine.data(), size, position);
}

double PitchChorusVoice::Process(double x, double modulation, double feedback, double lowpassCoefficient) noexcept
{
  mLowpassState = FlushDenormal(mLowpassState + lowpassCoefficient * (mLastOutput - mLowpassState));
  mLine[static_cast<std::size_t>(mWriteIndex)] = mLowpassState * feedback + x;

  // A grain's head drifts by (ratio - 1) samples per sample relative to the
  // writer, which plays the line back at the ratio; at the end of its window
  // it jumps back to the start distance.
  const double drift = mRatio - 1.0;
  double out = 0.0;
  for (Grain& g : mGrains)
  {
    g.phase += 1.0 / kGrainSamples;
    g.offset -= drift;
    if (g.phase >= 1.0)
    {
      g.phase -= 1.0;
      g.offset = kGrainStartOffset;
    }
    out += ReadGrain(g, modulation) * std::sin(std::numbers::pi * g.phase);
  }
  mLastOutput = out;

  ++mWriteIndex;
  if (mWriteIndex >= LineLength())
    mWriteIndex = 0;
  return out;
}

} // namespace odl::dsp
