#pragma once
// Four-point Catmull-Rom read of a circular line at a fractional position,
// used where a modulated delay must stay smooth at high frequencies (flanger,
// pitch chorus).

namespace odl::dsp
{

// position must lie in 0..size-1 (inclusive of fractions below size); the
// neighbours wrap at both ends of the line. size must be at least 4.
inline double CatmullRomRead(const double* line, int size, double position)
{
  int i = static_cast<int>(position);
  if (i >= size) // position rounded up to size
    i = size - 1;
  const double t = position - static_cast<double>(i);
  const int im1 = i == 0 ? size - 1 : i - 1;
  const int i1 = i + 1 < size ? i + 1 : i + 1 - size;
  const int i2 = i + 2 < size ? i + 2 : i + 2 - size;
  const double ym1 = line[im1];
  const double y0 = line[i];
  const double y1 = line[i1];
  const double y2 = line[i2];
  const double c3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym1);
  const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
  const double c1 = 0.5 * (y1 - ym1);
  return ((c3 * t + c2) * t + c1) * t + y0;
}

// A read position `distance` samples behind `writeIndex`, wrapped into 0..size.
inline double WrapBehind(int writeIndex, double distance, int size)
{
  double p = static_cast<double>(writeIndex) - distance;
  if (p < 0.0)
    p += static_cast<double>(size);
  if (p >= static_cast<double>(size))
    p -= static_cast<double>(size);
  return p;
}

} // namespace odl::dsp
