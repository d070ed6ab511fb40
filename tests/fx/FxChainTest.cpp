/*
 * Tests for FxChain, driven through helpers that copy the plug-in's call order: MakeChain prepares
 * and resets a chain, SelectType picks a slot's effect, resets it and sends its eight values, and
 * ProcessMono feeds one value to both channels and reads the left output back. The checks cover
 * several cases. Unknown type ids and out-of-range slot or value indices change nothing. Each
 * listed type id gets its own instance in each slot, and slots run in index order. An instance
 * keeps its state across a plain type switch. Bypass, reset, tempo, sample-rate and arpeggiator
 * lookup each have their own rules. Audio and control calls never allocate, and the output never
 * goes subnormal in silence.
 */
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "support/AllocationCounter.h"
#include "engine/fx/FxChain.h"
#include "tests/support/CaseName.h"

using odl::dsp::Delay;
using odl::dsp::EffectType;
using odl::dsp::FxChain;
using odl::dsp::FxSlot;

namespace
{
using Values8 = std::array<double, 8>;

// A Delay slot's values: Free 1 ms (48 samples at 48 kHz), mix 1, open tone.
constexpr Values8 kShortEcho = {1.0, 0.0, 0.0, 0.0, 0.5, 1.0, 0.5, 1.0};

// Prepare comes before Reset, so every test starts from a chain that is set up for the rate and
// has empty state.
std::unique_ptr<FxChain> MakeChain(double sampleRate = 48000.0)
{
  auto chain = std::make_unique<FxChain>();
  chain->Prepare(sampleRate);
  chain->Reset();
  return chain;
}

// The plug-in's sequence for a type change.
void SelectType(FxChain& chain, int slot, EffectType type, const Values8& values)
{
  // SetType alone keeps the old state, as a test below shows. The reset here clears the instance
  // that just became active. The values come after it, so they land on a clean instance and are
  // not wiped by the reset.
  chain.SetType(slot, type);
  chain.GetSlot(slot)->ResetActive();
  chain.SetSlotParams(slot, values);
}

// A Delay selected with kShortEcho, its time settled (the values above start
// a crossfade from the previous time, which a reset ends).
void SelectShortEcho(FxChain& chain, int slot)
{
  SelectType(chain, slot, EffectType::Delay, kShortEcho);
  // The tests that expect the echo at 1.0 within 1e-9 rely on this second reset, because an echo
  // read part-way through the time crossfade would not come back at full level.
  chain.GetSlot(slot)->ResetActive();
}

// The same sample goes to both channels and only the left result is returned, so a difference on
// the right channel is never seen here.
double ProcessMono(FxChain& chain, double x)
{
  double l = x, r = x;
  chain.Process(l, r);
  return l;
}

// Output of `samples` samples of silence.
std::vector<double> Silence(FxChain& chain, int samples)
{
  std::vector<double> out;
  for (int n = 0; n < samples; ++n)
    out.push_back(ProcessMono(chain, 0.0));
  return out;
}

// Returns the largest absolute value, or 0 for an empty vector.
double Peak(const std::vector<double>& v)
{
  double p = 0.0;
  for (double x : v)
    p = std::max(p, std::fabs(x));
  return p;
}
} // namespace

class FxChainEmptyType : public ::testing::TestWithParam<int>
{
};

// For a type id with no instance, SetType still records the id but GetActive stays null. Values,
// tempo and reset then reach no instance: the delay keeps its 120 BPM default and the distortion
// keeps mix 1, while both channels pass through bit for bit.
TEST_P(FxChainEmptyType, PassesAudioAndIgnoresValuesTempoAndReset)
{
  auto chain = MakeChain();
  const auto type = static_cast<EffectType>(GetParam());
  chain->SetType(2, type);
  EXPECT_EQ(chain->GetSlot(2)->GetActive(), nullptr);
  EXPECT_EQ(chain->GetSlot(2)->GetType(), type);
  chain->SetParam(2, 0, 1.0);
  chain->SetSlotParams(2, {1, 1, 1, 1, 1, 1, 1, 1});
  chain->SetTempo(77.0);
  chain->GetSlot(2)->ResetActive();
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 1000; ++n)
  {
    const double inL = u(rng), inR = u(rng);
    double l = inL, r = inR;
    chain->Process(l, r);
    ASSERT_EQ(l, inL);
    ASSERT_EQ(r, inR);
  }
  // Every instance of the slot kept its defaults.
  EXPECT_EQ(chain->GetSlot(2)->GetDelay().GetTempoBpm(), 120.0);
  EXPECT_EQ(chain->GetSlot(2)->GetDistortion().GetMix(), 1.0);
}

