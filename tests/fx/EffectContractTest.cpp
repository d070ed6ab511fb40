// Properties that every effect of the rack owes its caller: Reset gives the
// output of a fresh instance, silence never decays into subnormal numbers,
// and a bad sample from upstream does not stick.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>

#include "engine/fx/Compressor.h"
#include "engine/fx/Delay.h"
#include "engine/fx/Distortion.h"
#include "engine/fx/EQ3Band.h"
#include "engine/fx/FxChain.h"
#include "tests/support/CaseName.h"

using odl::dsp::EffectBase;
using odl::dsp::EffectType;
using odl::dsp::FxChain;

namespace
{
using Values8 = std::array<double, 8>;

struct EffectCase
{
  const char* name;
  std::function<std::unique_ptr<EffectBase>()> make;
  Values8 values;
};

std::unique_ptr<EffectBase> Configured(const EffectCase& c, double sampleRate)
{
  std::unique_ptr<EffectBase> e = c.make();
  e->Prepare(sampleRate);
  for (unsigned i = 0; i < 8; ++i)
    e->SetParam(i, c.values[i]);
  e->Reset(); // ends a delay-time crossfade started by the values
  return e;
}

bool IsCleanSample(double x)
{
  return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL;
}

// Delay: free 1 ms, full feedback, ping-pong, darkest tone; EQ: boosts and
// cuts; compressor: heavy, each character; distortion: full drive.
const EffectCase kEffects[] = {
    {"DelayPingPong", [] { return std::make_unique<odl::dsp::Delay>(); }, {1.0, 0.0, 0.0, 1.0, 1.0, 0.0, 1.0, 0.7}},
    {"DelayLong", [] { return std::make_unique<odl::dsp::Delay>(); }, {0.0, 0.3, 0.6, 0.0, 1.0, 1.0, 0.2, 1.0}},
    {"EQ", [] { return std::make_unique<odl::dsp::EQ3Band>(); }, {1.0, 0.0, 0.0, 0.5, 1.0, 1.0, 0.0, 0.0}},
    {"CompressorClean",
     [] { return std::make_unique<odl::dsp::Compressor>(); },
     {0.3, 1.0, 0.2, 0.3, 0.8, 0.0, 0.5, 0}},
    {"CompressorOpto",
     [] { return std::make_unique<odl::dsp::Compressor>(); },
     {0.0, 1.0, 0.0, 0.0, 1.0, 0.34, 0.0, 0}},
    {"CompressorFet", [] { return std::make_unique<odl::dsp::Compressor>(); }, {0.2, 0.7, 0.5, 0.5, 1.0, 0.67, 1.0, 0}},
    {"CompressorVariMu",
     [] { return std::make_unique<odl::dsp::Compressor>(); },
     {0.1, 1.0, 1.0, 1.0, 0.6, 1.0, 0.0, 0}},
    {"Distortion", [] { return std::make_unique<odl::dsp::Distortion>(); }, {0.6, 1.0, 1.0, 0.7, 0, 0, 0, 0}},
};

class EffectContract : public ::testing::TestWithParam<EffectCase>
{
};

TEST_P(EffectContract, ResetGivesTheOutputOfAFreshInstance)
{
  auto used = Configured(GetParam(), 44100.0);
  auto fresh = Configured(GetParam(), 44100.0);
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 30000; ++n)
  {
    double l = u(rng), r = u(rng);
    used->Process(l, r);
  }
  used->Reset();
  for (int n = 0; n < 30000; ++n)
  {
    const double inL = u(rng), inR = n < 100 ? 0.0 : u(rng);
    double l = inL, r = inR, fl = inL, fr = inR;
    used->Process(l, r);
    fresh->Process(fl, fr);
    ASSERT_EQ(l, fl) << n;
    ASSERT_EQ(r, fr) << n;
  }
}

