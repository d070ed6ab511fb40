// What every effect type of the rack owes its caller, checked on each of them
// (the arpeggiator included, whose output is its note events): a clean Reset,
// values clamped with NaN taking the lower end, meaningless indices ignored,
// a dry setting that passes the input, no subnormals and no lasting harm from
// a bad sample, and an audio path that never allocates.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/AllocationCounter.h"
#include "ModFxSignals.h"
#include "engine/fx/ArpNoteEvent.h"
#include "engine/fx/Arpeggiator.h"
#include "engine/fx/Compressor.h"
#include "engine/fx/Delay.h"
#include "engine/fx/DigitalChorus.h"
#include "engine/fx/Distortion.h"
#include "engine/fx/EQ3Band.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/FxChain.h"
#include "engine/fx/Phaser.h"
#include "engine/fx/PitchChorus.h"
#include "engine/fx/Reverb.h"
#include "engine/fx/StudioChorus.h"
#include "engine/fx/SynthChorus.h"

namespace
{

using odl::dsp::EffectBase;
using odl::dsp::EffectType;
using odl::test::TestNoise;
using Values8 = std::array<double, 8>;

constexpr double kNoBound = std::numeric_limits<double>::infinity();

// Where the input passes unchanged: nowhere, at a dry/wet value of 0, or
// always (the arpeggiator works on notes only).
enum class DryPath
{
  None,
  AtMixZero,
  Always
};

struct EffectCase
{
  const char* name;
  EffectType type;
  Values8 values;                        // a busy setting with the wet path on
  std::vector<unsigned> unusedIndices{}; // of 0..7, those without a meaning
  DryPath dry = DryPath::None;
  int mixIndex = -1;      // the dry/wet value when dry is AtMixZero
  int feedbackIndex = -1; // the value that lengthens the tail most; -1: none
  // The largest output the effect allows itself at full feedback for a
  // signal of half-scale noise plus a half-scale tone.
  double peakBound = kNoBound;
  // The reverb's Reset clears every line but lets its modulation run on, so
  // only Prepare gives it the state of a fresh instance.
  bool resetKeepsModulation = false;
  // Setting the values starts a transition that only Reset ends (the delay's
  // time crossfade), so a fresh instance is reset once its values are set.
  bool valuesStartATransition = false;
};

// Test names and failure messages show the case by its name.
void PrintTo(const EffectCase& c, std::ostream* os)
{
  *os << c.name;
}

std::unique_ptr<EffectBase> MakeEffect(EffectType type)
{
  switch (type)
  {
  case EffectType::SynthChorus:
    return std::make_unique<odl::dsp::SynthChorus>();
  case EffectType::StudioChorus:
    return std::make_unique<odl::dsp::StudioChorus>();
  case EffectType::DigitalChorus:
    return std::make_unique<odl::dsp::DigitalChorus>();
  case EffectType::Delay:
    return std::make_unique<odl::dsp::Delay>();
  case EffectType::Phaser:
    return std::make_unique<odl::dsp::Phaser>();
  case EffectType::Flanger:
    return std::make_unique<odl::dsp::Flanger>();
  case EffectType::EQ:
    return std::make_unique<odl::dsp::EQ3Band>();
  case EffectType::Compressor:
    return std::make_unique<odl::dsp::Compressor>();
  case EffectType::Distortion:
    return std::make_unique<odl::dsp::Distortion>();
  case EffectType::Reverb:
    return std::make_unique<odl::dsp::Reverb>();
  case EffectType::PitchChorus:
    return std::make_unique<odl::dsp::PitchChorus>();
  case EffectType::Arpeggiator:
    return std::make_unique<odl::dsp::Arpeggiator>();
  default:
    return nullptr;
  }
}

void SetValues(EffectBase& fx, const Values8& values)
{
  for (unsigned i = 0; i < 8; ++i)
    fx.SetParam(i, values[i]);
}

// A fresh instance, built and prepared with its values: they are in place
// before Prepare too (the digital chorus spaces its LFOs by its voice count)
// and set again after it (some are converted with the rate).
std::unique_ptr<EffectBase> Configured(const EffectCase& c, double sampleRate = 48000.0)
{
  std::unique_ptr<EffectBase> fx = MakeEffect(c.type);
  SetValues(*fx, c.values);
  fx->Prepare(sampleRate);
  SetValues(*fx, c.values);
  if (c.valuesStartATransition)
    fx->Reset();
  return fx;
}

// Everything an effect gives back: its audio and, from the arpeggiator, its
// note events as numbers, so that one comparison covers both.
struct Output
{
  std::vector<double> left;
  std::vector<double> right;
  std::vector<double> events;

