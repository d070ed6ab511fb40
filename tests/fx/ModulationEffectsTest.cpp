// Behaviour shared by the chorus, pitch chorus, phaser and flanger effects:
// clean Reset, parameter clamping, silence without subnormals, stability at
// full feedback and no allocation on the audio path.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "support/AllocationCounter.h"
#include "ModFxSignals.h"
#include "engine/fx/DigitalChorus.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Phaser.h"
#include "engine/fx/PitchChorus.h"
#include "engine/fx/StudioChorus.h"
#include "engine/fx/SynthChorus.h"

namespace
{

using odl::dsp::EffectBase;
using odl::test::RunNoise;

// Each case gives the effect under test together with the parameter indices the shared tests need
// to reach.
struct ModFxCase
{
  const char* name;
  std::function<std::unique_ptr<EffectBase>()> make;
  std::array<double, 8> params; // a busy setting with the wet path fully on
  int feedbackIndex;            // -1: no feedback
  int mixIndex;                 // -1: no dry/wet control
  // The indices the effect has no use for. Setting any of them must leave the output bit for bit
  // the same.
  std::vector<unsigned> unusedIndices;
};

// Prepare runs before the values, so any value converted at the rate uses this sampleRate.
std::unique_ptr<EffectBase> Prepared(const ModFxCase& c, double sampleRate = 48000.0)
{
  auto fx = c.make();
  fx->Prepare(sampleRate);
  for (unsigned i = 0; i < 8; ++i)
    fx->SetParam(i, c.params[i]);
  return fx;
}

class ModulationEffect : public ::testing::TestWithParam<ModFxCase>
{
};

// An instance is run on 30000 samples of noise and then reset. It must then match a newly made
// instance on 40000 further samples from seed 12, on both channels, bit for bit.
TEST_P(ModulationEffect, ResetRendersLikeAFreshlyPreparedInstance)
{
  const ModFxCase& c = GetParam();
  auto used = Prepared(c);
  RunNoise(*used, 30000, 11);
  used->Reset();
  // A fresh instance with the same parameters: those that Reset itself reads
  // (the digital chorus spaces its LFOs by the voice count) are in place
  // before its Prepare, and the values converted at the rate are set again.
  auto fresh = c.make();
  for (unsigned i = 0; i < 8; ++i)
    fresh->SetParam(i, c.params[i]);
  fresh->Prepare(48000.0);
  for (unsigned i = 0; i < 8; ++i)
    fresh->SetParam(i, c.params[i]);

  const auto a = RunNoise(*used, 40000, 12);
  const auto b = RunNoise(*fresh, 40000, 12);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

// For each of the eight indices, -3 and NaN must act like 0 and 7 and infinity like 1. Two
// instances set to the given and meant values must render 6000 noise samples the same.
TEST_P(ModulationEffect, OutOfRangeAndNaNValuesActAsTheNearestEnd)
{
  const ModFxCase& c = GetParam();
  struct Pair
  {
    double given;
    double meant;
  };
  const std::array<Pair, 4> pairs{{{-3.0, 0.0},
                                   {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                   {7.0, 1.0},
                                   {std::numeric_limits<double>::infinity(), 1.0}}};
  for (unsigned index = 0; index < 8; ++index)
    for (const Pair& p : pairs)
    {
      auto given = Prepared(c);
      auto meant = Prepared(c);
      given->SetParam(index, p.given);
      meant->SetParam(index, p.meant);
      const auto a = RunNoise(*given, 6000, 3);
      const auto b = RunNoise(*meant, 6000, 3);
      ASSERT_EQ(a.left, b.left) << "P" << index << " given " << p.given;
      ASSERT_EQ(a.right, b.right) << "P" << index << " given " << p.given;
    }
}

TEST_P(ModulationEffect, IndicesWithoutMeaningAreIgnored)
{
  const ModFxCase& c = GetParam();
  auto touched = Prepared(c);
  auto untouched = Prepared(c);
  std::vector<unsigned> indices = c.unusedIndices;
  // Index 8 and index 1000 join each effect's own unused list, so every case checks indices past
  // the eight slots too.
  indices.push_back(8);
  indices.push_back(1000);
  for (unsigned i : indices)
    touched->SetParam(i, 0.37);
  const auto a = RunNoise(*touched, 6000, 5);
  const auto b = RunNoise(*untouched, 6000, 5);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

// Effects with a dry/wet control (the studio chorus always adds its wet path).
class ModulationEffectWithMix : public ModulationEffect
{
};

// Only cases with a mix index run here. With the mix at 0, 20000 samples of noise must come out
// exactly as they went in on both channels.
TEST_P(ModulationEffectWithMix, DrySettingPassesTheInputUnchanged)
{
  const ModFxCase& c = GetParam();
  auto fx = Prepared(c);
  fx->SetParam(static_cast<unsigned>(c.mixIndex), 0.0);
  odl::test::TestNoise noise(9);
  for (int n = 0; n < 20000; ++n)
  {
    const double inL = noise.Next();
    const double inR = noise.Next();
    double l = inL;
    double r = inR;
    fx->Process(l, r);
    ASSERT_EQ(l, inL) << "sample " << n;
    ASSERT_EQ(r, inR) << "sample " << n;
  }
}

// At each rate, feedback goes to 1.0 where the effect has it. The signal is 3 s loud and then 6 s
// of silence (132300 and 264600 samples at 44.1 kHz). Subnormals are checked only in the silent
// part, and the peak over the whole run must stay under 8.
TEST_P(ModulationEffect, FullFeedbackStaysBoundedAndDecaysWithoutSubnormals)
{
  const ModFxCase& c = GetParam();
  for (double rate : {44100.0, 96000.0})
  {
    auto fx = Prepared(c, rate);
    if (c.feedbackIndex >= 0)
      fx->SetParam(static_cast<unsigned>(c.feedbackIndex), 1.0);
    odl::test::TestNoise noise(21);
    const int loud = static_cast<int>(3.0 * rate);
    const int quiet = static_cast<int>(6.0 * rate);
    double peak = 0.0;
    for (int n = 0; n < loud + quiet; ++n)
    {
      // Full-scale noise plus a low tone that the feedback paths pass.
      double l = 0.0;
      double r = 0.0;
      if (n < loud)
      {
        const double tone = 0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * n / rate);
        l = 0.5 * noise.Next() + tone;
        r = 0.5 * noise.Next() + tone;
      }
      fx->Process(l, r);
      ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << "sample " << n << " at " << rate;
      if (n >= loud)
      {
        ASSERT_NE(std::fpclassify(l), FP_SUBNORMAL) << "sample " << n << " at " << rate;
        ASSERT_NE(std::fpclassify(r), FP_SUBNORMAL) << "sample " << n << " at " << rate;
      }
      peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    EXPECT_LT(peak, 8.0) << "at " << rate;
  }
}

// A NaN or infinite sample from upstream may show in that one output sample
// through the dry path, but must not stay in any line or filter.
TEST_P(ModulationEffect, ANonFiniteInputSampleDoesNotStick)
{
  const ModFxCase& c = GetParam();
  auto fx = Prepared(c);
  if (c.feedbackIndex >= 0)
    fx->SetParam(static_cast<unsigned>(c.feedbackIndex), 1.0);
  RunNoise(*fx, 2000, 13);
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()})
  {
    // Only the left input is bad. The three bad values hit the same instance one after another, so
    // each later one also checks recovery from the one before.
    double l = bad;
    double r = 0.25;
    fx->Process(l, r);
    for (int n = 0; n < 60000; ++n)
    {
      double x = 0.25 * std::sin(0.01 * n);
      double y = -x;
      fx->Process(x, y);
      ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << "after " << bad << ", sample " << n;
    }
  }
}

TEST_P(ModulationEffect, AudioPathNeverAllocates)
{
  const ModFxCase& c = GetParam();
  auto fx = Prepared(c);
  odl::test::AllocationCounter counter;
  // Writing 1 - value to each index moves every parameter, so any change that allocates is caught.
  // The counter is created after Prepared, so Prepare itself is not counted.
  for (unsigned i = 0; i < 8; ++i)
    fx->SetParam(i, 1.0 - c.params[i]);
  double l = 0.3;
  double r = -0.2;
  for (int n = 0; n < 4096; ++n)
    fx->Process(l, r);
  fx->Reset();
  fx->SetTempo(133.0);
  EXPECT_EQ(counter.Count(), 0);
}

// Each case's -1 marks a missing feedback or mix control. Only the studio chorus has neither, and
// the synth chorus has a mix but no feedback.
std::vector<ModFxCase> AllCases()
{
  return {ModFxCase{"SynthChorus",
                    [] { return std::make_unique<odl::dsp::SynthChorus>(); },
                    {1.0, 0.5, 0.7, 0.8, 0.0, 0.0, 0.0, 0.0},
                    -1,
                    3,
                    {4, 5, 6, 7}},
          ModFxCase{"StudioChorus",
                    [] { return std::make_unique<odl::dsp::StudioChorus>(); },
                    {1.0, 0.6, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                    -1,
                    -1,
                    {2, 3, 4, 5, 6, 7}},
          ModFxCase{"DigitalChorus",
                    [] { return std::make_unique<odl::dsp::DigitalChorus>(); },
                    {0.4, 0.7, 0.8, 0.6, 1.0, 1.0, 0.6, 0.0},
                    3,
                    4,
                    {7}},
          ModFxCase{"PitchChorus",
                    [] { return std::make_unique<odl::dsp::PitchChorus>(); },
                    {0.7, 0.2, 0.1, 0.3, 0.5, 0.4, 0.6, 1.0},
                    6,
                    7,
                    {}},
          ModFxCase{"Phaser",
                    [] { return std::make_unique<odl::dsp::Phaser>(); },
                    {0.5, 0.8, 0.6, 1.0, 0.4, 1.0, 1.0, 1.0},
                    2,
                    6,
                    {}},
          ModFxCase{"Flanger",
                    [] { return std::make_unique<odl::dsp::Flanger>(); },
                    {0.3, 0.5, 0.6, 0.2, 1.0, 1.0, 1.0, 0.0},
                    2,
                    5,
                    {}}};
}

// Only the studio chorus has no mix index, so this keeps the other five cases.
std::vector<ModFxCase> CasesWithMix()
{
  std::vector<ModFxCase> cases;
  for (const ModFxCase& c : AllCases())
    if (c.mixIndex >= 0)
      cases.push_back(c);
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<ModFxCase>& info)
{
  return info.param.name;
}

// Both suites share the Effects prefix but use different fixtures, so their test names do not
// clash.
INSTANTIATE_TEST_SUITE_P(Effects, ModulationEffect, ::testing::ValuesIn(AllCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Effects, ModulationEffectWithMix, ::testing::ValuesIn(CasesWithMix()), CaseName);

} // namespace
