#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/fx/DigitalChorus.h"
#include "tests/support/CaseName.h"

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

INSTANTIATE_TEST_SUITE_P(Rates, DigitalChorusBase, ::testing::Values(44100.0, 48000.0, 96000.0, 384000.0, 1.0e6),
                         odl::test::Prefixed("Rate"));

TEST(DigitalChorus, FullDepthAt48kHzSpansFifteenMilliseconds)
{
  auto c = WetChorus(48000.0, 0.0, 1.0);
  EXPECT_NEAR(c->BaseDelaySamples(), 336.0, 1e-9);
  EXPECT_NEAR(c->DepthSamples(), 720.0, 1e-9);
}

struct DetuneCase
{
  const char* name;
  double voicesValue;
  int voices;
  double detune;
};

class DigitalChorusDetune : public ::testing::TestWithParam<DetuneCase>
{
};

// With depth, voice i's left echo follows base + (sin + 1) x depth / 2 of its
// own LFO, which starts at i / n of the cycle and runs at the rate spread by
// up to +-5 % x detune across the voices; the right echo takes the opposite
// point of each cycle. The linear read spreads each voice's impulse over the
// two samples around its delay, and the voices add scaled by 1 / sqrt(n).
TEST_P(DigitalChorusDetune, EchoOfEachVoiceFollowsItsOwnLfo)
{
  const DetuneCase& k = GetParam();
  const double fs = 48000.0;
  const double w = 2.0 * std::numbers::pi * 6.0; // fastest rate, 6 Hz
  for (bool right : {false, true})
  {
    auto c = WetChorus(fs, k.voicesValue, 1.0);
    c->SetParam(0, 1.0);
    c->SetParam(6, k.detune);
    c->Reset();
    const auto h = ImpulseResponse(*c, right, 2500);
    for (std::size_t n = 0; n < h.size(); ++n)
    {
      double expected = 0.0;
      for (int i = 0; i < k.voices; ++i)
      {
        const double spread = k.voices > 1 ? (2.0 * i / (k.voices - 1) - 1.0) * k.detune * 0.05 : 0.0;
        const double phase = 2.0 * std::numbers::pi * i / k.voices + w * (1.0 + spread) / fs * static_cast<double>(n);
        const double s = std::sin(phase);
        const double delay = 336.0 + (right ? 1.0 - s : 1.0 + s) * 360.0;
        const double distance = std::fabs(static_cast<double>(n) - delay);
        expected += distance < 1.0 ? 1.0 - distance : 0.0;
      }
      expected /= std::sqrt(static_cast<double>(k.voices));
      ASSERT_NEAR(h[n], expected, 1e-6) << (right ? "right" : "left") << " sample " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Voices, DigitalChorusDetune,
                         ::testing::Values(DetuneCase{"OneVoice", 0.0, 1, 1.0},
                                           DetuneCase{"TwoVoicesFullDetune", 0.17, 2, 1.0},
                                           DetuneCase{"FourVoicesHalfDetune", 1.0, 4, 0.5}),
                         [](const ::testing::TestParamInfo<DetuneCase>& info) { return std::string(info.param.name); });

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
                         ::testing::Values(VoiceCase{0.0, 1}, VoiceCase{0.17, 2}, VoiceCase{0.5, 3}, VoiceCase{1.0, 4}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Value", c.value);
                         });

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