// 0 is the Off id, and 13, 14, 15, 99 and 255 lie past the twelve listed types.
INSTANTIATE_TEST_SUITE_P(Ids, FxChainEmptyType, ::testing::Values(0, 13, 14, 15, 99, 255), odl::test::Prefixed("Type"));

TEST(FxChain, EveryListedTypeSelectsItsOwnInstance)
{
  auto chain = MakeChain();
  FxSlot& slot = *chain->GetSlot(0);
  EXPECT_EQ(slot.EffectForType(EffectType::Delay), &slot.GetDelay());
  EXPECT_EQ(slot.EffectForType(EffectType::EQ), &slot.GetEQ3Band());
  EXPECT_EQ(slot.EffectForType(EffectType::Compressor), &slot.GetCompressor());
  EXPECT_EQ(slot.EffectForType(EffectType::Distortion), &slot.GetDistortion());
  EXPECT_EQ(slot.EffectForType(EffectType::Reverb), &slot.GetReverb());
  EXPECT_EQ(slot.EffectForType(EffectType::Arpeggiator), &slot.GetArpeggiator());
  std::vector<odl::dsp::EffectBase*> seen;
  // Ids 1 to 12 must each map to a non-null instance that differs from every earlier one. SetType
  // must make that same pointer the active one.
  for (int id = 1; id <= 12; ++id)
  {
    odl::dsp::EffectBase* e = slot.EffectForType(static_cast<EffectType>(id));
    ASSERT_NE(e, nullptr) << id;
    for (odl::dsp::EffectBase* other : seen)
      EXPECT_NE(e, other) << id;
    seen.push_back(e);
    chain->SetType(0, static_cast<EffectType>(id));
    EXPECT_EQ(slot.GetActive(), e);
  }
  EXPECT_EQ(seen.size(), 12u);
  // Each slot owns its own instances.
  EXPECT_NE(&chain->GetSlot(1)->GetDelay(), &slot.GetDelay());
}

class FxChainSlotIndex : public ::testing::TestWithParam<int>
{
};

