/*
 * Holds five slots and a bypass byte per slot. Process hands one stereo sample through the slots
 * in index order, skipping bypassed slots and slots whose type selects no instance, so each effect
 * works on the previous one's output.
 */
#include "engine/fx/FxChain.h"

namespace odl::dsp
{

FxChain::FxChain() = default;

FxSlot* FxChain::GetSlot(int slot)
{
  // The cast in IsSlotIndex turns negative indices into huge unsigned values, so they are rejected
  // too.
  return IsSlotIndex(slot) ? &mSlots[slot] : nullptr;
}

bool FxChain::IsBypassed(int slot) const
{
  return IsSlotIndex(slot) && mBypass[slot] != 0;
}

void FxChain::SetType(int slot, EffectType type)
{
  if (!IsSlotIndex(slot))
    return;
  FxSlot& s = mSlots[slot];
  s.mType = type;
  s.mActive = s.EffectForType(type);
}

void FxChain::ResetActive() noexcept
{
  for (FxSlot& s : mSlots)
    s.ResetActive();
}

void FxChain::SetParam(int slot, unsigned index, double value)
{
  if (!IsSlotIndex(slot) || index >= kEffectParamCount)
    return;
  if (EffectBase* e = mSlots[slot].mActive)
    e->SetParam(index, value);
}

void FxChain::SetSlotParams(int slot, const std::array<double, kEffectParamCount>& values)
{
  if (!IsSlotIndex(slot))
    return;
  for (unsigned i = 0; i < kEffectParamCount; ++i)
  {
    if (EffectBase* e = mSlots[slot].mActive)
      e->SetParam(i, values[i]);
  }
}

void FxChain::SetBypass(int slot, bool bypassed)
{
  if (!IsSlotIndex(slot))
    return;
  // Only the change from not bypassed to bypassed resets, so a repeated bypass call clears
  // nothing.
  if (bypassed && mBypass[slot] == 0)
    mSlots[slot].ResetActive();
  mBypass[slot] = bypassed ? 1 : 0;
}

void FxChain::SetTempo(double bpm)
{
  for (FxSlot& s : mSlots)
  {
    if (s.mActive != nullptr)
      s.mActive->SetTempo(bpm);
  }
}

void FxChain::Prepare(double sampleRate)
{
  for (FxSlot& s : mSlots)
  {
    // Off, reserved and unlisted types give null here, and Process then skips the slot.
    s.mActive = s.EffectForType(s.mType);
    s.PrepareAll(sampleRate);
  }
}

void FxChain::Reset() noexcept
{
  for (FxSlot& s : mSlots)
    s.ResetAll();
}

void FxChain::Process(double& left, double& right) noexcept
{
  for (int i = 0; i < kSlotCount; ++i)
  {
    EffectBase* e = mSlots[i].mActive;
    if (mBypass[i] == 0 && e != nullptr)
      e->Process(left, right);
  }
}

Arpeggiator* FxChain::FindArpeggiator()
{
  for (int i = 0; i < kSlotCount; ++i)
  {
    // Bypassed slots are passed over, so an arpeggiator in a later active slot is found instead.
    if (mBypass[i] == 0 && mSlots[i].mType == EffectType::Arpeggiator)
      return &mSlots[i].mArpeggiator;
  }
  return nullptr;
}

} // namespace odl::dsp
