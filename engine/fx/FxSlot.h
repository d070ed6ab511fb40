#pragma once
// FxSlot: one slot of the effect rack. It owns one instance of every effect
// class for its whole life and points at the one its type selects, so that
// choosing an effect, switching back and forth or loading a patch only moves
// a pointer. A slot is several megabytes (the reverb cores are fixed arrays):
// build it on the heap, once.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/fx/Arpeggiator.h"
#include "engine/fx/Compressor.h"
#include "engine/fx/Delay.h"
#include "engine/fx/DigitalChorus.h"
#include "engine/fx/Distortion.h"
#include "engine/fx/EQ3Band.h"
#include "engine/fx/EffectBase.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Phaser.h"
#include "engine/fx/PitchChorus.h"
#include "engine/fx/Reverb.h"
#include "engine/fx/StudioChorus.h"
#include "engine/fx/SynthChorus.h"

namespace odl::dsp
{

// The value of a slot's "FX %d Type" parameter. Ids 13..15 are reserved and,
// like every other unlisted id, select no instance.
enum class EffectType : std::uint8_t
{
  Off = 0,
  SynthChorus = 1,
  StudioChorus = 2,
  DigitalChorus = 3,
  Delay = 4,
  Phaser = 5,
  Flanger = 6,
  EQ = 7,
  Compressor = 8,
  Distortion = 9,
  Reverb = 10,
  PitchChorus = 11,
  Arpeggiator = 12
};

class FxChain;

class FxSlot
{
public:
  FxSlot();
  FxSlot(const FxSlot&) = delete;
  FxSlot& operator=(const FxSlot&) = delete;

  // This slot's instance for a type id; null for Off, the reserved ids and
  // every unlisted id.
  EffectBase* EffectForType(EffectType type);

  // Reset on the active instance, if any.
  void ResetActive() noexcept;

  EffectType GetType() const { return mType; }
  // The instance that the type selects, or null. Never owning.
  EffectBase* GetActive() const { return mActive; }

  // Typed access to the instances (tests and the plug-in's arpeggiator hand-off).
  Arpeggiator& GetArpeggiator() { return mArpeggiator; }
  Delay& GetDelay() { return mDelay; }
  EQ3Band& GetEQ3Band() { return mEQ3Band; }
  Compressor& GetCompressor() { return mCompressor; }
  Reverb& GetReverb() { return mReverb; }
  Distortion& GetDistortion() { return mDistortion; }

private:
  friend class FxChain;

  // Prepare and Reset on every instance in member order.
  void PrepareAll(double sampleRate);
  void ResetAll() noexcept;

  static constexpr std::size_t kInstanceCount = 12;
  // Every instance, in member order.
  std::array<EffectBase*, kInstanceCount> Instances();

  EffectType mType = EffectType::Off;
  EffectBase* mActive = nullptr;

  // One instance per effect class, in this order (Prepare and Reset follow it).
  DigitalChorus mDigitalChorus;
  SynthChorus mSynthChorus;
  StudioChorus mStudioChorus;
  Delay mDelay;
  Phaser mPhaser;
  Flanger mFlanger;
  EQ3Band mEQ3Band;
  Compressor mCompressor;
  Distortion mDistortion;
  Reverb mReverb;
  PitchChorus mPitchChorus;
  Arpeggiator mArpeggiator;
};

} // namespace odl::dsp