// Each slot is set to a distortion that clips at unity. After the calls on a bad index, 0.5 still
// comes out as 0.5 and 3.0 as 1.0. That shows no slot was switched to Delay, bypassed or given new
// values.
TEST_P(FxChainSlotIndex, OutsideZeroToFourIsIgnoredByEveryOperation)
{
  const int bad = GetParam();
  auto chain = MakeChain();
  for (int s = 0; s < FxChain::kSlotCount; ++s)
    SelectType(*chain, s, EffectType::Distortion, {0.0, 0.0, 0.5, 1.0, 0, 0, 0, 0}); // clip, unity
  chain->SetType(bad, EffectType::Delay);
  chain->SetParam(bad, 2, 0.0);
  // An empty brace list is a full value set, here sent to an index that must be ignored.
  chain->SetSlotParams(bad, {});
  chain->SetBypass(bad, true);
  EXPECT_EQ(chain->GetSlot(bad), nullptr);
  EXPECT_FALSE(chain->IsBypassed(bad));
  for (int s = 0; s < FxChain::kSlotCount; ++s)
  {
    EXPECT_EQ(chain->GetSlot(s)->GetType(), EffectType::Distortion);
    EXPECT_FALSE(chain->IsBypassed(s));
  }
  EXPECT_EQ(ProcessMono(*chain, 0.5), 0.5);
  EXPECT_EQ(ProcessMono(*chain, 3.0), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Indices, FxChainSlotIndex, ::testing::Values(5, -1, 100, INT_MIN),
                         odl::test::Prefixed("Slot"));

TEST(FxChain, ValueIndexEightIsIgnored)
{
  auto chain = MakeChain();
  SelectType(*chain, 0, EffectType::Distortion, {0.0, 0.0, 0.5, 1.0, 0, 0, 0, 0});
  // Index 8 and the largest unsigned index must be dropped. Only index 3 (the distortion mix) may
  // change, so the mix reads 0.25 and not 0.0.
  chain->SetParam(0, 8, 0.0);
  chain->SetParam(0, 3, 0.25);
  chain->SetParam(0, 0xFFFFFFFFu, 0.0);
  EXPECT_EQ(chain->GetSlot(0)->GetDistortion().GetMix(), 0.25);
}

TEST(FxChain, SlotsRunInOrderZeroToFour)
{
  auto chain = MakeChain();
  // Clip at +12 dB, then clip at 0 dB: 0.5 -> 1.99 -> 1. The other order
  // would give 1.99.
  SelectType(*chain, 1, EffectType::Distortion, {0.0, 0.0, 1.0, 1.0, 0, 0, 0, 0});
  SelectType(*chain, 3, EffectType::Distortion, {0.0, 0.0, 0.5, 1.0, 0, 0, 0, 0});
  EXPECT_EQ(ProcessMono(*chain, 0.5), 1.0);
}

// An impulse is loaded into the delay, and the slot spends 10 samples on EQ before switching back.
// The echo due 48 samples after the impulse must still come at full level within the next 60
// samples, so neither instance was cleared.
TEST(FxChain, SetTypeAloneKeepsTheStateOfTheInstanceLeftAndChosen)
{
  auto chain = MakeChain();
  SelectShortEcho(*chain, 0);
  ProcessMono(*chain, 1.0);
  chain->SetType(0, EffectType::EQ);
  Silence(*chain, 10);
  chain->SetType(0, EffectType::Delay); // no reset, the pending echo survives
  const std::vector<double> out = Silence(*chain, 60);
  EXPECT_NEAR(Peak(out), 1.0, 1e-9);
}

// Using the full sequence both ways resets the delay as it becomes active again. The pending echo
// is gone and 200 samples of silence stay exactly zero.
TEST(FxChain, TypeChangeSequenceStartsTheNewInstanceClean)
{
  auto chain = MakeChain();
  SelectShortEcho(*chain, 0);
  ProcessMono(*chain, 1.0);
  SelectType(*chain, 0, EffectType::EQ, kShortEcho);
  SelectType(*chain, 0, EffectType::Delay, kShortEcho);
  EXPECT_EQ(Peak(Silence(*chain, 200)), 0.0);
}

TEST(FxChain, ReturningToATypeBringsBackTheSameInstanceWithItsValues)
{
  auto chain = MakeChain();
  SelectType(*chain, 4, EffectType::Delay, kShortEcho);
  odl::dsp::EffectBase* first = chain->GetSlot(4)->GetActive();
  const Values8 other = {0.1, 0.9, 0.2, 0.8, 0.3, 0.7, 0.4, 0.6};
  chain->SetType(4, EffectType::Reverb);
  chain->GetSlot(4)->ResetActive();
  chain->SetSlotParams(4, other); // reaches the reverb, not the delay
  chain->SetType(4, EffectType::EQ);
  chain->SetSlotParams(4, other);
  chain->SetType(4, EffectType::Delay);
  EXPECT_EQ(chain->GetSlot(4)->GetActive(), first);
  const Delay& d = chain->GetSlot(4)->GetDelay();
  EXPECT_EQ(d.GetMode(), Delay::Mode::Free);
  EXPECT_DOUBLE_EQ(d.GetFeedback(), 0.95 * 0.5);
  EXPECT_DOUBLE_EQ(d.GetWidth(), 1.0);
}

TEST(FxChain, BypassedSlotPassesAudioUnchanged)
{
  auto chain = MakeChain();
  // These values make the distortion change 0.3, so a plain pass-through of 0.3 can only come from
  // the bypass.
  SelectType(*chain, 0, EffectType::Distortion, {0.0, 1.0, 1.0, 1.0, 0, 0, 0, 0});
  chain->SetBypass(0, true);
  EXPECT_TRUE(chain->IsBypassed(0));
  EXPECT_EQ(ProcessMono(*chain, 0.3), 0.3);
  chain->SetBypass(0, false);
  EXPECT_NE(ProcessMono(*chain, 0.3), 0.3);
}

// Turning bypass on clears the impulse's echo even though bypass is turned off again at once. In
// the second half, a fresh impulse survives a SetBypass(false) on a slot that is already
// unbypassed.
TEST(FxChain, BypassOnDropsTheTailsAndBypassOffResetsNothing)
{
  auto chain = MakeChain();
  SelectShortEcho(*chain, 0);
  ProcessMono(*chain, 1.0);
  chain->SetBypass(0, true);
  chain->SetBypass(0, false);
  EXPECT_EQ(Peak(Silence(*chain, 200)), 0.0);

  ProcessMono(*chain, 1.0);
  Silence(*chain, 10);
  chain->SetBypass(0, false); // already off: no reset
  EXPECT_NEAR(Peak(Silence(*chain, 60)), 1.0, 1e-9);
}

TEST(FxChain, BypassOnAnAlreadyBypassedSlotDoesNotResetAgain)
{
  auto chain = MakeChain();
  SelectShortEcho(*chain, 0);
  chain->SetBypass(0, true);
  // State that reaches the instance while the slot is bypassed.
  double l = 1.0, r = 1.0;
  // Processing the delay directly puts an impulse into the bypassed instance. The repeated
  // bypass-on must not reset it, and turning bypass off must not either, so the echo still
  // appears.
  chain->GetSlot(0)->GetDelay().Process(l, r);
  chain->SetBypass(0, true);
  chain->SetBypass(0, false);
  EXPECT_NEAR(Peak(Silence(*chain, 60)), 1.0, 1e-9);
}

TEST(FxChain, ResetActiveDropsTheTailsOfEverySlotBypassedOrNot)
{
  auto chain = MakeChain();
  SelectShortEcho(*chain, 0);
  SelectShortEcho(*chain, 2);
  ProcessMono(*chain, 1.0);
  double l = 1.0, r = 1.0;
  chain->SetBypass(2, true);
  // The bypassed slot 2 gets an impulse directly. The chain-wide ResetActive must clear it as well
  // as the echo in slot 0.
  chain->GetSlot(2)->GetDelay().Process(l, r);
  chain->ResetActive();
  chain->SetBypass(2, false);
  EXPECT_EQ(Peak(Silence(*chain, 200)), 0.0);
}

// Slot 0 is bypassed yet its active delay still takes the new tempo. Slot 1's delay is inactive
// while EQ is active, so it keeps the 120 BPM default.
TEST(FxChain, TempoReachesTheActiveInstanceOfEverySlotOnly)
{
  auto chain = MakeChain();
  SelectType(*chain, 0, EffectType::Delay, {});
  SelectType(*chain, 1, EffectType::EQ, {});
  chain->SetBypass(0, true);
  chain->SetTempo(90.0);
  EXPECT_EQ(chain->GetSlot(0)->GetDelay().GetTempoBpm(), 90.0);
  EXPECT_EQ(chain->GetSlot(1)->GetDelay().GetTempoBpm(), 120.0);
}

// The sample-rate setup of the plug-in: Prepare, Reset, bypass flags, then
// every slot's values again, so that rate-dependent conversions (the delay's
// tone coefficient) follow the new rate.
TEST(FxChain, ValuesResentAfterPrepareMatchAFreshEffectAtTheNewRate)
{
  const Values8 values = {1.0, 0.0, 0.3, 1.0, 0.9, 0.2, 0.7, 0.6};
  auto chain = MakeChain(48000.0);
  SelectType(*chain, 1, EffectType::Delay, values);
  chain->Prepare(96000.0);
  chain->Reset();
  chain->SetBypass(1, false);
  chain->SetSlotParams(1, values);

  Delay fresh;
  fresh.Prepare(96000.0);
  for (unsigned i = 0; i < 8; ++i)
    fresh.SetParam(i, values[i]);
  fresh.Reset(); // ends the crossfade from the default time
  // The tone coefficient must match bit for bit. After that, 20000 samples of stereo noise must
  // match exactly, so no state from the 48 kHz setup is left in the chain.
  EXPECT_EQ(chain->GetSlot(1)->GetDelay().GetToneCoefficient(), fresh.GetToneCoefficient());

  std::mt19937 rng(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 20000; ++n)
  {
    const double inL = u(rng), inR = u(rng);
    double l = inL, r = inR, fl = inL, fr = inR;
    chain->Process(l, r);
    fresh.Process(fl, fr);
    ASSERT_EQ(l, fl);
    ASSERT_EQ(r, fr);
  }
}

// Slots are searched in index order for an unbypassed slot whose type is Arpeggiator. Un-bypassing
// slot 1 after changing its type to Delay does not bring its arpeggiator back.
TEST(FxChain, FindArpeggiatorReturnsTheFirstUnbypassedArpeggiatorSlot)
{
  auto chain = MakeChain();
  EXPECT_EQ(chain->FindArpeggiator(), nullptr);
  SelectType(*chain, 1, EffectType::Arpeggiator, {});
  SelectType(*chain, 3, EffectType::Arpeggiator, {});
  EXPECT_EQ(chain->FindArpeggiator(), &chain->GetSlot(1)->GetArpeggiator());
  chain->SetBypass(1, true);
  EXPECT_EQ(chain->FindArpeggiator(), &chain->GetSlot(3)->GetArpeggiator());
  chain->SetBypass(3, true);
  EXPECT_EQ(chain->FindArpeggiator(), nullptr);
  chain->SetBypass(1, false);
  chain->SetType(1, EffectType::Delay);
  EXPECT_EQ(chain->FindArpeggiator(), nullptr);
}

// Even with every value set to 0.5, the arpeggiator slot leaves the sample untouched.
TEST(FxChain, ArpeggiatorSlotPassesAudioUnchanged)
{
  auto chain = MakeChain();
  SelectType(*chain, 0, EffectType::Arpeggiator, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
  EXPECT_EQ(ProcessMono(*chain, 0.123), 0.123);
}

// Ids 0 to 255 spread over the slots by id % kSlotCount, so empty ids, real types, bypass flips,
// tempo changes, lookups and processing all run with the counter live. MakeChain's Prepare runs
// before the counter exists.
TEST(FxChain, SwitchingBypassResetAndProcessingNeverAllocate)
{
  auto chain = MakeChain();
  const Values8 values = {0.3, 0.6, 0.2, 0.9, 0.5, 0.4, 0.7, 0.8};
  odl::test::AllocationCounter counter;
  for (int round = 0; round < 3; ++round)
  {
    for (int id = 0; id < 256; ++id)
    {
      const int slot = id % FxChain::kSlotCount;
      SelectType(*chain, slot, static_cast<EffectType>(id), values);
      chain->SetParam(slot, 3, 0.25);
      chain->SetBypass(slot, (id & 1) != 0);
      chain->SetBypass(slot, false);
      chain->SetTempo(100.0 + id);
      chain->FindArpeggiator();
      for (int n = 0; n < 16; ++n)
        ProcessMono(*chain, 0.25);
    }
    chain->ResetActive();
    chain->Reset();
  }
  EXPECT_EQ(counter.Count(), 0);
}

namespace
{

// Zero counts as clean, because fpclassify reports it as FP_ZERO and not FP_SUBNORMAL.
bool IsCleanSample(double x)
{
  return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL;
}

class RackTypeSilence : public ::testing::TestWithParam<int>
{
};

} // namespace

// Every effect type in the rack, set hot and fed a second of noise, then
// left in silence: the output stays finite and never subnormal.
TEST_P(RackTypeSilence, StaysFiniteAndNormalThroughSilence)
{
  auto chain = MakeChain();
  // High values with feedback-like settings near the top make tails long, which gives subnormals
  // the most chance to appear.
  SelectType(*chain, 0, static_cast<EffectType>(GetParam()), {0.9, 0.9, 0.0, 0.9, 0.95, 0.9, 0.9, 0.9});
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int n = 0; n < 48000; ++n)
  {
    double l = u(rng), r = u(rng);
    chain->Process(l, r);
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
  }
  // Thirty seconds of silence at 48 kHz is 1,440,000 samples, each checked on both channels.
  for (int n = 0; n < 30 * 48000; ++n)
  {
    double l = 0.0, r = 0.0;
    chain->Process(l, r);
    ASSERT_TRUE(IsCleanSample(l) && IsCleanSample(r)) << n << " " << l << " " << r;
  }
}

// Range(1, 13) yields ids 1 to 12, the types with an instance.
INSTANTIATE_TEST_SUITE_P(Types, RackTypeSilence, ::testing::Range(1, 13),
                         [](const auto& info)
                         {
                           return odl::test::Pick("Off SynthChorus StudioChorus DigitalChorus Delay Phaser Flanger EQ "
                                                  "Compressor Distortion Reverb PitchChorus Arpeggiator",
                                                  info.param);
                         });
