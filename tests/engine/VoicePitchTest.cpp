/*
 * Checks how Voice turns a MIDI note and its pitch settings into the base frequencies of its two
 * oscillators, and how glide and drift move them while it renders. Each test builds a fresh Voice,
 * applies setters, calls NoteOn and then reads Vco1BaseHz, Vco2BaseHz, GlidePosition,
 * GlideCoefficient or the oscillator increments. Parameterized suites take hand-computed tables of
 * notes, ranges, cents and sample rates. Semitones and the shared Cents express results as
 * intervals from a reference, so expectations hold whatever the reference note.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Voice.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/CaseName.h"

using odl::dsp::Voice;
using odl::dsp::testing::Cents;

namespace
{

// Interval from referenceHz to hz in semitones, negative below the reference; 880 against 440
// gives 12.0.
double Semitones(double hz, double referenceHz)
{
  return 12.0 * std::log2(hz / referenceHz);
}

// ---- VCO-1 base pitch ----

struct Vco1Case
{
  int note;
  // Octave offset added as a power of two, so range 2 multiplies by 4.
  int range;
  double expectedHz;
};

class VoiceVco1Pitch : public ::testing::TestWithParam<Vco1Case>
{
};

TEST_P(VoiceVco1Pitch, FollowsEqualTemperamentFromA440)
{
  const Vco1Case c = GetParam();
  Voice v;
  v.Prepare(48000.0);
  v.SetVco1Range(c.range);
  v.NoteOn(c.note, 1.0, false);
  // The tolerance scales with the expected frequency, so note 0 at 8.18 Hz and note 127 at 12.5
  // kHz are held to the same relative precision.
  EXPECT_NEAR(v.Vco1BaseHz(), c.expectedHz, c.expectedHz * 1e-7);
}

// 440 x 2^((note - 69)/12) x 2^range, computed independently.
INSTANTIATE_TEST_SUITE_P(Cases, VoiceVco1Pitch,
                         ::testing::Values(Vco1Case{60, 0, 261.6255653}, Vco1Case{69, 0, 440.0}, Vco1Case{57, 0, 220.0},
                                           Vco1Case{60, -2, 65.40639133}, Vco1Case{60, -1, 130.8127827},
                                           Vco1Case{60, 1, 523.2511306}, Vco1Case{60, 2, 1046.502261},
                                           Vco1Case{0, 0, 8.175798916}, Vco1Case{127, 0, 12543.85395}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Note", c.note, "Range", c.range);
                         });

TEST(VoicePitch, RangeSetterClampsToTwoOctaves)
{
  Voice v;
  v.SetVco1Range(7);
  v.NoteOn(69, 1.0, false);
  // Range 7 is clamped to +2, so A4 sounds two octaves up: 440 x 4 = 1760.
  EXPECT_NEAR(v.Vco1BaseHz(), 1760.0, 1e-6);
  v.SetVco1Range(-9);
  // No new NoteOn here: the range setter alone moves the held note's base pitch, and -9 clamps to
  // -2, giving 440 / 4 = 110.
  EXPECT_NEAR(v.Vco1BaseHz(), 110.0, 1e-6);
}

// ---- VCO-2 ranges and fine tune ----

struct Vco2Case
{
  int range;
  double fineCents;
  // Measured against VCO-1's base pitch, with VCO-1 left at range 0.
  double semitonesFromVco1; // VCO-1 at 8'
};

class VoiceVco2Range : public ::testing::TestWithParam<Vco2Case>
{
};

TEST_P(VoiceVco2Range, SitsAtItsOffsetFromVco1)
{
  const Vco2Case c = GetParam();
  Voice v;
  v.SetVco2Range(c.range);
  v.SetVco2Fine(c.fineCents);
  v.NoteOn(60, 1.0, false);
  // Because both frequencies come from the same note, the interval isolates VCO-2's range and fine
  // offset from the note's own pitch.
  EXPECT_NEAR(Semitones(v.Vco2BaseHz(), v.Vco1BaseHz()), c.semitonesFromVco1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoiceVco2Range,
                         ::testing::Values(
                             // LOW: whole semitones from the fine knob's panel position, fine cents not added.
                             Vco2Case{0, 0.0, -47.0}, Vco2Case{0, -50.0, -72.0}, Vco2Case{0, 50.0, -24.0},
                             Vco2Case{0, 5.611897, -45.0}, // panel 0.55 -> floor(27.5) - 72
                             // Footages 32'..2' with the fine cents added.
                             Vco2Case{1, 0.0, -24.0}, Vco2Case{2, 0.0, -12.0}, Vco2Case{3, 0.0, 0.0},
                             Vco2Case{4, 0.0, 12.0}, Vco2Case{5, 0.0, 24.0}, Vco2Case{3, 50.0, 0.5},
                             Vco2Case{3, -25.0, -0.25},
                             // HI: the HI table at the fine knob's panel position.
                             Vco2Case{6, 0.0, 48.89}, Vco2Case{6, -50.0, 23.9}, Vco2Case{6, 50.0, 71.96},
                             Vco2Case{6, 16.78102, 58.89}, // panel 0.70
                             // Out-of-range values are clamped.
                             Vco2Case{9, 0.0, 48.89}, Vco2Case{3, 80.0, 0.5}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Range", c.range, "Fine", c.fineCents);
                         });

struct FineCase
{
  double cents;
  // Panel position in 0..1, with 0.5 at zero cents.
  double panel;
};

class VoiceVco2Fine : public ::testing::TestWithParam<FineCase>
{
};

TEST_P(VoiceVco2Fine, PanelPositionComesFromTheAsymmetricFineTable)
{
  const FineCase c = GetParam();
  Voice v;
  v.SetVco2Fine(c.cents);
  EXPECT_NEAR(v.Vco2FinePanel(), c.panel, 1e-6);
}

// Positions interpolated by hand from the fine table; the table is not
// symmetric about the centre (+16.78 cents is panel 70, -16.78 about 27.5).
INSTANTIATE_TEST_SUITE_P(Cases, VoiceVco2Fine,
                         ::testing::Values(FineCase{-50.0, 0.0}, FineCase{-49.862823, 0.0}, FineCase{0.0, 0.5},
                                           FineCase{5.611897, 0.55}, FineCase{-5.611897, 0.45},
                                           FineCase{16.78102, 0.70}, FineCase{-16.78102, 0.2749798},
                                           FineCase{2.8059485, 0.525}, FineCase{49.862823, 1.0}, FineCase{50.0, 1.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Cents", c.cents);
                         });

// ---- Key follow, tune, detune, octave shift ----

TEST(VoicePitch, KeyFollowZeroOnVco1HoldsVco1AtMiddleCWhileVco2TracksFully)
{
  // Each note gets a fresh Voice, so no glide or earlier setting carries between iterations.
  for (int note : {24, 48, 60, 84, 108})
  {
    Voice v;
    v.SetVcoKeyFollow(0.0);
    v.SetVcoKeyFollowSel(0);
    v.NoteOn(note, 1.0, false);
    // With follow 0 and selection 0, VCO-1 stays at middle C (note 60) for every note in the loop.
    EXPECT_NEAR(v.Vco1BaseHz(), 261.6255653, 1e-6) << note;
    EXPECT_NEAR(v.Vco2BaseHz(), 440.0 * std::exp2((note - 69) / 12.0), 1e-6) << note;
  }
}

TEST(VoicePitch, HalfKeyFollowOnVco2MovesItHalfAsFarAsTheKeys)
{
  Voice v;
  v.SetVcoKeyFollow(0.5);
  // Selection 2 applies the reduced follow to VCO-2: note 84 is 24 semitones above middle C, and
  // half of that is 12.
  v.SetVcoKeyFollowSel(2);
  v.NoteOn(84, 1.0, false);
  EXPECT_NEAR(Semitones(v.Vco2BaseHz(), 261.6255653), 12.0, 1e-9);
  EXPECT_NEAR(Semitones(v.Vco1BaseHz(), 261.6255653), 24.0, 1e-9);
}

TEST(VoicePitch, KeyFollowSelectionOffTracksBothFully)
{
  Voice v;
  v.SetVcoKeyFollow(0.0);
  // Selection 1 ignores the follow amount, so both oscillators sound note 72 at 523.25 Hz.
  v.SetVcoKeyFollowSel(1);
  v.NoteOn(72, 1.0, false);
  EXPECT_NEAR(v.Vco1BaseHz(), 523.2511306, 1e-6);
  EXPECT_NEAR(v.Vco2BaseHz(), 523.2511306, 1e-6);
}

struct CentsCase
{
  double tune;
  double detune;
  double lowerOffset;
  int octaveShift;
  // Expected offset from note 60 at 8', the same on both oscillators.
  double expectedCents; // from note 60 at 8'
};

class VoicePitchOffsets : public ::testing::TestWithParam<CentsCase>
{
};

TEST_P(VoicePitchOffsets, AddUpInCentsOnBothOscillators)
{
  const CentsCase c = GetParam();
  Voice v;
  v.SetTune(c.tune);
  v.SetDetune(c.detune);
  // The offset is switched on only when nonzero, so zero cases test the disabled path.
  v.SetLowerOffset(c.lowerOffset != 0.0, 0.0, c.lowerOffset);
  v.SetOctaveShift(c.octaveShift);
  v.NoteOn(60, 1.0, false);
  EXPECT_NEAR(Cents(v.Vco1BaseHz(), 261.6255653), c.expectedCents, 1e-6);
  EXPECT_NEAR(Cents(v.Vco2BaseHz(), 261.6255653), c.expectedCents, 1e-6);
}

// Worked case: tune 10 + detune 5 + offset -1 + one octave 1200 = 1214 cents. Detune -300 is
// clamped to -100, and octave shifts 5 and -2 land at +2 and -2 octaves, that is ±2400 cents.
INSTANTIATE_TEST_SUITE_P(Cases, VoicePitchOffsets,
                         ::testing::Values(CentsCase{100.0, 0.0, 0.0, 0, 100.0}, CentsCase{-100.0, 0.0, 0.0, 0, -100.0},
                                           CentsCase{250.0, 0.0, 0.0, 0, 100.0}, // tune clamped
                                           CentsCase{0.0, 26.5, 0.0, 0, 26.5}, CentsCase{0.0, -300.0, 0.0, 0, -100.0},
                                           CentsCase{0.0, 0.0, 1.5, 0, 1.5}, CentsCase{10.0, 5.0, -1.0, 1, 1214.0},
                                           CentsCase{0.0, 0.0, 0.0, -2, -2400.0}, CentsCase{0.0, 0.0, 0.0, 5, 2400.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Tune", c.tune, "Detune", c.detune, "Offset", c.lowerOffset,
                                                      "Octave", c.octaveShift);
                         }); // shift clamped

TEST(VoicePitch, PitchSettersTakeEffectOnASoundingVoiceAtOnce)
{
  Voice v;
  v.NoteOn(69, 1.0, false);
  v.SetTune(50.0);
  // The tune setter retunes the already sounding A4 without a new NoteOn.
  EXPECT_NEAR(Cents(v.Vco1BaseHz(), 440.0), 50.0, 1e-6);
  v.SetVco2Range(4);
  // Range 4 puts VCO-2 an octave above VCO-1, and the 50-cent tune carries over to it.
  EXPECT_NEAR(Cents(v.Vco2BaseHz(), 880.0), 50.0, 1e-6);
}

// ---- Portamento ----

struct GlideCase
{
  double rateHz;
  double portamentoMs;
};

class VoicePortamento : public ::testing::TestWithParam<GlideCase>
{
};

TEST_P(VoicePortamento, CoversNinetyPercentOfTheIntervalInThePortamentoTime)
{
  const GlideCase c = GetParam();
  Voice v;
  v.Prepare(c.rateHz);
  v.SetPortamento(c.portamentoMs);
  v.NoteOn(48, 1.0, false);
  v.Render(0.0, 0.0, 0.0);
  v.NoteOn(60, 1.0, false);
  // Portamento time in samples; 100 ms at 48000 Hz is 4800.
  const int samples = static_cast<int>(std::lround(c.portamentoMs * 0.001 * c.rateHz));
  for (int i = 0; i < samples; ++i)
    v.Render(0.0, 0.0, 0.0);
  // After the portamento time the glide has covered 90% of the 12-semitone leap, leaving 1.2
  // semitones: 60 - 1.2 = 58.8.
  EXPECT_NEAR(v.GlidePosition(), 60.0 - 12.0 * 0.1, 1e-6);
  // The glide reaches the oscillator: VCO-1 sounds the glide position.
  const double hz = v.Vco1().Increment() * c.rateHz;
  // The looser 0.01 tolerance allows for the oscillator running slightly off the glide position,
  // unlike the exact glide check above.
  EXPECT_NEAR(Semitones(hz, v.Vco1BaseHz()), -1.2, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, VoicePortamento,
                         ::testing::Values(GlideCase{48000.0, 100.0}, GlideCase{44100.0, 100.0},
                                           GlideCase{96000.0, 100.0}, GlideCase{48000.0, 1000.0},
                                           GlideCase{192000.0, 20.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Rate", c.rateHz, "Ms", c.portamentoMs);
                         });

TEST(VoicePortamento, RePreparingKeepsTheGlideTimeInMilliseconds)
{
  Voice v;
  v.SetPortamento(100.0);
  const double at48 = v.GlideCoefficient();
  v.Prepare(96000.0);
  EXPECT_LT(v.GlideCoefficient(), at48);
  // At 96 kHz, 100 ms is 9600 samples, and the coefficient is re-derived so that (1 - g)^9600
  // leaves 10% of the interval; the higher rate needs a smaller per-sample step.
  EXPECT_NEAR(std::pow(1.0 - v.GlideCoefficient(), 9600.0), 0.1, 1e-9);
}

TEST(VoicePortamento, TheFirstNoteAVoiceEverPlaysNeverGlides)
{
  Voice v;
  v.SetPortamento(500.0);
  v.NoteOn(72, 1.0, false);
  // Exact equality: even with a 500 ms portamento, the first note starts at its target.
  EXPECT_EQ(v.GlidePosition(), 72.0);
}

TEST(VoicePortamento, ZeroPortamentoSoundsTheNewNoteAtOnce)
{
  Voice v;
  v.SetPortamento(0.0);
  v.NoteOn(48, 1.0, false);
  v.Render(0.0, 0.0, 0.0);
  v.NoteOn(67, 1.0, false);
  EXPECT_EQ(v.GlidePosition(), 67.0);
  // A coefficient of 1.0 moves the glide all the way to the target in one step.
  EXPECT_EQ(v.GlideCoefficient(), 1.0);
}

TEST(VoicePortamento, NegativeTimeCountsAsZero)
{
  Voice v;
  v.SetPortamento(-30.0);
  EXPECT_EQ(v.GlideCoefficient(), 1.0);
}

// ---- Drift ----

TEST(VoiceDrift, WithoutDepthTheOscillatorsDifferByAtMostFourTenthsOfACentAndChangeEvery64Samples)
{
  Voice v;
  v.Prepare(48000.0);
  // A fixed seed makes the drift sequence, and so this test, reproducible.
  v.SeedDrift(5);
  v.SetDriftDepth(0.0);
  v.NoteOn(69, 1.0, false);
  double previous = 0.0;
  double maxApart = 0.0;
  int changes = 0;
  // Eight seconds at 48 kHz, 384000 samples, giving 6000 renewal points.
  for (int i = 0; i < 48000 * 8; ++i)
  {
    v.Render(0.0, 0.0, 0.0);
    // The sample rate cancels in the ratio of increments, so this is the cents between the two
    // oscillators' sounding frequencies.
    const double apart = Cents(v.Vco1().Increment(), v.Vco2().Increment());
    if (apart != previous)
    {
      ++changes;
      // Any change off a multiple of 64 samples means drift moved between renewals.
      EXPECT_EQ(i % 64, 0) << "drift changed between renewals at sample " << i;
    }
    previous = apart;
    maxApart = std::max(maxApart, std::fabs(apart));
  }
  EXPECT_LE(maxApart, 0.4 + 1e-9);
  EXPECT_GT(maxApart, 0.05); // it does move
  EXPECT_GT(changes, 100);
}

TEST(VoiceDrift, StackDepthMovesBothOscillatorsTogetherWithinTheDepth)
{
  Voice v;
  v.SeedDrift(3);
  v.SetDriftDepth(3.0);
  v.NoteOn(69, 1.0, false);
  double maxCommon = 0.0;
  for (int i = 0; i < 48000 * 8; ++i)
  {
    v.Render(0.0, 0.0, 0.0);
    // Mean of the two drift offsets, converted from octaves to cents: the part of the drift both
    // oscillators share.
    const double common = 0.5 * (v.Vco1DriftOctaves() + v.Vco2DriftOctaves()) * 1200.0;
    maxCommon = std::max(maxCommon, std::fabs(common));
  }
  EXPECT_LE(maxCommon, 3.0 + 1e-9);
  // The shared drift must reach past half a cent within the run, so a depth that did nothing would
  // fail.
  EXPECT_GT(maxCommon, 0.5);
}

} // namespace
