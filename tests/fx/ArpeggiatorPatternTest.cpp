/*
 * Checks what the Arpeggiator plays: the note order of each mode over one to four octaves, step
 * times when a step falls above the key range, chord and random modes, the rules of the held-note
 * list, and how each normalised parameter maps to an engine value. Most tests configure an ArpRig,
 * press keys, run free-running blocks for a given number of 1/16 steps and compare the recorded
 * note-ons with a list. The block sizes (256, 300, 512) do not divide 6000, so steps fall inside
 * blocks and cross their boundaries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ArpTestRig.h"
#include "engine/fx/Arpeggiator.h"

using odl::dsp::Arpeggiator;
using odl::dsp::ArpNoteEvent;
using odl::test::ArpRig;
using odl::test::TimedArpEvent;

namespace
{

// At 120 bpm and 48 kHz a 1/16 step (rate index 3) lasts 6000 samples.
constexpr int kSixteenthSamples = 6000;

struct PatternCase
{
  const char* name;
  int mode;
  int octaves;
  std::vector<int> pressed;
  std::vector<int> expected; // the first note-ons, one per step
};

class ArpeggiatorPattern : public ::testing::TestWithParam<PatternCase>
{
};

TEST_P(ArpeggiatorPattern, PlaysTheNotesOfEachStepInPatternOrder)
{
  const PatternCase& c = GetParam();
  ArpRig rig;
  rig.Configure(c.mode, c.octaves, 3);
  for (int note : c.pressed)
    rig.arp.NoteOn(note, 0.8, 0);
  // One sixteenth per expected note: the run ends after the last expected step.
  rig.RunFree(static_cast<long long>(c.expected.size()) * kSixteenthSamples, 512);

  EXPECT_EQ(rig.OnNotes(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ArpeggiatorPattern,
    ::testing::Values(
        PatternCase{
            "UpIsAscendingWhateverThePressOrder", Arpeggiator::kModeUp, 1, {67, 60, 64}, {60, 64, 67, 60, 64, 67}},
        PatternCase{"PlayedFollowsThePressOrder", Arpeggiator::kModePlayed, 1, {67, 60, 64}, {67, 60, 64, 67, 60, 64}},
        PatternCase{"DownStartsAtTheTop", Arpeggiator::kModeDown, 1, {67, 60, 64}, {67, 64, 60, 67, 64}},
        PatternCase{"UpDownDoesNotRepeatItsEnds",
                    Arpeggiator::kModeUpDown,
                    1,
                    {60, 64, 67},
                    {60, 64, 67, 64, 60, 64, 67, 64, 60}},
        PatternCase{"UpDownOfOneNoteRepeatsIt", Arpeggiator::kModeUpDown, 1, {60}, {60, 60, 60}},
        PatternCase{"UpDownOverTwoOctaves", Arpeggiator::kModeUpDown, 2, {60, 64}, {60, 64, 72, 76, 72, 64, 60, 64}},
        PatternCase{"UpOverTwoOctaves", Arpeggiator::kModeUp, 2, {64, 60}, {60, 64, 72, 76, 60}},
        PatternCase{"DownOverThreeOctavesStartsAtTheHighestOctave",
                    Arpeggiator::kModeDown,
                    3,
                    {60, 64},
                    {88, 84, 76, 72, 64, 60, 88}},
        PatternCase{"PlayedOverTwoOctaves", Arpeggiator::kModePlayed, 2, {64, 60}, {64, 60, 76, 72, 64}},
        PatternCase{"UpOverFourOctaves", Arpeggiator::kModeUp, 4, {30}, {30, 42, 54, 66, 30}},
        PatternCase{"UpSkipsANoteAboveTheKeyRange", Arpeggiator::kModeUp, 2, {60, 120}, {60, 120, 72, 60, 120, 72}},
        PatternCase{
            "DownSkipsANoteAboveTheKeyRange", Arpeggiator::kModeDown, 2, {60, 120}, {72, 120, 60, 72, 120, 60}}),
    [](const ::testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

TEST(Arpeggiator, AStepAboveTheKeyRangeIsPlayedByTheNextNoteAtTheSameTime)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeUp, 2, 3);
  rig.arp.NoteOn(60, 1.0, 0);
  rig.arp.NoteOn(120, 1.0, 0);
  rig.RunFree(6 * kSixteenthSamples, 256);

  // Six evenly spaced step times in six sixteenths: the step that would have played 132 is played
  // by 60 at 3 × 6000, not left silent.
  const std::vector<long long> times = rig.StepTimes();
  ASSERT_EQ(times.size(), 6u);
  for (size_t i = 0; i < times.size(); ++i)
    EXPECT_EQ(times[i], static_cast<long long>(i) * kSixteenthSamples) << "step " << i;
}

// The notes that start at each step time.
std::vector<std::set<int>> ChordsByStep(const ArpRig& rig)
{
  std::vector<std::set<int>> chords;
  long long last = -1;
  // Consecutive note-ons with the same sample form one set, so events must be in time order. A
  // chord's notes share one step.
  for (const TimedArpEvent& e : rig.Ons())
  {
    if (e.sample != last)
      chords.emplace_back();
    chords.back().insert(e.note);
    last = e.sample;
  }
  return chords;
}

TEST(Arpeggiator, ChordModeAlternatesTheHeldChordAndItsOctave)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeChord, 2, 3);
  for (int note : {67, 60, 64})
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunFree(3 * kSixteenthSamples, 300);

  const std::vector<std::set<int>> expected = {{60, 64, 67}, {72, 76, 79}, {60, 64, 67}};
  EXPECT_EQ(ChordsByStep(rig), expected);
}

TEST(Arpeggiator, ChordModeOverOneOctaveRepeatsTheChord)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeChord, 1, 3);
  rig.arp.NoteOn(62, 1.0, 0);
  rig.arp.NoteOn(57, 1.0, 0);
  rig.RunFree(3 * kSixteenthSamples, 300);

  const std::vector<std::set<int>> expected = {{57, 62}, {57, 62}, {57, 62}};
  EXPECT_EQ(ChordsByStep(rig), expected);
}

TEST(Arpeggiator, ChordModeLeavesOutNotesAboveTheKeyRange)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeChord, 2, 3);
  rig.arp.NoteOn(60, 1.0, 0);
  rig.arp.NoteOn(120, 1.0, 0);
  rig.RunFree(3 * kSixteenthSamples, 300);

  // 132 is left out of the octave step, so only 72 remains.
  const std::vector<std::set<int>> expected = {{60, 120}, {72}, {60, 120}};
  EXPECT_EQ(ChordsByStep(rig), expected);
}

// xorshift32 with the arpeggiator's seed, written out from its definition.
std::vector<std::uint32_t> XorShiftSequence(int count)
{
  std::vector<std::uint32_t> out;
  std::uint32_t x = 0x243F6A88u;
  for (int i = 0; i < count; ++i)
  {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out.push_back(x);
  }
  return out;
}

TEST(Arpeggiator, RandomModeDrawsEachStepFromXorShift)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeRandom, 2, 3);
  const int held[] = {60, 64, 67};
  for (int note : held)
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunFree(12 * kSixteenthSamples, 512);

  std::vector<int> expected;
  for (std::uint32_t x : XorShiftSequence(12))
  {
    // Three notes over two octaves give 6 choices. For example, r = 4 gives held[1] + 12 = 76.
    const std::uint32_t r = x % 6u;
    expected.push_back(held[r % 3] + 12 * static_cast<int>(r / 3));
  }
  EXPECT_EQ(rig.OnNotes(), expected);
}

TEST(Arpeggiator, ResetKeepsTheRandomSequenceGoing)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeRandom, 1, 3);
  const int held[] = {48, 50, 53, 55};
  for (int note : held)
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunFree(3 * kSixteenthSamples, 512);
  // The generator is not reseeded by Reset. The first run used three draws, so the next three
  // notes come from draws 3 to 5, taken modulo 4 for four notes over one octave.
  rig.arp.Reset();
  rig.events.clear();
  for (int note : held)
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunFree(3 * kSixteenthSamples, 512);

  const std::vector<std::uint32_t> xs = XorShiftSequence(6);
  const std::vector<int> expected = {held[xs[3] % 4u], held[xs[4] % 4u], held[xs[5] % 4u]};
  EXPECT_EQ(rig.OnNotes(), expected);
}

TEST(Arpeggiator, NoteOnEventsCarryTheHeldChannelAndVelocity)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeUp, 1, 3);
  rig.arp.NoteOn(60, 0.5, 3);
  // Velocity is clamped to 0..1 and channel to 0..15 when the key is pressed.
  rig.arp.NoteOn(62, 1.7, 20);  // clamped to 1 and channel 15
  rig.arp.NoteOn(64, -0.2, -3); // clamped to 0 and channel 0
  // A NaN velocity becomes 0.
  rig.arp.NoteOn(65, std::numeric_limits<double>::quiet_NaN(), 1);
  rig.RunFree(4 * kSixteenthSamples, 512);

  const std::vector<TimedArpEvent> ons = rig.Ons();
  ASSERT_EQ(ons.size(), 4u);
  EXPECT_EQ(ons[0].channel, 3);
  EXPECT_EQ(ons[0].velocity, 0.5);
  EXPECT_EQ(ons[1].channel, 15);
  EXPECT_EQ(ons[1].velocity, 1.0);
  EXPECT_EQ(ons[2].channel, 0);
  EXPECT_EQ(ons[2].velocity, 0.0);
  EXPECT_EQ(ons[3].velocity, 0.0);
  for (const TimedArpEvent& off : rig.Offs())
  {
    // Note-offs carry channel 0 and velocity 0 whatever the note-on carried.
    EXPECT_EQ(off.channel, 0);
    EXPECT_EQ(off.velocity, 0.0);
  }
}

TEST(Arpeggiator, VelocityIsKeptInSinglePrecision)
{
  ArpRig rig;
  // With no Configure, the first step sounds within a 64-frame block.
  rig.arp.NoteOn(60, 0.1, 0);
  rig.Block(64);
  ASSERT_EQ(rig.Ons().size(), 1u);
  // 0.1 is stored as a float and widened back, so it is not equal to the double 0.1.
  EXPECT_EQ(rig.Ons()[0].velocity, static_cast<double>(0.1f));
}

TEST(Arpeggiator, NotesOutsideTheKeyRangeAreIgnored)
{
  Arpeggiator arp;
  // Only 0..127 are held. A release outside that range changes nothing.
  arp.NoteOn(128, 1.0, 0);
  arp.NoteOn(-1, 1.0, 0);
  EXPECT_EQ(arp.HeldNoteCount(), 0);
  arp.NoteOn(127, 1.0, 0);
  arp.NoteOn(0, 1.0, 0);
  EXPECT_EQ(arp.HeldNoteCount(), 2);
  arp.NoteOff(200);
  EXPECT_EQ(arp.HeldNoteCount(), 2);
}

TEST(Arpeggiator, PressingAHeldNoteAgainRefreshesItAndMovesItToTheEndOfThePlayedOrder)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModePlayed, 1, 3);
  rig.arp.NoteOn(60, 0.8, 0);
  rig.arp.NoteOn(64, 0.8, 0);
  rig.arp.NoteOn(67, 0.8, 0);
  // Pressing 60 again keeps three held notes and moves 60 to the end of the played order (64 67
  // 60). Its new velocity and channel are used from then on.
  rig.arp.NoteOn(60, 0.25, 2);
  EXPECT_EQ(rig.arp.HeldNoteCount(), 3);
  rig.RunFree(4 * kSixteenthSamples, 512);

  EXPECT_EQ(rig.OnNotes(), (std::vector<int>{64, 67, 60, 64}));
  const std::vector<TimedArpEvent> ons = rig.Ons();
  EXPECT_EQ(ons[2].velocity, 0.25);
  EXPECT_EQ(ons[2].channel, 2);
}

TEST(Arpeggiator, HeldNotesStaySortedByNote)
{
  Arpeggiator arp;
  for (int note : {70, 40, 55, 90, 41})
    arp.NoteOn(note, 1.0, 0);
  const int expected[] = {40, 41, 55, 70, 90};
  ASSERT_EQ(arp.HeldNoteCount(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(arp.HeldNoteAt(i), expected[i]);
}

TEST(Arpeggiator, ASeventeenthNoteIsNotHeldAndItsReleaseChangesNothing)
{
  Arpeggiator arp;
  // Sixteen held notes (40, 42 … 70) fill the list. 41, though it sorts between them, is refused.
  for (int i = 0; i < 16; ++i)
    arp.NoteOn(40 + 2 * i, 1.0, 0);
  arp.NoteOn(41, 1.0, 0);
  EXPECT_EQ(arp.HeldNoteCount(), 16);
  arp.NoteOff(41);
  ASSERT_EQ(arp.HeldNoteCount(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(arp.HeldNoteAt(i), 40 + 2 * i);
}

// One parameter index, its normalised value, a reader for the engine value it sets, and the value
// expected.
struct ParamCase
{
  const char* name;
  unsigned index;
  double value;
  double (*read)(const Arpeggiator&);
  double expected;
};

double ReadMode(const Arpeggiator& a)
{
  return a.GetMode();
}
double ReadOctaves(const Arpeggiator& a)
{
  return a.GetOctaves();
}
double ReadRate(const Arpeggiator& a)
{
  return a.GetRateIndex();
}
double ReadGate(const Arpeggiator& a)
{
  return a.GetGate();
}
double ReadSwing(const Arpeggiator& a)
{
  return a.GetSwing();
}
double ReadHold(const Arpeggiator& a)
{
  return a.GetHold() ? 1.0 : 0.0;
}

class ArpeggiatorParam : public ::testing::TestWithParam<ParamCase>
{
};

TEST_P(ArpeggiatorParam, MapsTheNormalisedValue)
{
  const ParamCase& c = GetParam();
  Arpeggiator arp;
  arp.SetParam(c.index, c.value);
  EXPECT_DOUBLE_EQ(c.read(arp), c.expected);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Values, ArpeggiatorParam,
                         ::testing::Values(ParamCase{"ModeRoundsHalfAwayFromZero", 0, 0.1, ReadMode, 1},
                                           ParamCase{"ModeJustBelowHalfRoundsDown", 0, 0.099, ReadMode, 0},
                                           ParamCase{"ModeAboveOneIsChord", 0, 1.5, ReadMode, 5},
                                           ParamCase{"ModeNaNIsUp", 0, kNaN, ReadMode, 0},
                                           ParamCase{"RangeHalfIsThreeOctaves", 1, 0.5, ReadOctaves, 3},
                                           ParamCase{"RangeOneIsFourOctaves", 1, 1.0, ReadOctaves, 4},
                                           ParamCase{"RangeNegativeIsOneOctave", 1, -2.0, ReadOctaves, 1},
                                           ParamCase{"RateHalfIsAnEighth", 2, 0.5, ReadRate, 6},
                                           ParamCase{"RateOneIsAHalfNote", 2, 1.0, ReadRate, 11},
                                           ParamCase{"GateZeroIsFivePercent", 3, 0.0, ReadGate, 0.05},
                                           ParamCase{"GateOneIsTheWholeStep", 3, 1.0, ReadGate, 1.0},
                                           ParamCase{"SwingOneIsThreeQuarters", 4, 1.0, ReadSwing, 0.75},
                                           ParamCase{"SwingHalfIsFiveEighths", 4, 0.5, ReadSwing, 0.625},
                                           ParamCase{"HoldOnFromHalf", 5, 0.5, ReadHold, 1},
                                           ParamCase{"HoldOffBelowHalf", 5, 0.49, ReadHold, 0},
                                           ParamCase{"IndexSixIsIgnored", 6, 1.0, ReadMode, 0},
                                           ParamCase{"IndexSevenIsIgnored", 7, 1.0, ReadRate, 3},
                                           ParamCase{"IndexEightIsIgnored", 8, 1.0, ReadGate, 0.5}),
                         [](const ::testing::TestParamInfo<ParamCase>& info) { return std::string(info.param.name); });

} // namespace
