#pragma once
// Polyphase IIR half-band decimators of the output: each stage turns a pair
// of samples at the higher rate into one at half the rate through two chains
// of first-order allpass sections.

#include <array>

namespace odl
{

template <int N> struct HalfbandStage
{
  std::array<double, N> c{};
  std::array<double, N> x{};
  std::array<double, N> y{};

  // e: the earlier, l: the later sample of the pair.
  double Process(double e, double l)
  {
    double a = l;
    for (int k = 0; k < N; k += 2)
      a = Section(k, a);
    double b = e;
    for (int k = 1; k < N; k += 2)
      b = Section(k, b);
    return (a + b) * 0.5;
  }

  void ClearState()
  {
    x.fill(0.0);
    y.fill(0.0);
  }

private:
  double Section(int k, double v)
  {
    const double w = (v - y[k]) * c[k] + x[k];
    x[k] = v;
    y[k] = w;
    return w;
  }
};

class HalfbandDecimator
{
public:
  HalfbandDecimator();

  // 2x: one pair of sub-samples to one output sample.
  double Process2x(const double* sub) { return mStage12.Process(sub[0], sub[1]); }
  // 4x: two pairs through the short stage, its results through the long one.
  double Process4x(const double* sub)
  {
    const double a = mStage4.Process(sub[0], sub[1]);
    const double b = mStage4.Process(sub[2], sub[3]);
    return mStage12.Process(a, b);
  }
  // Clears the previous inputs and outputs; the coefficients stay.
  void ClearState();

private:
  HalfbandStage<12> mStage12;
  HalfbandStage<4> mStage4;
};

} // namespace odl
