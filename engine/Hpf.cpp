#include "engine/Hpf.h"

#include "engine/DspMath.h"

namespace odl::dsp
{

void Hpf::Prepare(double rateHz)
{
  mRateHz = rateHz > 0.0 ? rateHz : 48000.0;
  // A cutoff stored at a higher rate may lie above the new limit.
  SetCutoff(mCutoffHz);
  Reset();
}

void Hpf::SetCutoff(double hz)
{
  if (!(hz >= 1.0))
    mCutoffHz = 1.0;
  else
    mCutoffHz = std::fmin(0.49 * mRateHz, hz);
  UpdatePole();
}

void Hpf::UpdatePole()
{
  mPole = PoleForCutoff(mCutoffHz, mRateHz);
}

void Hpf::Reset() noexcept
{
  mPrevIn = 0.0;
  mPrevOut = 0.0;
}

} // namespace odl::dsp
