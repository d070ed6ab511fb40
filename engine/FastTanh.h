#pragma once
// Saturating curve of the ladder stages, the voice mixer and the modulation
// effects: a rational approximation of tanh that is exactly +-1 beyond |x| > 9.2,
// so saturated signals never creep past full scale.

namespace odl::dsp
{

inline double FastTanh(double x)
{
  if (x > 9.2)
    return 1.0;
  if (x < -9.2)
    return -1.0;
  // Estrin's scheme: the ladder's iterations depend on each other, so the
  // depth of the evaluation, not its operation count, sets the cost. The
  // vector ladder evaluates the same tree.
  const double a = x * x;
  const double a2 = a * a;
  const double a4 = a2 * a2;
  const double n = (0.9999999173136686 + -0.15887602595266753 * a) +
                   a2 * (0.031431905001797635 + 0.007935085524027437 * a) +
                   a4 * ((0.00022387569687472905 + 1.3093187746573975e-06 * a) + 8.110041249675959e-10 * a2);
  const double d = (1.0 + 0.17445681841092459 * a) + a2 * (-0.043748293050045635 + 0.024058910143815344 * a) +
                   a4 * ((0.001622692815109229 + 2.1088905383828075e-05 * a) + 4.846420359472248e-08 * a2);
  return x * n / d;
}

} // namespace odl::dsp
