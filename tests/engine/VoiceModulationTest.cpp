/*
 * Drives single Voice objects through NoteOn, Render and Release and reads back oscillator
 * increments, pulse widths, filter cutoff and amplifier gain to check each modulation route:
 * cross-mod, PWM, cutoff modulation, pitch LFO and bend, LFO delay, tremolo, velocity dynamics,
 * restarts, release, sync and filter-envelope continuity. MakeAudible puts a voice where its
 * envelopes settle at full sustain so that measured values are the steady ones, and RenderFor
 * advances it with fixed LFO inputs. The Increment() x 48000 conversions assume voices left
 * unprepared run at 48 kHz.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/CaseName.h"

using odl::dsp::Envelope;
using odl::dsp::Voice;
using odl::dsp::testing::Cents;

namespace
{

// An audible voice: full sustain on every envelope, no velocity dynamics,
// open filter, unit level.
void MakeAudible(Voice& v)
{
  // Dynamics off so velocity does not scale the envelopes; sustain 1 so that after the 2 ms attack
  // each envelope holds at 1.
  for (Envelope* env : {&v.Env1(), &v.Env1Vcf(), &v.Env2(), &v.Env2Vcf()})
  {
    env->SetAttack(2.0);
    env->SetDecay(50.0);
    env->SetSustain(1.0);
    env->SetRelease(20.0);
    env->SetDynamicsOn(false);
  }
  v.SetVcfCutoff(20000.0);
  v.SetVcaLevel(1.0);
  // Mix 0 gives VCO-1 at full gain and VCO-2 silent, as the VcoMix cases show.
  v.SetVcoMix(0.0);
}

void RenderFor(Voice& v, int samples, double lfo1 = 0.0, double lfo2 = 0.0)
{
  // The audio input stays 0 throughout; only the two LFO values are passed in.
  for (int i = 0; i < samples; ++i)
    v.Render(0.0, lfo1, lfo2);
}

TEST(VoiceCrossMod, NegativeVco2ValuesModulateOnlyPoint65AsDeep)
{
  Voice v;
  v.Prepare(48000.0);
  MakeAudible(v);
  v.SetVco2Wave(odl::dsp::Oscillator::kPulse); // square at width 0.5: long flat +-plateaus
  v.SetVco2Range(0);                           // LOW: a few Hz
  v.SetCrossMod(0.5);                          // 1.82 octaves at full VCO-2 swing
  v.NoteOn(60, 1.0, false);
  double up = 0.0;
  double down = 0.0;
  for (int i = 0; i < 48000; ++i)
  {
    v.Render(0.0, 0.0, 0.0);
    // The current VCO-1 frequency is Increment() x 48000; log2 of its ratio to the base frequency
    // is the pitch offset in octaves.
    const double octaves = std::log2(v.Vco1().Increment() * 48000.0 / v.Vco1BaseHz());
    up = std::max(up, octaves);
    down = std::min(down, octaves);
  }
  // Ensures the modulation actually swung before the ratio of its negative to its positive depth
  // is taken.
  ASSERT_GT(up, 1.0);
  EXPECT_NEAR(down / up, -0.65, 1e-3);
}

TEST(VoicePulseWidth, ModulationPastTheEndsIsClampedToZeroAndOne)
{
  Voice v;
  MakeAudible(v);
  v.SetPulseWidth(0.014);
  v.SetPwmAmount(1.0);
  v.SetPwmSource(1); // LFO-1
  v.SetPwmPolarity(true);
  v.NoteOn(60, 1.0, false);
  // LFO-1 at +1 with the inverted polarity drives width 0.014 below 0, so both VCOs clamp to
  // exactly 0.
  v.Render(0.0, 1.0, 0.0);
  EXPECT_EQ(v.Vco1().PulseWidth(), 0.0);
  EXPECT_EQ(v.Vco2().PulseWidth(), 0.0);

  v.SetPwmPolarity(false);
  v.SetPulseWidth(0.5);
  v.SetPwmSource(0); // ENV-1, which overshoots 1 with dynamics on
  v.Env1().SetDynamicsOn(true);
  v.NoteOn(60, 1.0, false);
  double widest = 0.0;
  for (int i = 0; i < 4800; ++i)
  {
    v.Render(0.0, 0.0, 0.0);
    widest = std::max(widest, v.Vco1().PulseWidth());
  }
  // Exactly 1.0, so the overshoot is clamped rather than passed on.
  EXPECT_EQ(widest, 1.0);
}

TEST(VoicePulseWidth, KeyboardSourceWidensAboveMiddleC)
{
  Voice v;
  MakeAudible(v);
  v.SetPulseWidth(0.25);
  v.SetPwmAmount(0.5);
  v.SetPwmSource(2);
  v.NoteOn(72, 1.0, false); // (72 - 60)/24 = 0.5
  v.Render(0.0, 0.0, 0.0);
  // The width grows by amount x key position x 0.42 over the base width.
  EXPECT_NEAR(v.Vco1().PulseWidth(), 0.25 + 0.5 * 0.5 * 0.42, 1e-12);
}

// ---- Cutoff ----

struct EnvCutoffCase
{
  double knobHz;
  double amount;
  bool inverted;
  double expectedHz;
};

class VoiceEnvelopeCutoff : public ::testing::TestWithParam<EnvCutoffCase>
{
};

// With the filter envelope held at full sustain the cutoff moves by the amount
// on the panel scale: 548.75 Hz is panel 50, and panel 70 and 30 are 3351.5 and
// 112.22 Hz in the cutoff table.
TEST_P(VoiceEnvelopeCutoff, MovesTheKnobAlongThePanelScale)
{
  const EnvCutoffCase c = GetParam();
  Voice v;
  MakeAudible(v);
  v.SetVcfCutoff(c.knobHz);
  v.SetVcfEnvAmount(c.amount);
  v.SetVcfEnvPolarity(c.inverted);
  v.NoteOn(60, 1.0, false);
  // 24000 samples are half a second at 48 kHz, long past the 2 ms attack and 50 ms decay, so the
  // filter envelope sits at sustain.
  RenderFor(v, 24000);
  EXPECT_NEAR(v.Filter().CutoffHz(), c.expectedHz, c.expectedHz * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceEnvelopeCutoff,
    ::testing::Values(EnvCutoffCase{548.75, 20.0, false, 3351.5}, EnvCutoffCase{548.75, 20.0, true, 112.22},
                      EnvCutoffCase{548.75, 0.0, false, 548.75},
                      EnvCutoffCase{20.0, 85.0, false, 23520.0}, // panel 100, limited to 0.49 x rate
                      EnvCutoffCase{1.0, 0.0, false, 1.0}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName("Knob", c.knobHz, "Amount", c.amount, c.inverted ? "Inverted" : "Normal");
    });

TEST(VoiceEnvelopeCutoff, AmountZeroIgnoresTheEnvelopeWhileNrmInSustainNeverGoesBelow15Hz)
{
  for (double amount : {0.0, 0.5})
  {
    Voice v;
    MakeAudible(v);
    // A sustain of 0.0005 keeps the envelope nearly closed, so the cutoff rests at the low limit
    // that a nonzero amount imposes.
    for (Envelope* env : {&v.Env1Vcf(), &v.Env2Vcf()})
      env->SetSustain(0.0005);
    v.SetVcfCutoff(1.0);
    v.SetVcfEnvAmount(amount);
    v.NoteOn(60, 1.0, false);
    RenderFor(v, 48000);
    ASSERT_TRUE(v.Env1Vcf().IsSustain());
    // With amount 0 the 1 Hz knob passes through untouched; with any amount the cutoff does not
    // fall below 15 Hz.
    EXPECT_EQ(v.Filter().CutoffHz(), amount > 0.0 ? 15.0 : 1.0) << amount;
  }
}

TEST(VoiceCutoffModulation, AfterTouchInVcfModeOpensByTheTable)
{
  Voice v;
  MakeAudible(v);
  v.SetVcfCutoff(100.0);
  v.SetAfterTouchMode(1);
  v.SetAfterTouchSens(1.0);
  v.SetAfterTouch(0.6); // table at 60: 3.47 octaves
  v.NoteOn(60, 1.0, false);
  RenderFor(v, 100);
  // 100 x 2^3.47 is about 1108 Hz.
  EXPECT_NEAR(v.Filter().CutoffHz(), 100.0 * std::exp2(3.47), 1e-6);
}

TEST(VoiceCutoffModulation, KeyFollowOneMovesTheCutoffAnOctavePerOctave)
{
  Voice v;
  MakeAudible(v);
  v.SetVcfCutoff(1000.0);
  v.SetVcfKeyFollow(1.0);
  v.NoteOn(84, 1.0, false);
  RenderFor(v, 100);
  // Key 84 is two octaves above 60, so the 1000 Hz knob becomes 1000 x 4 = 4000 Hz.
  EXPECT_NEAR(v.Filter().CutoffHz(), 4000.0, 1e-6);
}

TEST(VoiceCutoffModulation, LfoDepthInOctavesFollowsTheLfoValue)
{
  Voice v;
  MakeAudible(v);
  v.SetVcfCutoff(1000.0);
  v.SetVcfLfoAmount(1.5);
  v.NoteOn(60, 1.0, false);
  RenderFor(v, 10, -1.0);
  // LFO-1 at -1 with 1.5 octaves of depth gives 1000 x 2^-1.5, about 354 Hz.
  EXPECT_NEAR(v.Filter().CutoffHz(), 1000.0 * std::exp2(-1.5), 1e-6);
}

// ---- Pitch modulation ----

TEST(VoicePitchModulation, AfterTouchVibratoInVcoModeSwingsTwoSemitonesAtFullDepth)
{
  Voice v;
  MakeAudible(v);
  v.SetAfterTouch(1.0);
  v.SetAfterTouchSens(1.0);
  v.NoteOn(69, 1.0, false);
  // The third argument is the LFO-2 value, which carries the after-touch vibrato; key 69 is 440
  // Hz, so the expected offset is read in cents from A4.
  v.Render(0.0, 0.0, 1.0);
  EXPECT_NEAR(Cents(v.Vco1().Increment() * 48000.0, 440.0), 200.0, 0.25);
  EXPECT_NEAR(Cents(v.Vco2().Increment() * 48000.0, 440.0), 200.0, 0.25);
}

struct ModSignCase
{
  int vco1Mode;
  int vco2Mode;
  double vco1Semis;
  double vco2Semis;
};

class VoicePitchModSign : public ::testing::TestWithParam<ModSignCase>
{
};

TEST_P(VoicePitchModSign, LfoPitchDepthFollowsEachVcosModSign)
{
  const ModSignCase c = GetParam();
  Voice v;
  MakeAudible(v);
  v.SetVcoModLfo(3.0);
  v.SetVco1Mod(c.vco1Mode);
  v.SetVco2Mod(c.vco2Mode);
  v.NoteOn(69, 1.0, false);
  // LFO-1 at +1 with 3 semitones of depth; mode 0 raises the VCO by 3, mode 1 leaves it and mode 2
  // lowers it by 3.
  v.Render(0.0, 1.0, 0.0);
  EXPECT_NEAR(Cents(v.Vco1().Increment() * 48000.0, 440.0), 100.0 * c.vco1Semis, 0.25);
  EXPECT_NEAR(Cents(v.Vco2().Increment() * 48000.0, 440.0), 100.0 * c.vco2Semis, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoicePitchModSign,
                         ::testing::Values(ModSignCase{0, 0, 3.0, 3.0}, ModSignCase{1, 2, 0.0, -3.0},
                                           ModSignCase{2, 1, -3.0, 0.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Modes", c.vco1Mode, c.vco2Mode);
                         });

struct BendCase
{
  int vco1Mode;
  int vco2Mode;
  double position;
  double vco1Semis;
  double vco2Semis;
};

class VoicePitchBend : public ::testing::TestWithParam<BendCase>
{
};

TEST_P(VoicePitchBend, BendsByTheRangeTimesEachVcosFactor)
{
  const BendCase c = GetParam();
  Voice v;
  MakeAudible(v);
  v.SetBendRange(2.0);
  v.SetVco1Bend(c.vco1Mode);
  v.SetVco2Bend(c.vco2Mode);
  v.SetPitchBend(c.position);
  v.NoteOn(69, 1.0, false);
  // Mode 0 bends twice the range, mode 1 the range and mode 2 not at all; position 3.0 bends as
  // far as 1.0, so it comes out as 2 semitones with mode 1.
  v.Render(0.0, 0.0, 0.0);
  EXPECT_NEAR(Cents(v.Vco1().Increment() * 48000.0, 440.0), 100.0 * c.vco1Semis, 0.25);
  EXPECT_NEAR(Cents(v.Vco2().Increment() * 48000.0, 440.0), 100.0 * c.vco2Semis, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoicePitchBend,
                         ::testing::Values(BendCase{0, 1, 1.0, 4.0, 2.0}, BendCase{1, 2, -1.0, -2.0, 0.0},
                                           BendCase{2, 0, 0.5, 0.0, 2.0}, BendCase{1, 1, 3.0, 2.0, 2.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Modes", c.vco1Mode, c.vco2Mode, "Position", c.position);
                         });

TEST(VoiceLfoDelay, PitchLfoIsSilentDuringTheDelayAndFullAfterTheFade)
{
  Voice v;
  MakeAudible(v);
  v.SetVcoModLfo(1.0);
  v.SetLfoDelay(100.0);
  v.NoteOn(69, 1.0, false);
  // 4700 samples are still inside the 100 ms (4800-sample) delay, so the pitch stays at 440 Hz.
  RenderFor(v, 4700, 1.0);
  EXPECT_NEAR(Cents(v.Vco1().Increment() * 48000.0, 440.0), 0.0, 0.25);
  RenderFor(v, 100 + 21600 + 100, 1.0); // rest of the delay, 450 ms fade
  // One semitone, the full 1.0 LFO depth, once the fade has ended.
  EXPECT_NEAR(Cents(v.Vco1().Increment() * 48000.0, 440.0), 100.0, 0.25);
}

// ---- Amplifier ----

TEST(VoiceAmplifier, TremoloGainIsOneAtLfoTopAndOneMinusAmountAtBottom)
{
  Voice top;
  Voice bottom;
  for (Voice* v : {&top, &bottom})
  {
    MakeAudible(*v);
    v->SetVcaLfoAmount(0.4);
    v->NoteOn(60, 1.0, false);
  }
  RenderFor(top, 24000, 1.0);
  RenderFor(bottom, 24000, -1.0);
  EXPECT_NEAR(top.AmplifierGain(), 1.0, 1e-9);
  // The gain is 1 - 0.4 at the bottom of the LFO.
  EXPECT_NEAR(bottom.AmplifierGain(), 0.6, 1e-9);
}

TEST(VoiceAmplifier, AFreshVoiceStartsFromSilence)
{
  Voice v;
  MakeAudible(v);
  v.NoteOn(60, 1.0, false);
  v.Render(0.0, 0.0, 0.0);
  // After one sample the 2 ms attack has barely begun.
  EXPECT_LT(v.AmplifierGain(), 1e-3);
}

TEST(VoiceAmplifier, ARetakenVoiceWithoutEnvResetContinuesFromItsLoudnessWithoutAClick)
{
  Voice v;
  MakeAudible(v);
  // With reset off, a new note's attack starts from the current level instead of from zero.
  for (Envelope* env : {&v.Env1(), &v.Env1Vcf(), &v.Env2(), &v.Env2Vcf()})
  {
    env->SetEnvReset(false);
    env->SetAttack(300.0);
    env->SetRelease(2000.0);
  }
  v.NoteOn(60, 1.0, false);
  RenderFor(v, 48000);
  v.Release();
  RenderFor(v, 4800);
  const double before = v.AmplifierGain();
  // 100 ms into a 2 s release the voice is still loud, so a drop on retake would show.
  ASSERT_GT(before, 0.3);
  v.NoteOn(64, 1.0, false);
  double largestStep = 0.0;
  double lowest = before;
  double previous = before;
  for (int i = 0; i < 4800; ++i)
  {
    v.Render(0.0, 0.0, 0.0);
    largestStep = std::max(largestStep, std::fabs(v.AmplifierGain() - previous));
    lowest = std::min(lowest, v.AmplifierGain());
    previous = v.AmplifierGain();
  }
  // The retake must neither dip below 90 % of the level it had nor move the gain by 1e-3 or more
  // in one sample.
  EXPECT_GT(lowest, 0.9 * before);
  EXPECT_LT(largestStep, 1e-3);
}

TEST(VoiceAmplifier, EndsWhenTheAmplifierEnvelopeHasReleased)
{
  Voice v;
  MakeAudible(v);
  v.NoteOn(60, 1.0, false);
  RenderFor(v, 4800);
  EXPECT_TRUE(v.IsActive());
  v.Release();
  int samples = 0;
  // The 48000-sample cap stops the loop if the 20 ms release never ends the voice.
  while (v.IsActive() && samples < 48000)
  {
    v.Render(0.0, 0.0, 0.0);
    ++samples;
  }
  EXPECT_FALSE(v.IsActive());
  // An ended voice renders exact silence.
  EXPECT_EQ(v.Render(0.0, 0.0, 0.0), 0.0);
}

// ---- Sync ----

TEST(VoiceSync, OneToTwoRestartsVco2WheneverVco1Wraps)
{
  Voice v;
  MakeAudible(v);
  v.SetVco2Range(4);
  // VCO-2 is detuned from VCO-1 so its free phase would not line up with VCO-1's wraps by itself.
  v.SetVco2Fine(13.0);
  v.SetVcoSync(1);
  v.NoteOn(57, 1.0, false);
  int wraps = 0;
  for (int i = 0; i < 4800; ++i)
  {
    v.Render(0.0, 0.0, 0.0);
    if (v.Vco1().Wrapped())
    {
      ++wraps;
      // After a wrap VCO-2 has restarted and advanced at most one increment in that sample.
      EXPECT_LE(v.Vco2().Phase(), v.Vco2().Increment() + 1e-12);
    }
  }
  // Key 57 is 220 Hz, so 4800 samples (0.1 s) hold about 22 VCO-1 periods.
  EXPECT_GE(wraps, 20);
}

} // namespace

namespace
{

struct DynamicsCase
{
  double velocity;
  double expectedGain;
};

class VoiceAmplifierDynamics : public ::testing::TestWithParam<DynamicsCase>
{
};

// Defaults: dynamics on, sensitivity 1, level 0.7; the amplifier's velocity
// table gives 0 at velocity 0 and 1.7901 at velocity 1.
TEST_P(VoiceAmplifierDynamics, SustainedGainIsTheVelocityScale)
{
  const DynamicsCase c = GetParam();
  Voice v;
  MakeAudible(v);
  v.Env2().SetDynamicsOn(true);
  v.NoteOn(60, c.velocity, false);
  RenderFor(v, 24000);
  EXPECT_NEAR(v.AmplifierGain(), c.expectedGain, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceAmplifierDynamics,
                         ::testing::Values(DynamicsCase{0.0, 0.3}, DynamicsCase{1.0, 0.3 + 0.7 * 1.7901},
                                           DynamicsCase{0.5039, 0.3 + 0.7 * 0.8838}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Velocity", c.velocity);
                         });

} // namespace

namespace
{

// The three points where the raw filter-envelope curves would make the cutoff jump.
enum class StageChange
{
  AttackIntoDecay,
  ReleaseDuringAttack,
  RetakeWhileReleasing,
};

class VoiceFilterEnvelopeContinuity : public ::testing::TestWithParam<StageChange>
{
};

// The filter envelope's shaping keeps the cutoff continuous where the raw
// curves would jump: the overshoot kick at the end of the attack, a release
// that starts on the attack curve, and an attack that restarts from a
// sounding level. Measured at 192 kHz so that ordinary sweeps move the cutoff
// by small steps while a jump moves it by an octave or more.
TEST_P(VoiceFilterEnvelopeContinuity, CutoffHasNoJumpAtTheStageChange)
{
  const StageChange change = GetParam();
  constexpr double kRate = 192000.0;
  Voice v;
  v.Prepare(kRate);
  MakeAudible(v);
  for (Envelope* env : {&v.Env1(), &v.Env1Vcf(), &v.Env2(), &v.Env2Vcf()})
  {
    // A 2 ms attack ends well inside the 20 ms rendered; 40 ms keeps the voice in the attack when
    // it is released at 15 ms.
    env->SetAttack(change == StageChange::AttackIntoDecay ? 2.0 : 40.0);
    env->SetSustain(0.5);
    env->SetDecay(200.0);
    env->SetRelease(400.0);
    env->SetEnvReset(false);
  }
  v.SetVcfCutoff(200.0);
  v.SetVcfEnvAmount(40.0);

  double largestStep = 0.0;
  double previous = 0.0;
  auto render = [&](int samples)
  {
    for (int i = 0; i < samples; ++i)
    {
      v.Render(0.0, 0.0, 0.0);
      // Steps are measured in octaves of cutoff, so a jump is judged alike at any frequency.
      const double oct = std::log2(v.Filter().CutoffHz());
      // The first sample has no predecessor and is not counted.
      if (previous != 0.0)
        largestStep = std::max(largestStep, std::fabs(oct - previous));
      previous = oct;
    }
  };

  v.NoteOn(60, 1.0, false);
  switch (change)
  {
  case StageChange::AttackIntoDecay:
    render(static_cast<int>(0.02 * kRate));
    break;
  case StageChange::ReleaseDuringAttack:
    render(static_cast<int>(0.015 * kRate));
    ASSERT_TRUE(v.Env1Vcf().IsAttack());
    v.Release();
    render(static_cast<int>(0.02 * kRate));
    break;
  case StageChange::RetakeWhileReleasing:
    // 1.5 s reaches sustain; 10 ms of release leave a sounding level for the retake to start from.
    render(static_cast<int>(1.5 * kRate));
    v.Release();
    render(static_cast<int>(0.01 * kRate));
    v.NoteOn(60, 1.0, false);
    render(static_cast<int>(0.1 * kRate));
    break;
  }
  // A jump would be an octave or more; ordinary sweeps at 192 kHz stay far below a tenth of one.
  EXPECT_LT(largestStep, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceFilterEnvelopeContinuity,
                         ::testing::Values(StageChange::AttackIntoDecay, StageChange::ReleaseDuringAttack,
                                           StageChange::RetakeWhileReleasing),
                         [](const ::testing::TestParamInfo<StageChange>& info)
                         {
                           // Gives each instance a readable name from its enum value.
                           switch (info.param)
                           {
                           case StageChange::AttackIntoDecay:
                             return std::string("AttackIntoDecay");
                           case StageChange::ReleaseDuringAttack:
                             return std::string("ReleaseDuringAttack");
                           default:
                             return std::string("RetakeWhileReleasing");
                           }
                         });

} // namespace
