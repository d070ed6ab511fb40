#pragma once
// StepDivisionTable: the twelve note lengths, in beats (one beat = a quarter
// note), behind the arpeggiator's rate and the delay's synced time. An index
// comes from clamp(round(11 v), 0, 11) of a normalised value.

#include <array>

namespace odl::dsp
{

struct StepDivisionTable
{
  static constexpr int kCount = 12;

  static constexpr std::array<double, kCount> kBeats = {1.0 / 16.0, 1.0 / 8.0, 1.0 / 6.0, 1.0 / 4.0,
                                                        1.0 / 3.0,  3.0 / 8.0, 1.0 / 2.0, 2.0 / 3.0,
                                                        3.0 / 4.0,  1.0,       3.0 / 2.0, 2.0};

  static constexpr std::array<const char*, kCount> kLabels = {"1/64", "1/32", "1/16T", "1/16", "1/8T", "1/16.",
                                                              "1/8",  "1/4T", "1/8.",  "1/4",  "1/4.", "1/2"};
};

} // namespace odl::dsp
