#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "engine/OscillatorLanes.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/CaseName.h"

using odl::dsp::Oscillator;
using odl::dsp::OscillatorLanes;
using odl::dsp::ScalarLane;
using odl::dsp::testing::Bits;

namespace
{

struct LaneCase
{
  std::uint8_t waveform;
  double phase;
  double increment;
  double width;
};

void PrintTo(const LaneCase& c, std::ostream* os)
{
  *os << "waveform " << int{c.waveform} << " phase " << c.phase << " increment " << c.increment << " width " << c.width;
}

class OscillatorLaneTick : public ::testing::TestWithParam<LaneCase>
{
};

// The lane kernel against the oscillator itself, sample by sample to the last
// bit: output, phase, the phase it started from and the wrap flag.
TEST_P(OscillatorLaneTick, IsTheOscillatorsSampleBitForBit)
{
  const LaneCase c = GetParam();
  Oscillator osc;
  osc.SetWaveform(c.waveform);
  osc.SetPhase(c.phase);
  osc.SetIncrement(c.increment);
  osc.SetPulseWidth(c.width);
  ASSERT_TRUE(osc.IsPlain());

  double phase = osc.Phase();
  double previous = 0.0;
  double wrapped = 0.0;
  const double increment = c.increment;
  const double waveform = c.waveform;
  const double width = c.width;
  double out = 0.0;
  const OscillatorLanes::Arrays lane{&phase, &previous, &wrapped, &increment, &waveform, &width, &out};
  int wraps = 0;
  for (int n = 0; n < 3000; ++n)
  {
    const double expected = osc.Tick();
    OscillatorLanes::Tick<ScalarLane>(lane, 0);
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

constexpr std::uint8_t kSaw = Oscillator::kSawtooth;
constexpr std::uint8_t kPulse = Oscillator::kPulse;
constexpr std::uint8_t kSquare = Oscillator::kSquare;

INSTANTIATE_TEST_SUITE_P(
    Cases, OscillatorLaneTick,
    ::testing::Values(LaneCase{kSaw, 0.0, 440.0 / 48000.0, 0.5},     // the usual: corrections at each wrap
                      LaneCase{kSaw, 0.999, 5000.0 / 192000.0, 0.5}, // starting just below the wrap
                      LaneCase{kSaw, 0.3, -300.0 / 48000.0, 0.5},    // running backwards
                      LaneCase{kSaw, 0.5, 0.0, 0.5},                 // standing still: no correction
                      LaneCase{kSaw, 0.1, 0.49, 0.5},                // near Nyquist: both corrections overlap
                      LaneCase{kSaw, 0.2, -0.49, 0.5}, LaneCase{kSaw, 0.7, 1e-7, 0.5}, // a tiny step never wraps here
                      LaneCase{kPulse, 0.0, 440.0 / 48000.0, 0.3},                     // both edges corrected
                      LaneCase{kPulse, 0.6, 1000.0 / 96000.0, 0.04},                   // narrow: the level falls
                      LaneCase{kPulse, 0.2, 300.0 / 48000.0, 0.0},                     // width 0: the edges coincide
                      LaneCase{kPulse, 0.9, -700.0 / 48000.0, 1.0},
                      LaneCase{kPulse, 0.4, 0.45, 0.5},              // the edges' corrections overlap
                      LaneCase{kPulse, 0.1, 440.0 / 48000.0, NAN},   // a NaN width counts as 0.5
                      LaneCase{kPulse, 0.1, 440.0 / 48000.0, 1.7},   // clamped to 1
                      LaneCase{kSquare, 0.25, 220.0 / 48000.0, 0.1}, // the width does not matter
                      LaneCase{kSquare, 0.0, -0.3, 0.9}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName("Wave", c.waveform, "Phase", c.phase, "Step", c.increment, "Width", c.width);
    });

} // namespace