  bool operator==(const Output&) const = default;
};

// Plays `count` samples of seeded noise through fx in blocks of 64, as the
// rack does. The arpeggiator also gets seeded key presses and releases and
// writes its events. Records into `out` when given; without it nothing here
// allocates.
void Play(EffectBase& fx, int count, std::uint64_t seed, Output* out, double amplitude = 0.5)
{
  constexpr int kBlock = 64;
  TestNoise noise(seed);
  auto* arp = dynamic_cast<odl::dsp::Arpeggiator*>(&fx);
  std::array<odl::dsp::ArpNoteEvent, odl::dsp::kArpEventCapacity> events{};
  for (int start = 0; start < count; start += kBlock)
  {
    const int frames = std::min(kBlock, count - start);
    if (arp != nullptr)
    {
      const double key = noise.Next();
      const int note = 48 + static_cast<int>(12.0 * (noise.Next() + 1.0));
      const double velocity = 0.5 * (noise.Next() + 1.0);
      // Silence (amplitude 0) presses no keys either.
      if (amplitude != 0.0 && key > 0.3)
        arp->NoteOn(note, velocity, start / kBlock % 3);
      else if (amplitude != 0.0 && key < -0.3)
        arp->NoteOff(note);
      const int n = arp->ProcessBlock(frames, events.data(), odl::dsp::kArpEventCapacity, 0.0, false);
      for (int i = 0; out != nullptr && i < n; ++i)
      {
        const odl::dsp::ArpNoteEvent& e = events[static_cast<std::size_t>(i)];
        out->events.insert(out->events.end(),
                           {static_cast<double>(start + e.offset), static_cast<double>(e.kind),
                            static_cast<double>(e.note), static_cast<double>(e.channel), e.velocity});
      }
    }
    for (int i = 0; i < frames; ++i)
    {
      double l = amplitude * noise.Next();
      double r = amplitude * noise.Next();
      fx.Process(l, r);
      if (out != nullptr)
      {
        out->left.push_back(l);
        out->right.push_back(r);
      }
    }
  }
}

Output Played(EffectBase& fx, int count, std::uint64_t seed, double amplitude = 0.5)
{
  Output out;
  Play(fx, count, seed, &out, amplitude);
  return out;
}

bool IsCleanSample(double x)
{
  return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL;
}

// Reverb P0: hall, plate, room.
constexpr double kHall = 0.0;
constexpr double kPlate = 0.5;
constexpr double kRoom = 1.0;

std::vector<EffectCase> AllCases()
{
  using enum EffectType;
  using enum DryPath;
  // The modulation effects keep below 8 at full feedback, the reverb below
  // 10 at any setting.
  return {
      {.name = "SynthChorus",
       .type = SynthChorus,
       .values = {1.0, 0.5, 0.7, 0.8, 0, 0, 0, 0},
       .unusedIndices = {4, 5, 6, 7},
       .dry = AtMixZero,
       .mixIndex = 3,
       .peakBound = 8.0},
      {.name = "StudioChorus",
       .type = StudioChorus,
       .values = {1.0, 0.6, 0, 0, 0, 0, 0, 0},
       .unusedIndices = {2, 3, 4, 5, 6, 7},
       .peakBound = 8.0},
      {.name = "DigitalChorus",
       .type = DigitalChorus,
       .values = {0.4, 0.7, 0.8, 0.6, 1.0, 1.0, 0.6, 0},
       .unusedIndices = {7},
       .dry = AtMixZero,
       .mixIndex = 4,
       .feedbackIndex = 3,
       .peakBound = 8.0},
      {.name = "PitchChorus",
       .type = PitchChorus,
       .values = {0.7, 0.2, 0.1, 0.3, 0.5, 0.4, 0.6, 1.0},
       .dry = AtMixZero,
       .mixIndex = 7,
       .feedbackIndex = 6,
       .peakBound = 8.0},
      {.name = "Phaser",
       .type = Phaser,
       .values = {0.5, 0.8, 0.6, 1.0, 0.4, 1.0, 1.0, 1.0},
       .dry = AtMixZero,
       .mixIndex = 6,
       .feedbackIndex = 2,
       .peakBound = 8.0},
      {.name = "Flanger",
       .type = Flanger,
       .values = {0.3, 0.5, 0.6, 0.2, 1.0, 1.0, 1.0, 0},
       .dry = AtMixZero,
       .mixIndex = 5,
       .feedbackIndex = 2,
       .peakBound = 8.0},
      // Free 1 ms, full feedback, ping-pong, darkest tone; and a long synced echo.
      {.name = "DelayPingPong",
       .type = Delay,
       .values = {1.0, 0, 0, 1.0, 1.0, 0, 1.0, 0.7},
       .dry = AtMixZero,
       .mixIndex = 7,
       .feedbackIndex = 4,
       .valuesStartATransition = true},
      {.name = "DelayLong",
       .type = Delay,
       .values = {0, 0.3, 0.6, 0, 1.0, 1.0, 0.2, 1.0},
       .dry = AtMixZero,
       .mixIndex = 7,
       .feedbackIndex = 4,
       .valuesStartATransition = true},
      // Boosts and cuts.
      {.name = "EQ", .type = EQ, .values = {1.0, 0, 0, 0.5, 1.0, 1.0, 0, 0}, .unusedIndices = {6, 7}},
      // Heavy compression in each character.
      {.name = "CompressorClean",
       .type = Compressor,
       .values = {0.3, 1.0, 0.2, 0.3, 0.8, 0, 0.5, 0},
       .unusedIndices = {7},
       .dry = AtMixZero,
       .mixIndex = 4},
      {.name = "CompressorOpto",
       .type = Compressor,
       .values = {0, 1.0, 0, 0, 1.0, 0.34, 0, 0},
       .unusedIndices = {7},
       .dry = AtMixZero,
       .mixIndex = 4},
      {.name = "CompressorFet",
       .type = Compressor,
       .values = {0.2, 0.7, 0.5, 0.5, 1.0, 0.67, 1.0, 0},
       .unusedIndices = {7},
       .dry = AtMixZero,
       .mixIndex = 4},
      {.name = "CompressorVariMu",
       .type = Compressor,
       .values = {0.1, 1.0, 1.0, 1.0, 0.6, 1.0, 0, 0},
       .unusedIndices = {7},
       .dry = AtMixZero,
       .mixIndex = 4},
      // Full drive.
      {.name = "Distortion",
       .type = Distortion,
       .values = {0.6, 1.0, 1.0, 0.7, 0, 0, 0, 0},
       .unusedIndices = {4, 5, 6, 7},
       .dry = AtMixZero,
       .mixIndex = 3},
      {.name = "ReverbHall",
       .type = Reverb,
       .values = {kHall, 0.13, 0.7, 0.4, 0.8, 0.6, 0.5, 0.7},
       .dry = AtMixZero,
       .mixIndex = 7,
       .feedbackIndex = 2,
       .peakBound = 10.0,
       .resetKeepsModulation = true},
      {.name = "ReverbPlate",
       .type = Reverb,
       .values = {kPlate, 0.13, 0.7, 0.4, 0.8, 0.6, 0.5, 0.7},
       .dry = AtMixZero,
       .mixIndex = 7,
       .feedbackIndex = 2,
       .peakBound = 10.0,
       .resetKeepsModulation = true},
      {.name = "ReverbRoom",
       .type = Reverb,
       .values = {kRoom, 0.13, 0.7, 0.4, 0.8, 0.6, 0.5, 0.7},
       .dry = AtMixZero,
       .mixIndex = 7,
       .feedbackIndex = 2,
       .peakBound = 10.0,
       .resetKeepsModulation = true},
      // Up-Down over two octaves, 1/16 steps, a long gate and some swing.
      {.name = "Arpeggiator",
       .type = Arpeggiator,
       .values = {0.4, 0.4, 0.3, 0.6, 0.4, 0, 0, 0},
       .unusedIndices = {6, 7},
       .dry = Always},
  };
}

std::vector<EffectCase> CasesWithADryPath()
{
  std::vector<EffectCase> cases;
  for (const EffectCase& c : AllCases())
    if (c.dry != DryPath::None)
      cases.push_back(c);
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<EffectCase>& info)
{
  return info.param.name;
}

class EffectContract : public ::testing::TestWithParam<EffectCase>
{
};

// A twin that went through the same span in silence: whatever the used
// instance heard must be gone after Reset, whatever its modulation does.
TEST_P(EffectContract, ResetLeavesNothingOfWhatWasPlayed)
{
  const EffectCase& c = GetParam();
  auto used = Configured(c);
  auto twin = Configured(c);
  Play(*used, 30000, 11, nullptr);
  Play(*twin, 30000, 11, nullptr, 0.0);
  used->Reset();
  twin->Reset();
  EXPECT_TRUE(Played(*used, 40000, 12) == Played(*twin, 40000, 12));
}

TEST_P(EffectContract, ClearedItRendersLikeAFreshInstance)
{
  const EffectCase& c = GetParam();
  auto used = Configured(c, 44100.0);
  Play(*used, 30000, 17, nullptr);
  if (c.resetKeepsModulation)
  {
    used->Prepare(44100.0);
    SetValues(*used, c.values);
  }
  else
    used->Reset();
  auto fresh = Configured(c, 44100.0);
  EXPECT_TRUE(Played(*used, 40000, 18) == Played(*fresh, 40000, 18));
}

TEST_P(EffectContract, OutOfRangeAndNaNValuesActAsTheNearestEnd)
{
  const EffectCase& c = GetParam();
  struct Pair
  {
    double given;
    double meant;
  };
  const std::array<Pair, 5> pairs{{{-3.0, 0.0},
                                   {std::numeric_limits<double>::quiet_NaN(), 0.0},
                                   {-std::numeric_limits<double>::infinity(), 0.0},
                                   {7.0, 1.0},
                                   {std::numeric_limits<double>::infinity(), 1.0}}};
  for (unsigned index = 0; index < 8; ++index)
    for (const Pair& p : pairs)
    {
      auto given = Configured(c);
      auto meant = Configured(c);
      given->SetParam(index, p.given);
      meant->SetParam(index, p.meant);
      ASSERT_TRUE(Played(*given, 6000, 3) == Played(*meant, 6000, 3)) << "P" << index << " given " << p.given;
    }
}

TEST_P(EffectContract, IndicesWithoutMeaningAreIgnored)
{
  const EffectCase& c = GetParam();
  auto touched = Configured(c);
  auto untouched = Configured(c);
  std::vector<unsigned> indices = c.unusedIndices;
  indices.insert(indices.end(), {8u, 1000u, std::numeric_limits<unsigned>::max()});
  for (unsigned i : indices)
    touched->SetParam(i, 0.37);
  EXPECT_TRUE(Played(*touched, 6000, 5) == Played(*untouched, 6000, 5));
}

TEST_P(EffectContract, FullFeedbackStaysBoundedAndDecaysWithoutSubnormals)
{
  const EffectCase& c = GetParam();
  for (double rate : {44100.0, 96000.0})
  {
    auto fx = Configured(c, rate);
    if (c.feedbackIndex >= 0)
      fx->SetParam(static_cast<unsigned>(c.feedbackIndex), 1.0);
    TestNoise noise(21);
    const int loud = static_cast<int>(3.0 * rate);
    const int quiet = static_cast<int>(6.0 * rate);
    double peak = 0.0;
    for (int n = 0; n < loud + quiet; ++n)
    {
      // Half-scale noise plus a low tone that the feedback paths pass.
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
        ASSERT_TRUE(IsCleanSample(l) && IsCleanSample(r)) << "sample " << n << " at " << rate;
      }
      peak = std::max({peak, std::fabs(l), std::fabs(r)});
    }
    EXPECT_LT(peak, c.peakBound) << "at " << rate;
  }
}