TEST_P(EffectContract, AMinuteOfSilenceNeverDecaysIntoSubnormals)
{
  auto e = Configured(GetParam(), 48000.0);
  std::mt19937 rng(2);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 48000; ++n)
  {
    double l = u(rng), r = u(rng);
    e->Process(l, r);
  }
  for (int n = 0; n < 60 * 48000; ++n)
  {
    double l = 0.0, r = 0.0;
    e->Process(l, r);
    ASSERT_TRUE(IsCleanSample(l) && IsCleanSample(r)) << n << " " << l << " " << r;
  }
  if (auto* comp = dynamic_cast<odl::dsp::Compressor*>(e.get()))
  {
    EXPECT_TRUE(IsCleanSample(comp->GetReductionDb()));
    EXPECT_LT(comp->GetReductionDb(), 1e-20);
  }
}

TEST_P(EffectContract, ANonFiniteInputSampleDoesNotStick)
{
  auto e = Configured(GetParam(), 48000.0);
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  for (double b : bad)
  {
    double l = b, r = 0.5;
    e->Process(l, r);
    for (int n = 0; n < 100000; ++n)
    {
      double x = 0.25 * std::sin(0.01 * n), y = x;
      e->Process(x, y);
      ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectContract, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<EffectCase>& info) { return std::string(info.param.name); });

struct RateCase
{
  double sampleRate;
  bool pingPong;
};

class DelayFullFeedback : public ::testing::TestWithParam<RateCase>
{
};

// At the top of the feedback range every round trip loses at least 5 %, at
// every supported rate, whatever the tone.
TEST_P(DelayFullFeedback, EchoesAlwaysDecay)
{
  const RateCase c = GetParam();
  odl::dsp::Delay d;
  d.Prepare(c.sampleRate);
  const Values8 v = {1.0, 0.0, 0.0, c.pingPong ? 1.0 : 0.0, 1.0, 1.0, 1.0, 1.0};
  for (unsigned i = 0; i < 8; ++i)
    d.SetParam(i, v[i]);
  d.Reset();
  double early = 0.0, late = 0.0;
  const int second = static_cast<int>(c.sampleRate);
  for (int n = 0; n < 3 * second; ++n)
  {
    double l = n < 64 ? 1.0 : 0.0, r = l;
    d.Process(l, r);
    const double level = std::max(std::fabs(l), std::fabs(r));
    if (n > 64 && n < second)
      early = std::max(early, level);
    if (n >= 2 * second)
      late = std::max(late, level);
  }
  EXPECT_GT(early, 0.1);
  EXPECT_LT(late, early * 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayFullFeedback,
                         ::testing::Values(RateCase{22050.0, false}, RateCase{22050.0, true}, RateCase{48000.0, true},
                                           RateCase{384000.0, false}, RateCase{384000.0, true}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.sampleRate, c.pingPong ? "PingPong" : "Straight");
                         });

class RackTypeSilence : public ::testing::TestWithParam<int>
{
};

// Every effect type in the rack, set hot and fed a second of noise, then
// left in silence: the output stays finite and never subnormal.
TEST_P(RackTypeSilence, StaysFiniteAndNormalThroughSilence)
{
  auto chain = std::make_unique<FxChain>();
  chain->Prepare(48000.0);
  chain->Reset();
  const auto type = static_cast<EffectType>(GetParam());
  chain->SetType(0, type);
  chain->GetSlot(0)->ResetActive();
  chain->SetSlotParams(0, {0.9, 0.9, 0.0, 0.9, 0.95, 0.9, 0.9, 0.9});
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 48000; ++n)
  {
    double l = u(rng), r = u(rng);
    chain->Process(l, r);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
  }
  for (int n = 0; n < 30 * 48000; ++n)
  {
    double l = 0.0, r = 0.0;
    chain->Process(l, r);
    ASSERT_TRUE(IsCleanSample(l) && IsCleanSample(r)) << n << " " << l << " " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, RackTypeSilence, ::testing::Range(1, 13),
                         [](const auto& info)
                         {
                           return odl::test::Pick("Off SynthChorus StudioChorus DigitalChorus Delay Phaser Flanger EQ "
                                                  "Compressor Distortion Reverb PitchChorus Arpeggiator",
                                                  info.param);
                         });
} // namespace
