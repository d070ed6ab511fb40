#pragma once
// Note lengths, in beats per LFO cycle, of the LFO tempo sync divisions 0..21.

#include <array>

namespace odl::dsp
{

inline constexpr std::array<double, 22> SyncDivisionTable{
    32.0, 16.0,  8.0,       4.0,  3.0,    2.0,       1.5,   4.0 / 3.0, 1.0,        0.75,   2.0 / 3.0,
    0.5,  0.375, 1.0 / 3.0, 0.25, 0.1875, 1.0 / 6.0, 0.125, 0.09375,   1.0 / 12.0, 0.0625, 1.0 / 24.0};

// LFO frequency for a tempo (bpm; 120 when not above 0) and a division (clamped
// 0..21). Not limited to the LFO's range: Lfo::SetRate clamps.
inline double SyncDivisionRateHz(double tempoBpm, int division)
{
  const double bpm = tempoBpm > 0.0 ? tempoBpm : 120.0;
  const int d = division < 0 ? 0 : (division > 21 ? 21 : division);
  return bpm / 60.0 / SyncDivisionTable[static_cast<std::size_t>(d)];
}

} // namespace odl::dsp