TEST_P(EffectContract, AMinuteOfSilenceNeverDecaysIntoSubnormals)
{
  auto fx = Configured(GetParam());
  Play(*fx, 48000, 2, nullptr, 1.0);
  for (int n = 0; n < 60 * 48000; ++n)
  {
    double l = 0.0;
    double r = 0.0;
    fx->Process(l, r);
    ASSERT_TRUE(IsCleanSample(l) && IsCleanSample(r)) << n << " " << l << " " << r;
  }
  if (auto* compressor = dynamic_cast<odl::dsp::Compressor*>(fx.get()))
  {
    EXPECT_TRUE(IsCleanSample(compressor->GetReductionDb()));
    EXPECT_LT(compressor->GetReductionDb(), 1e-20);
  }
}

// A NaN or an infinite sample from upstream, on either channel or both, may
// show in that one output sample through the dry path, but must not stay in
// any line or filter, at the longest tail the effect has.
TEST_P(EffectContract, ANonFiniteInputSampleDoesNotStick)
{
  const EffectCase& c = GetParam();
  auto fx = Configured(c);
  if (c.feedbackIndex >= 0)
    fx->SetParam(static_cast<unsigned>(c.feedbackIndex), 1.0);
  Play(*fx, 2000, 13, nullptr);
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::array<std::array<double, 2>, 5> bad{
      {{kNaN, 0.25}, {kInf, 0.25}, {-kInf, 0.25}, {kNaN, kInf}, {0.25, -kInf}}};
  for (const auto& [badLeft, badRight] : bad)
  {
    double l = badLeft;
    double r = badRight;
    fx->Process(l, r);
    for (int n = 0; n < 100000; ++n)
    {
      double x = 0.25 * std::sin(0.01 * n);
      double y = -x;
      fx->Process(x, y);
      ASSERT_TRUE(std::isfinite(x) && std::isfinite(y)) << "after " << badLeft << ", " << badRight << ", sample " << n;
    }
  }
}

