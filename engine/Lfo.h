#pragma once
// Low-frequency oscillator of a layer: triangle, saw up, saw down, square and a
// sample-and-hold random wave clocked at its own rate.

#include <cstdint>

namespace odl::dsp
{

class Lfo
{
public:
  static constexpr std::uint8_t kTriangle = 0;
  static constexpr std::uint8_t kSawUp = 1;
  static constexpr std::uint8_t kSawDown = 2;
  static constexpr std::uint8_t kSquare = 3;
  static constexpr std::uint8_t kRandom = 4;

  // Rates not above 0 count as 48000. Keeps the frequencies; phase and values 0.
  void Prepare(double rateHz);
  // Clamped 0.02..64 Hz.
  void SetRate(double hz);
  // Clock of the random wave, clamped 0.02..250 Hz.
  void SetRandomRate(double hz);
  void SetWave(std::uint8_t wave) { mWave = wave; }
  // Next value -1..1.
  double Tick();
  // Phase 0 and one new random value.
  void Restart();
  // Phase, random value and last value 0.
  void Reset() noexcept;

  std::uint8_t Wave() const { return mWave; }
  double Phase() const { return mPhase; }
  double PreviousPhase() const { return mPrevPhase; }
  double Increment() const { return mIncrement; }
  double RandomIncrement() const { return mRandomIncrement; }
  double FrequencyHz() const { return mIncrement * mRateHz; }
  double RandomRateHz() const { return mRandomRateHz; }

private:
  void StepRandom();

  double mRateHz = 48000.0;
  double mPhase = 0.0;
  double mIncrement = 0.0;
  double mRandomRateHz = 5.0;
  double mRandomIncrement = 0.0;
  std::uint8_t mWave = kTriangle;
  double mPrevPhase = 0.0;
  std::uint32_t mRandomState = 0xC0FFEEu;
  double mRandomValue = 0.0;
};

} // namespace odl::dsp
