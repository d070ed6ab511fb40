#include "engine/fx/Distortion.h"

#include <cmath>

namespace odl::dsp
{

void Distortion::Prepare(double) {}

void Distortion::Reset() noexcept {}

void Distortion::SetTempo(double) {}

void Distortion::SetParam(unsigned index, double value)
{
  const double v = ClampUnit(value);
  switch (index)
  {
  case 0:
    mAlgo = static_cast<Algo>(UnitToChoice(v, 4));
    break;
  case 1:
    mDriveGain = std::pow(10.0, 36.0 * v / 20.0);
    break;
  case 2:
  {
    const double dB = v < 0.5 ? 48.0 * v - 24.0 : 24.0 * (v - 0.5);
    mOutputGain = std::pow(10.0, dB / 20.0);
    break;
  }
  case 3:
    mMix = v;
    break;
  default:
    break;
  }
}

double Distortion::Shape(Algo algo, double x)
{
  // Far beyond the knee every curve has reached its bound; answering directly
  // keeps x * x from overflowing (which would turn Tape into 0) and keeps an
  // infinite input from becoming NaN in the ratio curves.
  if (std::isnan(x))
    return 0.0;
  if (std::fabs(x) > 1e8)
    return x > 0.0 ? 1.0 : -1.0;
  switch (algo)
  {
  case Algo::Clip:
    return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x);
  case Algo::Overdrive:
    return std::tanh(x);
  case Algo::Waveshaper:
    return x / (std::fabs(x) + 1.0);
  case Algo::Tube:
    return x > 0.0 ? std::tanh(1.2 * x) : std::tanh(0.7 * x);
  case Algo::Tape:
    return x / std::sqrt(x * x + 1.0);
  }
  return x;
}

double Distortion::ProcessChannel(double x) const noexcept
{
  const double y = Shape(mAlgo, mDriveGain * x) * mOutputGain;
  return y * mMix + (1.0 - mMix) * x;
}

void Distortion::Process(double& left, double& right) noexcept
{
  left = ProcessChannel(left);
  right = ProcessChannel(right);
}

} // namespace odl::dsp