TEST_P(EffectContract, AudioPathNeverAllocates)
{
  const EffectCase& c = GetParam();
  auto fx = Configured(c);
  odl::test::AllocationCounter counter;
  Play(*fx, 4096, 7, nullptr);
  for (unsigned i = 0; i < 8; ++i)
    fx->SetParam(i, 1.0 - c.values[i]);
  Play(*fx, 4096, 8, nullptr);
  fx->Reset();
  fx->SetTempo(133.0);
  Play(*fx, 4096, 9, nullptr);
  EXPECT_EQ(counter.Count(), 0);
}

class EffectDryPath : public ::testing::TestWithParam<EffectCase>
{
};

TEST_P(EffectDryPath, PassesTheInputUnchanged)
{
  const EffectCase& c = GetParam();
  auto fx = Configured(c);
  if (c.dry == DryPath::AtMixZero)
    fx->SetParam(static_cast<unsigned>(c.mixIndex), 0.0);
  TestNoise noise(9);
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

INSTANTIATE_TEST_SUITE_P(Effects, EffectContract, ::testing::ValuesIn(AllCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Effects, EffectDryPath, ::testing::ValuesIn(CasesWithADryPath()), CaseName);

// The table above speaks for the rack only if it holds every effect class the
// rack can select.
TEST(EffectContractTable, CoversEveryTypeTheRackCanSelect)
{
  auto chain = std::make_unique<odl::dsp::FxChain>();
  odl::dsp::FxSlot* slot = chain->GetSlot(0);
  const std::vector<EffectCase> cases = AllCases();
  for (int id = 0; id < 256; ++id)
  {
    const auto type = static_cast<EffectType>(id);
    EffectBase* inRack = slot->EffectForType(type);
    if (inRack == nullptr)
      continue;
    const auto made = MakeEffect(type);
    ASSERT_NE(made, nullptr) << "type " << id;
    EXPECT_EQ(typeid(*made), typeid(*inRack)) << "type " << id;
    bool covered = false;
    for (const EffectCase& c : cases)
      covered = covered || c.type == type;
    EXPECT_TRUE(covered) << "type " << id << " has no case";
  }
}

} // namespace
