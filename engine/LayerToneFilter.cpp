/*
 * Builds and runs a fixed cascade of seven biquads: a low shelf, a presence peak and a high shelf,
 * then four low-pass sections. Design sets every section's coefficients, and Process passes each
 * sample through the sections in array order.
 */
#include "engine/LayerToneFilter.h"

#include "engine/BiquadDesign.h"

namespace odl::dsp
{

void LayerToneFilter::Design(double rateHz)
{
  const double rate = rateHz > 0.0 ? rateHz : 48000.0;
  mSections[0].SetCoefficients(DesignLowShelf(310.94, 8.78, 0.378, rate));
  mSections[1].SetCoefficients(DesignPeaking(2553.23, 2.0, 0.428, rate));
  mSections[2].SetCoefficients(DesignHighShelf(14678.61, -4.0, 0.799, rate));
  // Eighth-order Butterworth: the pole-pair Qs of four cascaded sections.
  static constexpr double kButterworthQ[4] = {0.5098, 0.6013, 0.9, 2.5629};
  // All four low-pass sections share one corner at 0.45 x rate, which is 21600 Hz at 48000 Hz;
  // only their Qs differ.
  for (int i = 0; i < 4; ++i)
    mSections[static_cast<std::size_t>(3 + i)].SetCoefficients(DesignLowPass(0.45 * rate, kButterworthQ[i], rate));
}

double LayerToneFilter::Process(double x) noexcept
{
  for (Biquad& s : mSections)
    x = s.Process(x);
  return x;
}

void LayerToneFilter::Reset() noexcept
{
  for (Biquad& s : mSections)
    s.Reset();
}

} // namespace odl::dsp
