#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/fx/DigitalChorus.h"

namespace
{

using odl::dsp::DigitalChorus;

// Mix 1, width 1, no feedback: each output is its own channel's wet sum.
std::unique_ptr<DigitalChorus> WetChorus(double fs, double voicesValue, double depthValue)
{
  auto c = std::make_unique<DigitalChorus>();
  c->Prepare(fs);
  c->SetParam(0, 0.0); // slowest LFO, 0.05 Hz
  c->SetParam(1, depthValue);
  c->SetParam(2, 0.5);
  c->SetParam(3, 0.0);
  c->SetParam(4, 1.0);
  c->SetParam(5, voicesValue);
  c->Reset();
  return c;
}

// Impulse into one channel; returns that channel's output.
std::vector<double> ImpulseResponse(DigitalChorus& c, bool rightChannel, int length)
{
  std::vector<double> out(static_cast<std::size_t>(length));
  for (int n = 0; n < length; ++n)
  {
    const double x = n == 0 ? 1.0 : 0.0;
    double l = rightChannel ? 0.0 : x;
    double r = rightChannel ? x : 0.0;
    c.Process(l, r);
    out[static_cast<std::size_t>(n)] = rightChannel ? r : l;
  }
  return out;
}

class DigitalChorusBase : public ::testing::TestWithParam<double>
{
};

TEST_P(DigitalChorusBase, WithoutDepthTheEchoSitsAtSevenMilliseconds)
{
  const double fs = GetParam();
  auto c = WetChorus(fs, 0.0, 0.0);
  const double delay = std::min(4096.0, 0.007 * fs);
  EXPECT_NEAR(c->BaseDelaySamples(), delay, 1e-9);
  const auto h = ImpulseResponse(*c, false, 4300);
  const auto i = static_cast<std::size_t>(std::floor(delay));
  const double f = delay - std::floor(delay);
  for (std::size_t n = 0; n < h.size(); ++n)
  {
    const double expected = n == i ? 1.0 - f : (n == i + 1 ? f : 0.0);
    ASSERT_NEAR(h[n], expected, 1e-9) << "sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, DigitalChorusBase, ::testing::Values(44100.0, 48000.0, 96000.0, 384000.0, 1.0e6));

TEST(DigitalChorus, FullDepthAt48kHzSpansFifteenMilliseconds)
{
  auto c = WetChorus(48000.0, 0.0, 1.0);
  EXPECT_NEAR(c->BaseDelaySamples(), 336.0, 1e-9);
  EXPECT_NEAR(c->DepthSamples(), 720.0, 1e-9);
}

// With depth, the left echo follows base + (sin + 1) x depth / 2 and the
// right one the opposite point of the LFO cycle; the linear read spreads the
// impulse over the two samples around the delay.
TEST(DigitalChorus, ModulatedEchoFollowsTheLfoOnBothChannels)
{
  const double fs = 48000.0;
  const double increment = 2.0 * std::numbers::pi * 0.05 / fs;
  for (bool right : {false, true})
  {
    auto c = WetChorus(fs, 0.0, 1.0);
    const auto h = ImpulseResponse(*c, right, 2000);
    double area = 0.0;
    for (std::size_t n = 0; n < h.size(); ++n)
    {
      const double s = std::sin(increment * static_cast<double>(n));
      const double delay = 336.0 + (right ? 1.0 - s : 1.0 + s) * 360.0;
      const double distance = std::fabs(static_cast<double>(n) - delay);
      const double expected = distance < 1.0 ? 1.0 - distance : 0.0;
      ASSERT_NEAR(h[n], expected, 1e-9) << (right ? "right" : "left") << " sample " << n;
      area += h[n];
    }
    EXPECT_NEAR(area, 1.0, 0.01);
  }
}

struct VoiceCase
{
  double value;
  int voices;
};

class DigitalChorusVoices : public ::testing::TestWithParam<VoiceCase>
{
};

// Without depth every voice reads the base delay, so the wet sum scaled by
// 1 / sqrt(n) gives an echo of sqrt(n).
TEST_P(DigitalChorusVoices, EchoesOfAllVoicesAddAtEqualPower)
{
  const VoiceCase& v = GetParam();
  auto c = WetChorus(48000.0, v.value, 0.0);
  EXPECT_EQ(c->VoiceCount(), v.voices);
  const auto h = ImpulseResponse(*c, false, 400);
  EXPECT_NEAR(h[336], std::sqrt(static_cast<double>(v.voices)), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Counts, DigitalChorusVoices,
                         ::testing::Values(VoiceCase{0.0, 1}, VoiceCase{0.17, 2}, VoiceCase{0.5, 3},
                                           VoiceCase{1.0, 4}));

// Feedback 0 still runs the feedback filters but writes only the input:
// a single echo and nothing after it.
TEST(DigitalChorus, FeedbackRepeatsTheEchoOnlyWhenSet)
{
  auto dry = WetChorus(48000.0, 0.0, 0.0);
  const auto single = ImpulseResponse(*dry, false, 1500);
  for (std::size_t n = 337; n < single.size(); ++n)
    ASSERT_EQ(single[n], 0.0) << n;

  auto fed = WetChorus(48000.0, 0.0, 0.0);
  fed->SetParam(3, 1.0);
  const auto repeated = ImpulseResponse(*fed, false, 1500);
  double tail = 0.0;
  for (std::size_t n = 337; n < repeated.size(); ++n)
    tail += std::fabs(repeated[n]);
  EXPECT_GT(tail, 0.01);
}

} // namespace
