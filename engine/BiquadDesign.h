#pragma once
// Audio-EQ-cookbook designs of the engine's fixed sections (alpha = sin(w0)/(2Q)).
// Every design frequency is limited to 0.49 x rate: above Nyquist sin(w0) turns
// negative and the section becomes unstable, which happens for the fixed shelves
// at low engine rates. Rates not above 0 count as 48000.

#include "engine/Biquad.h"

namespace odl::dsp
{

BiquadCoefficients DesignHighShelf(double hz, double db, double q, double rateHz);
BiquadCoefficients DesignLowShelf(double hz, double db, double q, double rateHz);
BiquadCoefficients DesignPeaking(double hz, double db, double q, double rateHz);
BiquadCoefficients DesignLowPass(double hz, double q, double rateHz);

} // namespace odl::dsp
