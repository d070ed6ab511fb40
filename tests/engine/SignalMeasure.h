#pragma once
// Measurements shared by the engine tests: sine response of a processor and the
// spectrum of a block of samples.

#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <utility>
#include <algorithm>
#include <vector>

namespace odl::test
{

// Gain in dB of a one-sample-per-call processor for a sine of hz at rateHz:
// the processor first settles for settleSeconds, then amplitude and phase are
// taken by correlation over a whole number of cycles.
template <typename Process> double SineGainDb(Process&& process, double hz, double rateHz, double settleSeconds = 0.5)
{
  const double w = 2.0 * std::numbers::pi * hz / rateHz;
  const auto settle = static_cast<std::size_t>(settleSeconds * rateHz);
  for (std::size_t n = 0; n < settle; ++n)
    process(std::sin(w * static_cast<double>(n)));
  const double cycles = std::max(20.0, std::ceil(0.2 * hz));
  const auto count = static_cast<std::size_t>(std::round(cycles * rateHz / hz));
  double re = 0.0;
  double im = 0.0;
  for (std::size_t i = 0; i < count; ++i)
  {
    const double ph = w * static_cast<double>(settle + i);
    const double y = process(std::sin(ph));
    re += y * std::sin(ph);
    im += y * std::cos(ph);
  }
  const double amplitude = 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(count);
  return 20.0 * std::log10(amplitude);
}

// Power |X[k]|^2 of bins 0..N/2 of an unwindowed DFT; N must be a power of two.
inline std::vector<double> PowerSpectrum(const std::vector<double>& x)
{
  const std::size_t n = x.size();
  std::vector<std::complex<double>> a(x.begin(), x.end());
  for (std::size_t i = 1, j = 0; i < n; ++i)
  {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1)
  {
    const double ang = -2.0 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len)
      for (std::size_t k = 0; k < len / 2; ++k)
      {
        const std::complex<double> w = std::polar(1.0, ang * static_cast<double>(k));
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
  }
  std::vector<double> power(n / 2 + 1, 0.0);
  for (std::size_t k = 0; k <= n / 2; ++k)
    power[k] = std::norm(a[k]);
  return power;
}

// Amplitude of the sinusoid in bin k of an N-sample block (k not 0 or N/2).
inline double BinAmplitude(const std::vector<double>& power, std::size_t k, std::size_t n)
{
  return 2.0 * std::sqrt(power[k]) / static_cast<double>(n);
}

} // namespace odl::test
