/*
 * Maps a type to the slot's own effect instance and runs Prepare or Reset over all twelve
 * instances through one pointer list, so every instance is ready whichever type is selected later.
 */
#include "engine/fx/FxSlot.h"

namespace odl::dsp
{

FxSlot::FxSlot() = default;

EffectBase* FxSlot::EffectForType(EffectType type)
{
  // A value outside the listed enumerators matches no case and reaches the null return.
  switch (type)
  {
  case EffectType::SynthChorus:
    return &mSynthChorus;
  case EffectType::StudioChorus:
    return &mStudioChorus;
  case EffectType::DigitalChorus:
    return &mDigitalChorus;
  case EffectType::Delay:
    return &mDelay;
  case EffectType::Phaser:
    return &mPhaser;
  case EffectType::Flanger:
    return &mFlanger;
  case EffectType::EQ:
    return &mEQ3Band;
  case EffectType::Compressor:
    return &mCompressor;
  case EffectType::Distortion:
    return &mDistortion;
  case EffectType::Reverb:
    return &mReverb;
  case EffectType::PitchChorus:
    return &mPitchChorus;
  case EffectType::Arpeggiator:
    return &mArpeggiator;
  case EffectType::Off:
    break;
  }
  return nullptr;
}

void FxSlot::ResetActive() noexcept
{
  if (mActive != nullptr)
    mActive->Reset();
}

void FxSlot::PrepareAll(double sampleRate)
{
  for (EffectBase* e : Instances())
    e->Prepare(sampleRate);
}

void FxSlot::ResetAll() noexcept
{
  for (EffectBase* e : Instances())
    e->Reset();
}

std::array<EffectBase*, FxSlot::kInstanceCount> FxSlot::Instances()
{
  // This list must keep member order and hold exactly kInstanceCount pointers, one per instance.
  return {&mDigitalChorus, &mSynthChorus, &mStudioChorus, &mDelay,  &mPhaser,      &mFlanger,
          &mEQ3Band,       &mCompressor,  &mDistortion,   &mReverb, &mPitchChorus, &mArpeggiator};
}

} // namespace odl::dsp
