#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ModFxSignals.h"
#include "engine/fx/PitchChorus.h"
#include "tests/support/CaseName.h"

namespace
{

using odl::dsp::PitchChorus;

double CentsToValue(double cents)
{
  return cents / 100.0 + 0.5;
}

// Wet only, no modulation, no feedback, no extra delay: each output is one
// voice and nothing else.
std::unique_ptr<PitchChorus> WetVoices(double fs, double centsA, double centsB)
{
  auto c = std::make_unique<PitchChorus>();
  c->Prepare(fs);
  c->SetParam(0, CentsToValue(centsA));
  c->SetParam(1, CentsToValue(centsB));
  c->SetParam(2, 0.0);
  c->SetParam(3, 0.0);
  c->SetParam(4, 0.0);
  c->SetParam(6, 0.0);
  c->SetParam(7, 1.0);
  return c;
}

class PitchChorusShift : public ::testing::TestWithParam<double>
{
};

// The two grains restart half a grain (1024 samples) apart with read heads
// (ratio - 1) x 1024 samples apart. A test tone whose period divides that
// distance keeps both grains in phase across every restart, so the output is
// one continuous tone and its zero crossings count the shifted pitch.
TEST_P(PitchChorusShift, MeasuredPitchOfEachVoiceIsWithinHalfACent)
{
  const double cents = GetParam();
  const double fs = 48000.0;
  const double ratio = std::exp2(cents / 1200.0);
  const double toneHz = fs / (std::fabs(ratio - 1.0) * 1024.0);
  ASSERT_LT(toneHz, 0.2 * fs);

  for (bool voiceB : {false, true})
  {
    auto c = WetVoices(fs, voiceB ? 0.0 : cents, voiceB ? cents : 0.0);
    const int length = static_cast<int>(2.0 * fs);
    std::vector<double> out(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n)
    {
      const double x = std::sin(2.0 * std::numbers::pi * toneHz * n / fs);
      double l = x;
      double r = x;
      c->Process(l, r);
      out[static_cast<std::size_t>(n)] = voiceB ? r : l;
    }
    const double measuredHz = odl::test::ZeroCrossingFrequency(out, 4096) * fs;
    const double measuredCents = 1200.0 * std::log2(measuredHz / toneHz);
    EXPECT_NEAR(measuredCents, cents, 0.5) << (voiceB ? "voice B" : "voice A") << " tone " << toneHz;
  }
}

INSTANTIATE_TEST_SUITE_P(Cents, PitchChorusShift, ::testing::Values(9.0, -9.0, 50.0, -50.0),
                         odl::test::Prefixed("Cents"));

struct DelayCase
{
  double value;
  double delaySamples;
};

class PitchChorusDelay : public ::testing::TestWithParam<DelayCase>
{
};

// At 0 cents the ratio is exactly 1: both grains read a fixed distance of
// 1024 + delay samples, so the voice is a plain delay.
TEST_P(PitchChorusDelay, UnshiftedVoiceIsAPlainDelayOfGrainStartPlusDelay)
{
  const DelayCase& d = GetParam();
  auto c = WetVoices(48000.0, 0.0, 0.0);
  c->SetParam(2, d.value);
  EXPECT_NEAR(c->VoiceA().DelaySamples(), d.delaySamples, 1e-9);
  const auto echo = static_cast<std::size_t>(1024.0 + d.delaySamples);
  for (std::size_t n = 0; n < echo + 4000; ++n)
  {
    double l = n == 0 ? 1.0 : 0.0;
    double r = l;
    c->Process(l, r);
    if (n == echo)
      EXPECT_GT(l, 0.99); // the two windows' sum lies between 1 and sqrt(2)
    else
      ASSERT_NEAR(l, 0.0, 1e-9) << "sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Delays, PitchChorusDelay,
                         ::testing::Values(DelayCase{0.0, 0.0}, DelayCase{0.1, 2400.0}, DelayCase{1.0, 24000.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Value", c.value);
                         });

// The modulation adds sin(LFO) x depth to the read distance; voice B's LFO
// starts half a cycle after A's, so their echoes move in opposite directions.
TEST(PitchChorus, ModulationMovesTheVoicesEchoesInOppositeDirections)
{
  const double fs = 48000.0;
  auto c = WetVoices(fs, 0.0, 0.0);
  c->SetParam(4, 1.0); // 2 ms = 96 samples
  c->SetParam(5, 1.0); // 6 Hz
  const double increment = 2.0 * std::numbers::pi * 6.0 / fs;
  std::size_t peakA = 0;
  std::size_t peakB = 0;
  double maxA = 0.0;
  double maxB = 0.0;
  for (std::size_t n = 0; n < 1400; ++n)
  {
    double l = n == 0 ? 1.0 : 0.0;
    double r = l;
    c->Process(l, r);
    if (n > 0 && std::fabs(l) > maxA)
    {
      maxA = std::fabs(l);
      peakA = n;
    }
    if (n > 0 && std::fabs(r) > maxB)
    {
      maxB = std::fabs(r);
      peakB = n;
    }
  }
  // Where the read distance meets the time since the impulse.
  auto meet = [&](double sign)
  {
    double n = 1024.0;
    for (int i = 0; i < 100; ++i)
      n = 1024.0 + sign * 96.0 * std::sin(increment * n);
    return n;
  };
  EXPECT_NEAR(static_cast<double>(peakA), meet(1.0), 1.0);
  EXPECT_NEAR(static_cast<double>(peakB), meet(-1.0), 1.0);
  EXPECT_GT(meet(1.0) - meet(-1.0), 100.0);
}

TEST(PitchChorus, LinesAreSizedForTheRateAndNeverShrink)
{
  EXPECT_EQ(PitchChorus::LineLengthFor(48000.0), 28256);
  auto c = std::make_unique<PitchChorus>();
  c->Prepare(96000.0);
  const int at96 = c->VoiceA().LineLength();
  EXPECT_EQ(at96, PitchChorus::LineLengthFor(96000.0));
  c->Prepare(48000.0);
  EXPECT_EQ(c->VoiceA().LineLength(), at96);
  EXPECT_EQ(c->VoiceB().LineLength(), at96);
}

TEST(PitchChorus, DelayIsLimitedByTheLineItWasSetWith)
{
  auto unprepared = std::make_unique<PitchChorus>();
  unprepared->SetParam(2, 1.0);
  EXPECT_EQ(unprepared->VoiceA().DelaySamples(), 0.0);

  auto prepared = std::make_unique<PitchChorus>();
  prepared->Prepare(48000.0);
  prepared->SetParam(3, 1.0);
  EXPECT_NEAR(prepared->VoiceB().DelaySamples(), 24000.0, 1e-9);
  EXPECT_LE(prepared->VoiceB().DelaySamples(), 28256.0 - 4096.0 - 16.0);
}

TEST(PitchChorus, PassesAudioThroughUntilPrepared)
{
  auto c = std::make_unique<PitchChorus>();
  for (unsigned i = 0; i < 8; ++i)
    c->SetParam(i, 0.8);
  odl::test::TestNoise noise(6);
  for (int n = 0; n < 1000; ++n)
  {
    const double inL = noise.Next();
    const double inR = noise.Next();
    double l = inL;
    double r = inR;
    c->Process(l, r);
    ASSERT_EQ(l, inL);
    ASSERT_EQ(r, inR);
  }
}

} // namespace
