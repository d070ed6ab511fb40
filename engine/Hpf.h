#pragma once
// One-pole high-pass at the input of every voice filter.

#include "engine/DspMath.h"

namespace odl::dsp
{

class Hpf
{
public:
  Hpf() { UpdatePole(); }

  // Rates not above 0 count as 48000. Clears the states.
  void Prepare(double rateHz);
  // Below 1 Hz gives 1 Hz; limited to 0.49 x rate.
  void SetCutoff(double hz);
  double Process(double x) noexcept
  {
    const double y = FlushDenormal(mPole * (x - mPrevIn + mPrevOut));
    mPrevIn = x;
    mPrevOut = y;
    return y;
  }
  void Reset() noexcept;

  double CutoffHz() const { return mCutoffHz; }
  // For VoiceBank, which keeps the states of many voices' filters side by side.
  double Pole() const { return mPole; }
  double PreviousInput() const { return mPrevIn; }
  double PreviousOutput() const { return mPrevOut; }
  void SetStates(double previousInput, double previousOutput)
  {
    mPrevIn = previousInput;
    mPrevOut = previousOutput;
  }

private:
  void UpdatePole();

  double mRateHz = 48000.0;
  double mCutoffHz = 20.0;
  double mPole = 0.0;
  double mPrevIn = 0.0;
  double mPrevOut = 0.0;
};

} // namespace odl::dsp
