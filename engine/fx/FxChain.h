#pragma once
// FxChain: the effect rack, five slots processed in order 0..4 on every
// output sample, each with a bypass flag. Pure signal processing: it reads no
// parameters, takes no lock and reports nothing; the plug-in object feeds it
// values, the tempo and samples, all from the threads it hands off between.
//
// Expected calls from the plug-in object:
// - at every sample-rate setup: Prepare, Reset, SetBypass for every slot,
//   then SetSlotParams for every slot with its current P0..P7 (values that an
//   effect converts only when set follow the new rate);
// - on a type change: SetType, GetSlot(s).ResetActive(), SetSlotParams;
// - per block: SetTempo and FindArpeggiator; per sample: Process.
//
// Slot indices outside 0..4 are ignored by every operation. Several
// megabytes: hold it by pointer, built once with the plug-in object.

#include <array>
#include <cstdint>

#include "engine/fx/FxSlot.h"

namespace odl::dsp
{

class Arpeggiator;

class FxChain
{
public:
  static constexpr int kSlotCount = 5;

  FxChain();
  FxChain(const FxChain&) = delete;
  FxChain& operator=(const FxChain&) = delete;

  // Stores the type and points the slot at its instance; nothing else (no
  // reset, no parameter).
  void SetType(int slot, EffectType type);
  // Reset on the active instance of every slot, bypassed or not.
  void ResetActive() noexcept;
  // P0..P7 (index 0..7) to the slot's active instance; other indices are ignored.
  void SetParam(int slot, unsigned index, double value);
  // P0..P7 in increasing order to the slot's active instance.
  void SetSlotParams(int slot, const std::array<double, kEffectParamCount>& values);
  // Turning bypass on drops the active instance's tails (Reset) first;
  // turning it off resets nothing.
  void SetBypass(int slot, bool bypassed);
  void SetTempo(double bpm);
  // Re-points every slot at its type's instance and prepares all instances
  // of every slot, used or not, so a later type change finds them ready.
  void Prepare(double sampleRate);
  // Reset on every instance of every slot.
  void Reset() noexcept;
  void Process(double& left, double& right) noexcept;
  // The arpeggiator of the first slot that is not bypassed and whose type is
  // Arpeggiator; null when there is none.
  Arpeggiator* FindArpeggiator();

  // Null for an index outside 0..4.
  FxSlot* GetSlot(int slot);
  bool IsBypassed(int slot) const;

private:
  static bool IsSlotIndex(int slot) { return static_cast<unsigned>(slot) < kSlotCount; }

  FxSlot mSlots[kSlotCount];
  std::uint8_t mBypass[kSlotCount] = {0, 0, 0, 0, 0};
};

} // namespace odl::dsp
