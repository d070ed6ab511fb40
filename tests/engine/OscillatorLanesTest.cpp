#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "engine/OscillatorLanes.h"

using odl::dsp::Oscillator;
using odl::dsp::OscillatorLanes;
using odl::dsp::ScalarLane;

namespace
{

std::uint64_t Bits(double x)
{
  std::uint64_t b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

struct SawCase
{
  double phase;
  double increment;
};

void PrintTo(const SawCase& c, std::ostream* os)
{
  *os << "phase " << c.phase << " increment " << c.increment;
}

class SawLanes : public ::testing::TestWithParam<SawCase>
{
};

// The lane kernel against the oscillator itself, sample by sample to the last
// bit: output, phase, the phase it started from and the wrap flag.
TEST_P(SawLanes, AreTheOscillatorsSamplesBitForBit)
{
  const SawCase c = GetParam();
  Oscillator osc;
  osc.SetWaveform(Oscillator::kSawtooth);
  osc.SetPhase(c.phase);
  osc.SetIncrement(c.increment);
  ASSERT_TRUE(osc.IsPlainSawtooth());

  double phase = osc.Phase();
  double previous = 0.0;
  double wrapped = 0.0;
  const double increment = c.increment;
  double out = 0.0;
  const OscillatorLanes::SawArrays lane{&phase, &previous, &wrapped, &increment, &out};
  int wraps = 0;
  for (int n = 0; n < 3000; ++n)
  {
    const double expected = osc.Tick();
    OscillatorLanes::Saw<ScalarLane>(lane, 0);
    ASSERT_EQ(Bits(out), Bits(expected)) << "sample " << n;
    ASSERT_EQ(Bits(phase), Bits(osc.Phase())) << "sample " << n;
    ASSERT_EQ(Bits(previous), Bits(osc.PreviousPhase())) << "sample " << n;
    ASSERT_EQ(wrapped != 0.0, osc.Wrapped()) << "sample " << n;
    wraps += osc.Wrapped() ? 1 : 0;
  }
  if (std::abs(c.increment) > 1e-3)
  {
    EXPECT_GT(wraps, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Increments, SawLanes,
                         ::testing::Values(SawCase{0.0, 440.0 / 48000.0},     // the usual: corrections at each wrap
                                           SawCase{0.999, 5000.0 / 192000.0}, // starting just below the wrap
                                           SawCase{0.3, -300.0 / 48000.0},    // running backwards
                                           SawCase{0.5, 0.0},                 // standing still: no correction
                                           SawCase{0.1, 0.49},                // near Nyquist: both corrections overlap
                                           SawCase{0.2, -0.49}, SawCase{0.7, 1e-7})); // a tiny step never wraps here

} // namespace
