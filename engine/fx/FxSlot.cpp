#include "engine/fx/FxSlot.h"

namespace odl::dsp
{

FxSlot::FxSlot() = default;

EffectBase* FxSlot::EffectForType(EffectType type)
{
  switch (type)
  {
  case EffectType::Delay:
    return &mDelay;
  case EffectType::EQ:
    return &mEQ3Band;
  case EffectType::Compressor:
    return &mCompressor;
  case EffectType::Distortion:
    return &mDistortion;
  default:
    return nullptr;
  }
}

void FxSlot::ResetActive()
{
  if (mActive != nullptr)
    mActive->Reset();
}

void FxSlot::PrepareAll(double sampleRate)
{
  mDelay.Prepare(sampleRate);
  mEQ3Band.Prepare(sampleRate);
  mCompressor.Prepare(sampleRate);
  mDistortion.Prepare(sampleRate);
}

void FxSlot::ResetAll()
{
  mDelay.Reset();
  mEQ3Band.Reset();
  mCompressor.Reset();
  mDistortion.Reset();
}

} // namespace odl::dsp
