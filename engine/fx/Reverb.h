#pragma once
// Reverb: effect type 10 of the rack. The mono sum of the input passes a
// pre-delay, a 9 kHz low-pass and a 10 Hz DC blocker into one of three cores (hall, plate,
// room); their stereo output goes through a tone low-pass, a width control
// and an equal-power dry/wet mix.
//
// All three cores are built with the effect and always hold the same decay,
// damping and diffusion. A mode change crossfades linearly over 50 ms from
// the old core to the new one; only cores with a gain (current or target)
// above 0 are processed, so outside a crossfade one core runs.
//
// Every line is a fixed array inside the object (about 7.7 MB in all: build
// it on the heap, once). Reset, Prepare and a mode change clear lines in
// O(1) (ReverbRing), so none of them holds the audio thread.
//
// P0 Mode (Hall, Plate, Room), P1 Pre-Delay 0..200 ms, P2 Decay 0.3..10 s,
// P3 Damping, P4 Diffusion, P5 Tone 1..16 kHz, P6 Width 0..2, P7 Mix.

#include <array>
#include <cstdint>

#include "engine/fx/EffectBase.h"
#include "engine/fx/HallCore.h"
#include "engine/fx/PlateCore.h"
#include "engine/fx/ReverbRing.h"
#include "engine/fx/RoomCore.h"

namespace odl::dsp
{

class Reverb final : public EffectBase
{
public:
  enum class Mode
  {
    Hall = 0,
    Plate = 1,
    Room = 2
  };
  static constexpr std::uint32_t kPreDelayCapacity = 65536;
  static constexpr double kMaxPreDelaySamples = 65532.0;

  Reverb();
  Reverb(const Reverb&) = delete;
  Reverb& operator=(const Reverb&) = delete;

  void Prepare(double sampleRate) override;
  void Reset() noexcept override;
  void SetParam(unsigned index, double value) override;
  void SetTempo(double bpm) override;
  void Process(double& left, double& right) noexcept override;

  Mode GetMode() const { return mMode; }
  double GetPreDelaySamples() const { return mPreDelaySamples; }
  double GetToneCoefficient() const { return mToneCoefficient; }
  double GetWidth() const { return mWidth; }
  double GetWetGain() const { return mWetGain; }
  // The crossfade gain of a core now and where it is heading.
  double GetCoreGain(Mode mode) const { return mCoreGain[static_cast<std::size_t>(mode)]; }

  HallCore& GetHallCore() { return mHall; }

private:
  static constexpr std::size_t kCoreCount = 3;

  ReverbCore& Core(std::size_t index);
  void SetMode(Mode mode);
  void ClearSignal();

  double mSampleRate = 48000.0;

  ReverbRing<kPreDelayCapacity> mPreDelay;
  double mPreDelaySamples = 0.0;
  double mInputCoefficient = 0.0;
  double mInputState = 0.0;
  // High-pass in front of the cores: their feedback networks add up a DC
  // input coherently in every line (the hall's DC gain reaches about 35 at a
  // 10 s decay), so an offset in the input would build up to a large offset
  // in the output.
  double mDcBlockCoefficient = 0.0;
  double mDcBlockInput = 0.0;
  double mDcBlockOutput = 0.0;

  HallCore mHall;
  PlateCore mPlate;
  RoomCore mRoom;
  // Indexed by Mode.
  std::array<double, kCoreCount> mCoreGain = {0.0, 1.0, 0.0};
  std::array<double, kCoreCount> mCoreTarget = {0.0, 1.0, 0.0};
  double mRampStep = 0.0;
  Mode mMode = Mode::Plate;

  double mToneCoefficient = 1.0;
  double mToneLeft = 0.0;
  double mToneRight = 0.0;
  double mWidth = 1.0;
  double mDryGain = 1.0;
  double mWetGain = 0.0;
};

} // namespace odl::dsp
