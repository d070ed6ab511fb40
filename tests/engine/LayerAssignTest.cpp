/*
 * Exercises LayerEngine's mapping of keys to voices through NoteOn, NoteOff, the assign mode,
 * polyphony, hold mode and the sustain pedal, and reads the result back through VoiceAssigned,
 * VoiceNote and each voice's own state. The LayerAssign fixture prepares a layer at 48 kHz with
 * ConfigurePlainPatch. Its helpers count assigned voices (owned by a key) apart from sounding ones
 * (active, release included), and find the voice carrying a note. Render advances time on silent
 * input so that envelopes can end. Parameterised suites cover stack sizes and detune spreads per
 * mode, mode changes, polyphony limits, LFO tempo sync and noise requests; standalone tests cover
 * Prepare's rate default, per-voice offsets and start phases, and solo portamento.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/LayerEngine.h"
#include "tests/engine/VoiceTestSupport.h"
#include "tests/support/CaseName.h"

using odl::dsp::AssignMode;
using odl::dsp::HoldMode;
using odl::dsp::LayerEngine;

namespace
{

// The helpers scan every voice in the layer, not just those inside the polyphony.
constexpr int kVoices = LayerEngine::kNumVoices;

class LayerAssign : public ::testing::Test
{
protected:
  void SetUp() override
  {
    layer.Prepare(48000.0);
    odl::dsp::testing::ConfigurePlainPatch(layer);
  }

  // Number of assigned voices on each note.
  std::map<int, int> StackSizes() const
  {
    std::map<int, int> sizes;
    // Keying by note gives one count per stack, with the notes in order.
    for (int i = 0; i < kVoices; ++i)
      if (layer.VoiceAssigned(i))
        ++sizes[layer.VoiceNote(i)];
    return sizes;
  }

  int AssignedCount() const
  {
    int n = 0;
    for (int i = 0; i < kVoices; ++i)
      n += layer.VoiceAssigned(i) ? 1 : 0;
    return n;
  }

  // A voice can be sounding without being assigned, for example while it is releasing.
  int SoundingCount() const
  {
    int n = 0;
    for (int i = 0; i < kVoices; ++i)
      n += layer.GetVoice(i).IsActive() ? 1 : 0;
    return n;
  }

  int VoiceOf(int note) const
  {
    for (int i = 0; i < kVoices; ++i)
      if (layer.VoiceAssigned(i) && layer.VoiceNote(i) == note)
        return i;
    // -1 means no assigned voice carries the note.
    return -1;
  }

  void Render(int samples)
  {
    for (int i = 0; i < samples; ++i)
      layer.RenderSample(0.0);
  }

  LayerEngine layer;
};

// ---- Poly-1 ----

TEST_F(LayerAssign, Poly1StealsTheOldestKeyWhenAllVoicesAreHeld)
{
  layer.SetPolyphony(8);
  for (int k = 0; k < 8; ++k)
    layer.NoteOn(60 + k, 1.0);
  // With free voices, keys fill voice 0 upward in order.
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(VoiceOf(60 + k), k);
  layer.NoteOn(80, 1.0);
  // With all eight voices held, the oldest key, 60 on voice 0, loses its voice.
  EXPECT_EQ(VoiceOf(80), 0);
  EXPECT_EQ(VoiceOf(60), -1);
  // Voices 8 and up are never used at polyphony 8.
  EXPECT_EQ(SoundingCount(), 8); // voices above the polyphony stay unused
}

TEST_F(LayerAssign, Poly1TakesTheOldestReleasedVoiceBeforeAnyHeldOne)
{
  layer.SetPolyphony(8);
  for (int k = 0; k < 8; ++k)
    layer.NoteOn(60 + k, 1.0);
  layer.NoteOff(63);
  layer.NoteOff(61); // released later, but pressed earlier: the older stamp
  layer.NoteOn(70, 1.0);
  // Key 61 was pressed before 63, so its voice (1) goes first even though it was released later.
  EXPECT_EQ(VoiceOf(70), 1);
  layer.NoteOn(71, 1.0);
  EXPECT_EQ(VoiceOf(71), 3);
  layer.NoteOn(72, 1.0);
  EXPECT_EQ(VoiceOf(72), 0); // no released voice left: the oldest held key
}

TEST_F(LayerAssign, Poly1PrefersAFreeVoiceToAReleasingOne)
{
  layer.NoteOn(60, 1.0);
  layer.NoteOff(60);
  layer.NoteOn(62, 1.0);
  // Voice 0 is still releasing, so the new note takes free voice 1 and leaves voice 0 sounding.
  EXPECT_EQ(VoiceOf(62), 1);
  EXPECT_TRUE(layer.GetVoice(0).IsActive());
}

TEST_F(LayerAssign, Poly1ReStrikeDuringTheReleaseTakesBackTheSameVoice)
{
  layer.NoteOn(60, 1.0);
  layer.NoteOn(62, 1.0);
  // 2400 samples are 50 ms.
  Render(2400);
  layer.NoteOff(60);
  Render(100);
  ASSERT_TRUE(layer.GetVoice(0).IsActive());
  ASSERT_TRUE(layer.GetVoice(0).Env2().IsRelease());
  layer.NoteOn(60, 1.0);
  // The re-struck key goes back to its releasing voice 0 instead of taking a free one, so only two
  // voices sound.
  EXPECT_EQ(VoiceOf(60), 0);
  EXPECT_EQ(SoundingCount(), 2);
}

TEST_F(LayerAssign, VoicesReturnToFreeWhenTheirReleaseEnds)
{
  layer.NoteOn(60, 1.0);
  layer.NoteOff(60);
  // After one second the release has ended; the voice then reports note -1 and is no longer
  // assigned.
  Render(48000);
  EXPECT_FALSE(layer.GetVoice(0).IsActive());
  EXPECT_EQ(layer.VoiceNote(0), -1);
  EXPECT_FALSE(layer.VoiceAssigned(0));
}

// ---- Stack sizes ----

struct StackCase
{
  AssignMode mode;
  int polyphony;
  int keys;
  int expectedPerKey;
};

class LayerStackSizes : public LayerAssign, public ::testing::WithParamInterface<StackCase>
{
};

TEST_P(LayerStackSizes, EveryHeldKeyGetsTheStackSizeForTheNumberOfKeys)
{
  const StackCase c = GetParam();
  // SetAssignMode takes an int; going by the Pick list, 0 is Solo, 1 Unison1, 2 Unison2, 3 Poly1
  // and 4 Poly2.
  layer.SetAssignMode(static_cast<int>(c.mode));
  layer.SetPolyphony(c.polyphony);
  // The keys are 48, 50, 52 and so on, two semitones apart.
  for (int k = 0; k < c.keys; ++k)
    layer.NoteOn(48 + 2 * k, 1.0);
  const std::map<int, int> sizes = StackSizes();
  // Every key must receive a stack, however small.
  ASSERT_EQ(static_cast<int>(sizes.size()), c.keys);
  for (const auto& [note, size] : sizes)
    EXPECT_EQ(size, c.expectedPerKey) << "note " << note;
}

// Sizes drop in steps rather than dividing evenly: with 16 voices in Unison2, three keys get 4
// each, not 5, and nine keys get 1. One key gets 24 at polyphony 32 in either unison mode. Poly2
// gives 4 voices per key only while every key can have 4; at 16 voices, 5 keys get 1 each.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerStackSizes,
    ::testing::Values(StackCase{AssignMode::Unison2, 16, 1, 16}, StackCase{AssignMode::Unison2, 16, 2, 8},
                      StackCase{AssignMode::Unison2, 16, 3, 4}, StackCase{AssignMode::Unison2, 16, 4, 4},
                      StackCase{AssignMode::Unison2, 16, 5, 2}, StackCase{AssignMode::Unison2, 16, 8, 2},
                      StackCase{AssignMode::Unison2, 16, 9, 1}, StackCase{AssignMode::Unison2, 8, 2, 4},
                      StackCase{AssignMode::Unison2, 8, 5, 1}, StackCase{AssignMode::Unison2, 32, 1, 24},
                      StackCase{AssignMode::Unison2, 24, 2, 12}, StackCase{AssignMode::Poly2, 16, 1, 4},
                      StackCase{AssignMode::Poly2, 16, 4, 4}, StackCase{AssignMode::Poly2, 16, 5, 1},
                      StackCase{AssignMode::Poly2, 8, 2, 4}, StackCase{AssignMode::Poly2, 8, 3, 1},
                      StackCase{AssignMode::Poly2, 24, 6, 4}, StackCase{AssignMode::Unison1, 32, 1, 24},
                      StackCase{AssignMode::Unison1, 8, 1, 8}),
    [](const auto& info)
    {
      const auto& c = info.param;
      // Pick chooses the mode's name by its index in the space-separated list.
      return odl::test::CaseName(odl::test::Pick("Solo Unison1 Unison2 Poly1 Poly2", static_cast<int>(c.mode)), "Poly",
                                 c.polyphony, "Keys", c.keys);
    });

TEST_F(LayerAssign, Unison2SecondKeyTrimsTheFirstStackToItsYoungestVoices)
{
  layer.SetAssignMode(2);
  layer.SetPolyphony(16);
  // Detune 1 spreads the 16-voice stack across its full width.
  layer.SetUnisonDetune(1.0);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(67, 1.0);
  // The first stack of 16 spreads -1..1 in voice order; trimming releases the
  // first spread positions, so its remaining eight are detuned upwards.
  for (int i = 0; i < kVoices; ++i)
  {
    if (layer.VoiceAssigned(i) && layer.VoiceNote(i) == 60)
    {
      // Every voice still left on key 60 must be detuned upward.
      EXPECT_GT(layer.GetVoice(i).DetuneCents(), 0.0) << i;
    }
  }
  // The second stack took the eight released voices.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(layer.VoiceNote(i), 67) << i;
}

struct SpreadCase
{
  AssignMode mode;
  int polyphony;
  std::vector<double> cents; // per stack voice, at unison detune 1
  double driftCents;
};

class LayerStackSpread : public LayerAssign, public ::testing::WithParamInterface<SpreadCase>
{
};

TEST_P(LayerStackSpread, DetunesTheStackByTheSpreadTableTimesWidth)
{
  const SpreadCase c = GetParam();
  layer.SetAssignMode(static_cast<int>(c.mode));
  layer.SetPolyphony(c.polyphony);
  layer.SetUnisonDetune(1.0);
  layer.NoteOn(60, 1.0);
  for (std::size_t i = 0; i < c.cents.size(); ++i)
  {
    const int v = static_cast<int>(i);
    // The stack fills from voice 0, so stack position i is voice i.
    EXPECT_NEAR(layer.GetVoice(v).DetuneCents(), c.cents[i], 1e-9) << v;
    EXPECT_EQ(layer.GetVoice(v).DriftDepthCents(), c.driftCents) << v;
  }
}

// Unison modes spread from -53 to +53 cents with 3 cents of drift, and an odd stack puts its
// middle voice at 0. Poly2 stacks of 4 spread only +-12 cents and have no drift.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerStackSpread,
    ::testing::Values(SpreadCase{AssignMode::Unison2, 2, {-53.0, 53.0}, 3.0},
                      SpreadCase{AssignMode::Unison2, 4, {-53.0, -29.15, 29.15, 53.0}, 3.0},
                      SpreadCase{
                          AssignMode::Unison2, 8, {-53.0, -41.34, -29.15, -16.96, 16.96, 29.15, 41.34, 53.0}, 3.0},
                      SpreadCase{AssignMode::Unison2, 3, {-53.0, 0.0, 53.0}, 3.0},
                      // Unison-2 stacks clamp at +-100 cents in the voice.
                      SpreadCase{AssignMode::Poly2, 16, {-12.0, -6.6, 6.6, 12.0}, 0.0},
                      SpreadCase{AssignMode::Unison1, 4, {-53.0, -29.15, 29.15, 53.0}, 3.0}),
    [](const auto& info)
    {
      const auto& c = info.param;
      return odl::test::CaseName(odl::test::Pick("Solo Unison1 Unison2 Poly1 Poly2", static_cast<int>(c.mode)), "Poly",
                                 c.polyphony);
    });

TEST_F(LayerAssign, StackDetuneScalesWithUnisonDetune)
{
  layer.SetAssignMode(2);
  layer.SetPolyphony(2);
  layer.SetUnisonDetune(0.5);
  layer.NoteOn(60, 1.0);
  // 0.5 * 53 = 26.5 cents.
  EXPECT_NEAR(layer.GetVoice(0).DetuneCents(), -26.5, 1e-12);
  EXPECT_NEAR(layer.GetVoice(1).DetuneCents(), 26.5, 1e-12);
}

TEST_F(LayerAssign, Poly1AndSoloVoicesCarryNoDetuneOrDriftFromAnEarlierStack)
{
  layer.SetAssignMode(2);
  layer.SetPolyphony(8);
  layer.SetUnisonDetune(1.0);
  layer.NoteOn(60, 1.0);
  // Switching to Poly1 ends the Unison2 stack. The eight new notes reuse voices 0..7, which must
  // lose the stack's detune and drift.
  layer.SetAssignMode(3);
  for (int k = 0; k < 8; ++k)
    layer.NoteOn(70 + k, 1.0);
  for (int i = 0; i < 8; ++i)
  {
    EXPECT_EQ(layer.GetVoice(i).DetuneCents(), 0.0) << i;
    EXPECT_EQ(layer.GetVoice(i).DriftDepthCents(), 0.0) << i;
  }
}

TEST_F(LayerAssign, Unison2ReStrikeRebuildsItsStack)
{
  layer.SetAssignMode(2);
  layer.SetPolyphony(8);
  layer.NoteOn(60, 1.0);
  // Striking the same key again rebuilds its stack of 8 instead of adding a second one.
  layer.NoteOn(60, 1.0);
  EXPECT_EQ(StackSizes()[60], 8);
  EXPECT_EQ(AssignedCount(), 8);
}

// ---- Unison-1 ----

TEST_F(LayerAssign, Unison1RePitchesItsStackAndFallsBackToTheEarlierKey)
{
  layer.SetAssignMode(1);
  layer.SetPolyphony(32);
  layer.NoteOn(60, 1.0);
  std::vector<int> stack;
  for (int i = 0; i < kVoices; ++i)
    if (layer.VoiceAssigned(i))
      stack.push_back(i);
  // At polyphony 32 a Unison1 stack holds 24 voices.
  ASSERT_EQ(stack.size(), 24u);

  // The second key re-pitches the same 24 voices rather than taking new ones.
  layer.NoteOn(67, 1.0);
  EXPECT_EQ(AssignedCount(), 24);
  for (int v : stack)
  {
    EXPECT_EQ(layer.VoiceNote(v), 67);
    EXPECT_EQ(layer.GetVoice(v).Note(), 67);
  }
  layer.NoteOff(67);
  // Releasing the newer key sends the whole stack back to the key still held.
  for (int v : stack)
    EXPECT_EQ(layer.GetVoice(v).Note(), 60);
  EXPECT_EQ(layer.CurrentNote(), 60);

  layer.NoteOff(60);
  EXPECT_EQ(AssignedCount(), 0);
  EXPECT_EQ(layer.CurrentNote(), -1);
  // With no key left, the stack is unassigned and every one of its voices is releasing.
  for (int v : stack)
    EXPECT_TRUE(layer.GetVoice(v).Env2().IsRelease());
}

// ---- Solo ----

TEST_F(LayerAssign, SoloPlaysOnlyVoiceZeroAndFallsBackToTheLowestHeldKey)
{
  layer.SetAssignMode(0);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(64, 1.0);
  layer.NoteOn(67, 1.0);
  // Solo plays only voice 0, carrying the newest key.
  EXPECT_EQ(layer.GetVoice(0).Note(), 67);
  EXPECT_EQ(SoundingCount(), 1);
  layer.NoteOff(67);
  // When the playing key goes up, voice 0 falls back to the lowest held key, 60, not the most
  // recent, 64.
  EXPECT_EQ(layer.GetVoice(0).Note(), 60);
  EXPECT_EQ(layer.CurrentNote(), 60);
  layer.NoteOff(64); // not the current note: nothing changes
  EXPECT_EQ(layer.GetVoice(0).Note(), 60);
  EXPECT_TRUE(layer.VoiceAssigned(0));
  layer.NoteOff(60);
  EXPECT_FALSE(layer.VoiceAssigned(0));
  EXPECT_TRUE(layer.GetVoice(0).Env2().IsRelease());
}

TEST_F(LayerAssign, SoloRepeatedKeyReplacesItsVelocityInsteadOfAddingIt)
{
  layer.SetAssignMode(0);
  layer.NoteOn(60, 0.2);
  layer.NoteOn(72, 1.0);
  layer.NoteOn(60, 0.9);
  // The second press of 60 replaces its entry, so only two keys are held.
  EXPECT_EQ(layer.HeldCount(), 2);
  layer.NoteOff(60);
  EXPECT_EQ(layer.GetVoice(0).Note(), 72);
  // The velocity is the held key 72's, 1.0, not either velocity given to 60.
  EXPECT_DOUBLE_EQ(layer.GetVoice(0).Velocity(), 1.0);
}

TEST_F(LayerAssign, SoloKeepsPlayingBeyondTheHeldListCapacity)
{
  layer.SetAssignMode(0);
  for (int k = 0; k < 128; ++k)
    layer.NoteOn(k, 0.5);
  // All 128 keys are held; pressing 127 again keeps the count at 128 and still plays it.
  EXPECT_EQ(layer.HeldCount(), 128);
  layer.NoteOn(127, 0.5);
  EXPECT_EQ(layer.HeldCount(), 128);
  EXPECT_EQ(layer.GetVoice(0).Note(), 127);
}

// ---- Hold and pedal ----

TEST_F(LayerAssign, HoldOnIgnoresNoteOffsAndLeavingItReleasesEverything)
{
  layer.SetHoldMode(1);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(64, 1.0);
  layer.NoteOff(60);
  layer.NoteOff(64);
  // In hold mode 1, note-offs leave both voices assigned.
  EXPECT_EQ(AssignedCount(), 2);
  layer.SetHoldMode(0);
  // Leaving hold releases every voice it kept.
  EXPECT_EQ(AssignedCount(), 0);
  EXPECT_TRUE(layer.GetVoice(0).Env2().IsRelease());
  EXPECT_TRUE(layer.GetVoice(1).Env2().IsRelease());
}

TEST_F(LayerAssign, PedalKeepsReleasedKeysInSustainUntilItGoesUp)
{
  layer.SetSustainPedal(true);
  layer.NoteOn(60, 1.0);
  layer.NoteOff(60);
  Render(1000);
  // With the pedal down, a released key's voice is no longer assigned but is pedal-held, and its
  // envelope has not started to release.
  EXPECT_FALSE(layer.VoiceAssigned(0));
  EXPECT_TRUE(layer.VoicePedalHeld(0));
  EXPECT_FALSE(layer.GetVoice(0).Env2().IsRelease());
  layer.SetSustainPedal(false);
  // Lifting the pedal releases the voice it was holding.
  EXPECT_FALSE(layer.VoicePedalHeld(0));
  EXPECT_TRUE(layer.GetVoice(0).Env2().IsRelease());
}

TEST_F(LayerAssign, PedalHeldVoicesAreStolenBeforeHeldOnes)
{
  layer.SetPolyphony(2);
  layer.SetSustainPedal(true);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(62, 1.0);
  layer.NoteOff(62);
  layer.NoteOn(64, 1.0);
  // At polyphony 2, voice 1 (the released, pedal-held key 62) is stolen before voice 0, whose key
  // is still held.
  EXPECT_EQ(VoiceOf(64), 1);
  EXPECT_FALSE(layer.VoicePedalHeld(1));
}

TEST_F(LayerAssign, LeavingMidiHoldDropsThePedal)
{
  layer.SetSustainPedal(true);
  layer.NoteOn(60, 1.0);
  layer.NoteOff(60);
  layer.SetHoldMode(2);
  EXPECT_FALSE(layer.SustainDown());
  // Switching to hold mode 2 lifts the pedal and releases what it was holding.
  EXPECT_FALSE(layer.VoicePedalHeld(0));
  EXPECT_TRUE(layer.GetVoice(0).Env2().IsRelease());
}

TEST_F(LayerAssign, PedalIsIgnoredOutsideMidiHold)
{
  layer.SetHoldMode(2);
  layer.SetSustainPedal(true);
  layer.NoteOn(60, 1.0);
  layer.NoteOff(60);
  // In hold mode 2 the pedal does nothing, so a note-off releases at once.
  EXPECT_FALSE(layer.VoicePedalHeld(0));
  EXPECT_TRUE(layer.GetVoice(0).Env2().IsRelease());
}

TEST_F(LayerAssign, AllNotesOffReleasesHeldAndPedalHeldVoicesAndForgetsTheKeys)
{
  layer.SetAssignMode(0);
  layer.SetSustainPedal(true);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(62, 1.0);
  layer.AllNotesOff();
  EXPECT_EQ(AssignedCount(), 0);
  // All notes off also empties the held-key list and lifts the pedal.
  EXPECT_EQ(layer.HeldCount(), 0);
  EXPECT_EQ(layer.CurrentNote(), -1);
  EXPECT_FALSE(layer.SustainDown());
  EXPECT_TRUE(layer.GetVoice(0).Env2().IsRelease());
}

// ---- Assign-mode changes ----

struct ModeChangeCase
{
  int from;
  int to;
};

class LayerAssignModeChange : public LayerAssign, public ::testing::WithParamInterface<ModeChangeCase>
{
};

TEST_P(LayerAssignModeChange, EndsTheNotesOfTheOldModeSoNothingSoundsForEver)
{
  const ModeChangeCase c = GetParam();
  layer.SetAssignMode(c.from);
  layer.SetPolyphony(8);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(64, 1.0);
  layer.NoteOn(67, 1.0);
  layer.SetAssignMode(c.to);
  EXPECT_EQ(AssignedCount(), 0);
  // The mode change drops the old assignments and forgets the held keys.
  EXPECT_EQ(layer.HeldCount(), 0);
  // The keys come up under the new mode; every voice must still fall silent.
  layer.NoteOff(60);
  // The note-offs arrive after the change and must still leave no voice ringing after one second.
  layer.NoteOff(64);
  layer.NoteOff(67);
  Render(48000);
  EXPECT_EQ(SoundingCount(), 0);
  // Once every voice is idle, the layer's output is exactly 0.
  EXPECT_EQ(layer.RenderSample(0.0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerAssignModeChange,
                         ::testing::Values(ModeChangeCase{3, 0}, ModeChangeCase{0, 3}, ModeChangeCase{1, 2},
                                           ModeChangeCase{2, 1}, ModeChangeCase{4, 0}, ModeChangeCase{1, 3}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("From", c.from, "To", c.to);
                         });

TEST_F(LayerAssign, UnknownAssignModeActsAsPoly1)
{
  layer.SetAssignMode(9);
  // Out-of-range values on either side become Poly1.
  EXPECT_EQ(layer.GetAssignMode(), AssignMode::Poly1);
  layer.SetAssignMode(-1);
  EXPECT_EQ(layer.GetAssignMode(), AssignMode::Poly1);
}

TEST_F(LayerAssign, SettingTheSameAssignModeKeepsTheNotes)
{
  layer.NoteOn(60, 1.0);
  layer.SetAssignMode(3);
  // Setting the mode already in use, Poly1, does not end the sounding note.
  EXPECT_EQ(AssignedCount(), 1);
}

// ---- Setters and preparation ----

struct PolyphonyCase
{
  int requested;
  int expected;
};

class LayerPolyphony : public LayerAssign, public ::testing::WithParamInterface<PolyphonyCase>
{
};

TEST_P(LayerPolyphony, IsClampedAndLimitsTheVoicesInUse)
{
  const PolyphonyCase c = GetParam();
  layer.SetPolyphony(c.requested);
  EXPECT_EQ(layer.Polyphony(), c.expected);
  // 40 keys exceed any polyphony, so the sounding count equals the clamped polyphony.
  for (int k = 0; k < 40; ++k)
    layer.NoteOn(30 + k, 1.0);
  EXPECT_EQ(SoundingCount(), c.expected);
}

// Requests are held between 1 and 32.
INSTANTIATE_TEST_SUITE_P(Cases, LayerPolyphony,
                         ::testing::Values(PolyphonyCase{0, 1}, PolyphonyCase{-5, 1}, PolyphonyCase{1, 1},
                                           PolyphonyCase{12, 12}, PolyphonyCase{32, 32}, PolyphonyCase{40, 32}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Requested", c.requested);
                         });

TEST_F(LayerAssign, LoweringPolyphonyLetsVoicesAboveTheLimitFinish)
{
  layer.SetPolyphony(8);
  for (int k = 0; k < 8; ++k)
    layer.NoteOn(60 + k, 1.0);
  layer.SetPolyphony(4);
  // Lowering polyphony does not cut voice 7; it plays on.
  EXPECT_TRUE(layer.GetVoice(7).IsActive());
  EXPECT_TRUE(layer.VoiceAssigned(7));
  layer.NoteOn(80, 1.0);
  // A new note goes to a voice below the new limit of 4.
  EXPECT_LT(VoiceOf(80), 4);
}

TEST(LayerPrepare, ZeroRateRunsAt48kHz)
{
  LayerEngine layer;
  // A rate of 0 is replaced by 48000 in the layer and in its voices.
  layer.Prepare(0.0);
  EXPECT_EQ(layer.SampleRate(), 48000.0);
  EXPECT_EQ(layer.GetVoice(5).RateHz(), 48000.0);
}

TEST(LayerPrepare, LfoRatesAreDerivedWithoutAnyRateSetter)
{
  LayerEngine layer;
  layer.Prepare(96000.0);
  // Prepare alone sets LFO1 to 5 Hz (random clock included) and LFO2 to a 1 Hz triangle.
  EXPECT_NEAR(layer.Lfo1().FrequencyHz(), 5.0, 1e-9);
  EXPECT_NEAR(layer.Lfo1().RandomRateHz(), 5.0, 1e-9);
  EXPECT_NEAR(layer.Lfo2().FrequencyHz(), 1.0, 1e-9);
  EXPECT_EQ(layer.Lfo2().Wave(), odl::dsp::Lfo::kTriangle);
}

TEST(LayerPrepare, LfoRatesFollowARateChange)
{
  LayerEngine layer;
  layer.Prepare(48000.0);
  layer.SetLfo1Rate(3.0);
  layer.SetLfo2Rate(0.5);
  // A new rate keeps the rates set in Hz.
  layer.Prepare(192000.0);
  EXPECT_NEAR(layer.Lfo1().FrequencyHz(), 3.0, 1e-9);
  EXPECT_NEAR(layer.Lfo2().FrequencyHz(), 0.5, 1e-9);
}

TEST(LayerPrepare, LowerLayerVoicesHaveFixedSmallOffsetsAndStartPhasesTheUpperHasNone)
{
  LayerEngine upper;
  LayerEngine lower;
  // SetIsLower is called before Prepare.
  lower.SetIsLower(true);
  upper.Prepare(48000.0);
  lower.Prepare(48000.0);
  std::vector<double> offsets;
  for (int k = 0; k < kVoices; ++k)
  {
    EXPECT_EQ(upper.GetVoice(k).LowerOffsetCents(), 0.0);
    const double cents = lower.GetVoice(k).LowerOffsetCents();
    // Lower-layer offsets stay within +-1.5 cents, and the check below them requires all to
    // differ.
    EXPECT_LE(std::fabs(cents), 1.5);
    offsets.push_back(cents);
  }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(std::adjacent_find(offsets.begin(), offsets.end()), offsets.end()) << "offsets repeat";

  // Voice 2 of the lower layer starts at frac(3 x golden ratio conjugate).
  lower.SetPolyphony(3);
  // Three notes fill voices 0..2 in order.
  for (int k = 0; k < 3; ++k)
    lower.NoteOn(60 + k, 1.0);
  // 3 * 0.618034 is about 1.854, so the phase is about 0.854.
  const double expected = 3.0 * 0.6180339887498949 - std::floor(3.0 * 0.6180339887498949);
  EXPECT_NEAR(lower.GetVoice(2).Vco1().Phase(), expected, 1e-12);
  EXPECT_NEAR(lower.GetVoice(2).Vco2().Phase(), expected, 1e-12);
}

TEST(LayerPrepare, UpperLayerVoicesStartAtTheirSpreadPhases)
{
  LayerEngine layer;
  layer.Prepare(48000.0);
  // Voice 0 of the upper layer starts at phase 0.
  EXPECT_EQ(layer.GetVoice(0).Vco1().Phase(), 0.0);
  // 5 * 0.414214 is about 2.0711, so voice 5 starts at about 0.0711.
  const double expected = 5.0 * 0.41421356237309515 - std::floor(5.0 * 0.41421356237309515);
  EXPECT_NEAR(layer.GetVoice(5).Vco1().Phase(), expected, 1e-12);
  EXPECT_NEAR(layer.GetVoice(5).Vco2().Phase(), expected, 1e-12);
}

// ---- Tempo sync ----

struct SyncCase
{
  double tempo;
  int division;
  double expectedHz;
  double expectedRandomHz; // the random clock has its own, wider limit
};

class LayerLfoSync : public ::testing::TestWithParam<SyncCase>
{
};

TEST_P(LayerLfoSync, SyncedRateFollowsTempoAndDivision)
{
  const SyncCase c = GetParam();
  LayerEngine layer;
  layer.Prepare(48000.0);
  layer.SetTempo(c.tempo);
  layer.SetLfo1Sync(true);
  layer.SetLfo2Sync(true);
  layer.SetLfo1SyncDivision(c.division);
  layer.SetLfo2SyncDivision(c.division);
  EXPECT_NEAR(layer.Lfo1().FrequencyHz(), c.expectedHz, 1e-9);
  EXPECT_NEAR(layer.Lfo1().RandomRateHz(), c.expectedRandomHz, 1e-9);
  EXPECT_NEAR(layer.Lfo2().FrequencyHz(), c.expectedHz, 1e-9);
}

// At 120 bpm, division 8 gives 2 Hz and division 0 gives 0.0625 Hz. At 300 bpm, division 21 gives
// 120 Hz, which the random clock keeps while the main rate stops at 64.
INSTANTIATE_TEST_SUITE_P(Cases, LayerLfoSync,
                         ::testing::Values(SyncCase{120.0, 8, 2.0, 2.0}, SyncCase{120.0, 0, 0.0625, 0.0625},
                                           SyncCase{300.0, 21, 64.0, 120.0}, // 120 Hz clamped to 64
                                           SyncCase{0.0, 8, 2.0, 2.0},       // tempo 0 ignored: 120 bpm
                                           SyncCase{90.0, 11, 3.0, 3.0}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Tempo", c.tempo, "Division", c.division);
                         });

TEST(LayerLfoSync, FirstNoteAfterSilenceRestartsSyncedLfos)
{
  LayerEngine layer;
  layer.Prepare(48000.0);
  layer.SetLfo1Sync(true);
  // Sync is on but no note plays, so the phase runs on through 1000 samples.
  for (int i = 0; i < 1000; ++i)
    layer.RenderSample(0.0);
  ASSERT_GT(layer.Lfo1().Phase(), 0.0);
  layer.NoteOn(60, 1.0);
  // The first note after silence restarts a synced LFO at phase 0.
  EXPECT_EQ(layer.Lfo1().Phase(), 0.0);
  for (int i = 0; i < 10; ++i)
    layer.RenderSample(0.0);
  const double running = layer.Lfo1().Phase();
  layer.NoteOn(64, 1.0); // a voice is sounding: no restart
  EXPECT_EQ(layer.Lfo1().Phase(), running);
}

TEST(LayerLfoSync, FreeLfosAreNotRestartedByNotes)
{
  LayerEngine layer;
  layer.Prepare(48000.0);
  // A free LFO runs for 1000 samples; the note that follows must not move its phase.
  for (int i = 0; i < 1000; ++i)
    layer.RenderSample(0.0);
  const double phase = layer.Lfo1().Phase();
  layer.NoteOn(60, 1.0);
  EXPECT_EQ(layer.Lfo1().Phase(), phase);
}

} // namespace

namespace
{

struct NoiseCase
{
  int wave;
  bool needsNoise;
};

class LayerNoise : public ::testing::TestWithParam<NoiseCase>
{
};

TEST_P(LayerNoise, IsRequestedExactlyWhenVco2PlaysNoise)
{
  const NoiseCase c = GetParam();
  LayerEngine layer;
  layer.Prepare(48000.0);
  layer.SetVco2Wave(c.wave);
  EXPECT_EQ(layer.NeedsNoise(), c.needsNoise);
  // Voice 9's VCO2 plays noise exactly when the layer reports that it needs noise.
  EXPECT_EQ(layer.GetVoice(9).Vco2().Waveform() == odl::dsp::Oscillator::kNoise, c.needsNoise);
}

INSTANTIATE_TEST_SUITE_P(Cases, LayerNoise,
                         ::testing::Values(NoiseCase{0, false}, NoiseCase{1, false}, NoiseCase{2, false},
                                           NoiseCase{4, true}, NoiseCase{9, true}, NoiseCase{-3, false}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Wave", c.wave);
                         });

} // namespace

namespace
{

TEST(LayerPortamento, SoloGlidesFromTheHeldNoteToTheNewOne)
{
  LayerEngine layer;
  layer.Prepare(48000.0);
  odl::dsp::testing::ConfigurePlainPatch(layer);
  layer.SetAssignMode(0);
  // Solo mode with portamento 100.
  layer.SetPortamento(100.0);
  layer.NoteOn(48, 1.0);
  layer.RenderSample(0.0);
  layer.NoteOn(60, 1.0);
  for (int i = 0; i < 4800; ++i)
    layer.RenderSample(0.0);
  // After 4800 samples (100 ms) the glide from 48 has covered 90 % of the 12 semitones: 48 + 10.8
  // = 58.8.
  EXPECT_NEAR(layer.GetVoice(0).GlidePosition(), 58.8, 1e-6);
  // Falling back to the held key glides back down.
  layer.NoteOff(60);
  for (int i = 0; i < 4800; ++i)
    layer.RenderSample(0.0);
  // Gliding back covers 90 % of the 10.8 semitones in the same time: 48 + 1.08 = 49.08.
  EXPECT_NEAR(layer.GetVoice(0).GlidePosition(), 48.0 + 0.1 * (58.8 - 48.0), 1e-6);
}

} // namespace
