/*
 * Checks where the arpeggiator places steps and note-offs, down to the sample. A table of tempo,
 * division and sample-rate cases gives each step length as an exact fraction num / den.
 * ExactStepStart turns that fraction into the integer sample of step k, and both free-running and
 * host-synced runs are measured against it. Further tests cover a start off the grid, swing, gate
 * lengths, tied notes and transport changes. Others check that block size makes no difference,
 * that a full event buffer does no harm, that degenerate ProcessBlock arguments do nothing, and
 * the fallbacks for bad tempo and sample-rate values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "ArpTestRig.h"
#include "engine/fx/Arpeggiator.h"
#include "tests/support/CaseName.h"

using odl::dsp::Arpeggiator;
using odl::dsp::ArpNoteEvent;
using odl::test::ArpRig;
using odl::test::GateValue;
using odl::test::SwingValue;
using odl::test::TimedArpEvent;

namespace
{

// Step k starts at floor(k * num / den) samples: num / den is the exact step
// length sampleRate * 60 / tempo * beats, reduced by hand.
long long ExactStepStart(long long k, long long num, long long den)
{
  // Flooring each start from k avoids accumulated rounding: with 72000 / 7, step 1 starts at 10285
  // and step 7 at exactly 72000.
  return k * num / den;
}

struct StepLengthCase
{
  const char* name;
  double tempoBpm;
  int rateIndex;
  double sampleRate;
  int blockSize;
  // For example, triplet sixteenths at 133 BPM and 44.1 kHz: 44100 * 60 / 133 / 6 = 441000 / 133 ≈
  // 3315.8 samples.
  long long num;
  long long den;
};

// Block sizes range from 37 to 4096 frames, so the steps land at varied offsets inside blocks.
const StepLengthCase kStepLengthCases[] = {
    {"Sixteenths120At48k", 120.0, 3, 48000.0, 512, 6000, 1},
    {"Quarters90At44k", 90.0, 9, 44100.0, 441, 29400, 1},
    {"Eighths140At48k", 140.0, 6, 48000.0, 100, 72000, 7},
    {"SixteenthTriplets133At44k", 133.0, 2, 44100.0, 64, 441000, 133},
    {"SixtyFourths174At96k", 174.0, 0, 96000.0, 37, 60000, 29},
    {"DottedSixteenths100At48k", 100.0, 5, 48000.0, 1024, 10800, 1},
    {"HalfNotes60At48k", 60.0, 11, 48000.0, 4096, 96000, 1},
    {"ThirtySeconds128At44k", 128.0, 1, 44100.0, 333, 165375, 64},
};

// Makes gtest print a case by its name rather than by its bytes.
void PrintTo(const StepLengthCase& c, std::ostream* os)
{
  *os << c.name;
}

std::string CaseName(const ::testing::TestParamInfo<StepLengthCase>& info)
{
  return info.param.name;
}

class ArpeggiatorFreeRunning : public ::testing::TestWithParam<StepLengthCase>
{
};

TEST_P(ArpeggiatorFreeRunning, StepsLastTheDivisionAtTheHostTempo)
{
  const StepLengthCase& c = GetParam();
  ArpRig rig;
  rig.arp.Prepare(c.sampleRate);
  rig.arp.SetTempo(c.tempoBpm);
  rig.Configure(Arpeggiator::kModeUp, 1, c.rateIndex);
  rig.arp.NoteOn(60, 1.0, 0);
  rig.arp.NoteOn(64, 1.0, 0);
  rig.arp.NoteOn(67, 1.0, 0);
  const long long steps = 30;
  // Runs up to one sample before step 30, so exactly steps 0 to 29 fall inside the run.
  rig.RunFree(ExactStepStart(steps, c.num, c.den) - 1, c.blockSize);

  const std::vector<long long> times = rig.StepTimes();
  ASSERT_EQ(times.size(), static_cast<size_t>(steps));
  for (long long k = 0; k < steps; ++k)
    EXPECT_EQ(times[static_cast<size_t>(k)], ExactStepStart(k, c.num, c.den)) << "step " << k;
}

INSTANTIATE_TEST_SUITE_P(Divisions, ArpeggiatorFreeRunning, ::testing::ValuesIn(kStepLengthCases), CaseName);

class ArpeggiatorHostGrid : public ::testing::TestWithParam<StepLengthCase>
{
};

TEST_P(ArpeggiatorHostGrid, ThousandBlocksGiveEveryGridStepOnceInOrderWithFullGates)
{
  const StepLengthCase& c = GetParam();
  ArpRig rig;
  rig.arp.Prepare(c.sampleRate);
  rig.arp.SetTempo(c.tempoBpm);
  rig.Configure(Arpeggiator::kModeUp, 1, c.rateIndex);
  const std::vector<int> held = {60, 62, 64, 65, 67};
  for (int note : held)
    rig.arp.NoteOn(note, 1.0, 0);
  const long long total = 1000LL * c.blockSize;
  // The host position starts at beat 0 and follows the case's tempo and sample rate for 1000
  // blocks.
  rig.RunHost(total, c.blockSize, c.tempoBpm, c.sampleRate, 0.0, 0);

  const std::vector<TimedArpEvent> ons = rig.Ons();
  const std::vector<TimedArpEvent> offs = rig.Offs();
  long long expectedSteps = 0;
  // Counts the grid steps that start before the run ends.
  while (ExactStepStart(expectedSteps, c.num, c.den) < total)
    ++expectedSteps;
  ASSERT_GT(expectedSteps, 5);
  ASSERT_EQ(ons.size(), static_cast<size_t>(expectedSteps));
  for (size_t k = 0; k < ons.size(); ++k)
  {
    const long long kk = static_cast<long long>(k);
    EXPECT_EQ(ons[k].sample, ExactStepStart(kk, c.num, c.den)) << "step " << k;
    // Up mode cycles through the five keys in order.
    EXPECT_EQ(ons[k].note, held[k % held.size()]) << "step " << k;
    // Gate 0.5: each note ends half way to the next step.
    if (k < offs.size())
    {
      EXPECT_EQ(offs[k].note, ons[k].note) << "step " << k;
      // The note-off of step k falls at floor((2k + 1) * num / (2 * den)); with 6000 / 1, step 0
      // ends at 3000 and step 1 at 9000.
      EXPECT_EQ(offs[k].sample, ExactStepStart(2 * kk + 1, c.num, 2 * c.den)) << "step " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Divisions, ArpeggiatorHostGrid, ::testing::ValuesIn(kStepLengthCases), CaseName);

class ArpeggiatorHostRounding : public ::testing::TestWithParam<double>
{
};

TEST_P(ArpeggiatorHostRounding, APositionARoundingErrorOffTheGridStillGivesWholeSteps)
{
  // The parameter is the host's starting position in beats, just off beat 0; a tiny error either
  // way must neither add a short step nor drop one.
  const double error = GetParam();
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeUp, 1, 3);
  for (int note : {60, 64, 67})
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunHost(1000LL * 256, 256, 120.0, 48000.0, error, 0);

  const std::vector<TimedArpEvent> ons = rig.Ons();
  const std::vector<TimedArpEvent> offs = rig.Offs();
  ASSERT_EQ(ons.size(), 43u); // 256000 samples of 6000-sample steps
  const int held[] = {60, 64, 67};
  for (size_t k = 0; k < ons.size(); ++k)
  {
    // Steps stay on multiples of 6000 and each gate stays 3000 samples long.
    EXPECT_EQ(ons[k].sample, static_cast<long long>(k) * 6000) << "step " << k;
    EXPECT_EQ(ons[k].note, held[k % 3]) << "step " << k;
    if (k < offs.size())
    {
      EXPECT_EQ(offs[k].sample - ons[k].sample, 3000) << "step " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Errors, ArpeggiatorHostRounding, ::testing::Values(-1e-9, -1e-7, 1e-9, 1e-12),
                         odl::test::Prefixed("Error"));

TEST(ArpeggiatorTiming, TheFirstStepOffTheGridIsShortenedToTheNextGridPoint)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeUp, 1, 3);
  rig.arp.NoteOn(60, 1.0, 0);
  // 0.1 beats past a grid point; 1/16 steps are 0.25 beats (6000 samples).
  rig.RunHost(20000, 500, 120.0, 48000.0, 0.1, 0);

  // The first step sounds at once; the second waits for beat 0.25, which is 0.15 beats or 3600
  // samples later, and the rest follow every 6000.
  EXPECT_EQ(rig.StepTimes(), (std::vector<long long>{0, 3600, 9600, 15600}));
}

TEST(ArpeggiatorTiming, TheFirstStepFallsOnTheFirstSampleOfTheBlockAfterTheKey)
{
  ArpRig rig;
  rig.Block(256);
  rig.Block(256);
  // The key arrives after two 256-frame blocks, so its note-on is at 512, the first sample of the
  // third block.
  rig.arp.NoteOn(60, 1.0, 0);
  rig.Block(256);

  ASSERT_EQ(rig.Ons().size(), 1u);
  EXPECT_EQ(rig.Ons()[0].sample, 512);
}

TEST(ArpeggiatorTiming, SwingAlternatesLongAndShortStepsWhenFreeRunning)
{
  ArpRig rig;
  rig.arp.SetParam(4, SwingValue(0.75));
  rig.arp.NoteOn(60, 1.0, 0);
  rig.RunFree(36001, 1000);
  // 1.5 and 0.5 of a 6000-sample step.
  EXPECT_EQ(rig.StepTimes(), (std::vector<long long>{0, 9000, 12000, 21000, 24000, 33000, 36000}));
}

TEST(ArpeggiatorTiming, SwingMovesEverySecondStepOnTheHostGrid)
{
  ArpRig rig;
  // Swing moves only the second step of each pair; the first steps stay at 0, 12000, 24000 and
  // 36000.
  rig.arp.SetParam(4, SwingValue(0.625));
  rig.arp.NoteOn(60, 1.0, 0);
  rig.RunHost(36001, 128, 120.0, 48000.0, 0.0, 0);
  // Pairs of 12000 samples (2T), the second step 1.25 T into each pair.
  EXPECT_EQ(rig.StepTimes(), (std::vector<long long>{0, 7500, 12000, 19500, 24000, 31500, 36000}));
}

struct GateCase
{
  double gate;
  long long expectedLength;
};

class ArpeggiatorGate : public ::testing::TestWithParam<GateCase>
{
};

TEST_P(ArpeggiatorGate, NotesLastTheGateFractionOfTheStep)
{
  ArpRig rig;
  // Each expected length is the gate times 6000 samples: 0.05 gives 300, 0.99 gives 5940.
  rig.arp.SetParam(3, GateValue(GetParam().gate));
  rig.arp.NoteOn(60, 1.0, 0);
  rig.arp.NoteOn(67, 1.0, 0);
  rig.RunFree(24000, 700);

  const std::vector<TimedArpEvent> ons = rig.Ons();
  const std::vector<TimedArpEvent> offs = rig.Offs();
  ASSERT_EQ(ons.size(), 4u);
  ASSERT_GE(offs.size(), 3u);
  // Each note-off is paired with the note-on of the same step.
  for (size_t k = 0; k < offs.size(); ++k)
  {
    EXPECT_EQ(offs[k].note, ons[k].note);
    EXPECT_EQ(offs[k].sample - ons[k].sample, GetParam().expectedLength) << "step " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Fractions, ArpeggiatorGate,
                         ::testing::Values(GateCase{0.05, 300}, GateCase{0.5, 3000}, GateCase{0.9, 5400},
                                           GateCase{0.99, 5940}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Gate", c.gate);
                         });

// Events at one sample position, in buffer order.
std::vector<TimedArpEvent> EventsAt(const ArpRig& rig, long long sample)
{
  std::vector<TimedArpEvent> out;
  for (const TimedArpEvent& e : rig.events)
    if (e.sample == sample)
      out.push_back(e);
  return out;
}

TEST(ArpeggiatorTiming, ATiedNoteThatRepeatsIsEndedJustBeforeItIsStruckAgain)
{
  ArpRig rig;
  rig.arp.SetParam(3, 1.0);
  rig.arp.NoteOn(60, 1.0, 0);
  rig.RunFree(12001, 1000);

  // With one key and gate 1.0, the old note's off and the new note's on share sample 6000, with
  // the off written first.
  const std::vector<TimedArpEvent> at = EventsAt(rig, 6000);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].kind, ArpNoteEvent::kNoteOff);
  EXPECT_EQ(at[0].note, 60);
  EXPECT_EQ(at[1].kind, ArpNoteEvent::kNoteOn);
  EXPECT_EQ(at[1].note, 60);
  // Nothing ends between the steps.
  EXPECT_EQ(rig.Offs().size(), 2u);
}

TEST(ArpeggiatorTiming, ATiedNoteThatDoesNotRepeatOverlapsTheNextNote)
{
  ArpRig rig;
  // The test expects this gate to act as a tie: note 60 ends at the next step, and its off is
  // written after 64's on, so the two overlap.
  rig.arp.SetParam(3, GateValue(0.999));
  rig.arp.NoteOn(60, 1.0, 0);
  rig.arp.NoteOn(64, 1.0, 0);
  rig.RunFree(6001, 1000);

  const std::vector<TimedArpEvent> at = EventsAt(rig, 6000);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].kind, ArpNoteEvent::kNoteOn);
  EXPECT_EQ(at[0].note, 64);
  EXPECT_EQ(at[1].kind, ArpNoteEvent::kNoteOff);
  EXPECT_EQ(at[1].note, 60);
}

TEST(ArpeggiatorTiming, ReleasingAllKeysEndsATiedNoteAtTheNextStepAndStops)
{
  ArpRig rig;
  rig.arp.SetParam(3, 1.0);
  rig.arp.NoteOn(60, 1.0, 0);
  rig.Block(1000);
  // The key goes up after one block, while the tied note from step 0 is still on.
  rig.arp.NoteOff(60);
  rig.RunFree(20000, 1000);

  ASSERT_EQ(rig.events.size(), 2u);
  EXPECT_EQ(rig.events[1].kind, ArpNoteEvent::kNoteOff);
  EXPECT_EQ(rig.events[1].sample, 6000);
  EXPECT_FALSE(rig.arp.IsRunning());
  EXPECT_EQ(rig.arp.SoundingNoteCount(), 0);
}

TEST(ArpeggiatorTiming, AnUntiedNoteStillEndsAtItsGateAfterTheKeysAreReleased)
{
  ArpRig rig;
  rig.arp.NoteOn(60, 1.0, 0);
  rig.Block(1000);
  rig.arp.NoteOff(60);
  rig.RunFree(20000, 1000);

  ASSERT_EQ(rig.events.size(), 2u);
  EXPECT_EQ(rig.events[1].kind, ArpNoteEvent::kNoteOff);
  // The default gate of half a 6000-sample step ends the note at 3000.
  EXPECT_EQ(rig.events[1].sample, 3000);
  EXPECT_FALSE(rig.arp.IsRunning());
}

TEST(ArpeggiatorTiming, TransportStopRunsFreeAndTransportStartReturnsToTheGrid)
{
  ArpRig rig;
  for (int note : {60, 64, 67})
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunHost(30000, 500, 120.0, 48000.0, 0.0, 0);
  // After 30000 host samples, the free run keeps the same 6000 spacing through 48000.
  rig.RunFree(20000, 500);
  // The host locates to beat 7.1 and plays on from there.
  rig.RunHost(26000, 500, 120.0, 48000.0, 7.1, 50000);

  // The step due at 54000 (4000 samples after the restart, beat 7.2667)
  // places the next one on beat 7.5, 5600 samples later.
  const std::vector<long long> expected = {0,     6000,  12000, 18000, 24000, 30000, 36000,
                                           42000, 48000, 54000, 59600, 65600, 71600};
  EXPECT_EQ(rig.StepTimes(), expected);
  std::vector<int> notes = rig.OnNotes();
  for (size_t k = 0; k < notes.size(); ++k)
    EXPECT_EQ(notes[k], (k % 3 == 0 ? 60 : (k % 3 == 1 ? 64 : 67))) << "step " << k;
}

TEST(ArpeggiatorTiming, FreeRunningEventsDoNotDependOnTheBlockSize)
{
  auto run = [](int blockSize)
  {
    ArpRig rig;
    rig.arp.SetTempo(133.0);
    rig.Configure(Arpeggiator::kModeUpDown, 2, 4);
    rig.arp.SetParam(3, GateValue(0.3));
    rig.arp.SetParam(4, SwingValue(0.6));
    for (int note : {52, 59, 64})
      rig.arp.NoteOn(note, 0.7, 1);
    rig.RunFree(200000, blockSize);
    return rig.events;
  };
  // Single-sample blocks give the reference run.
  const std::vector<TimedArpEvent> reference = run(1);
  ASSERT_GT(reference.size(), 40u);
  for (int blockSize : {7, 64, 333, 4096})
  {
    const std::vector<TimedArpEvent> other = run(blockSize);
    ASSERT_EQ(other.size(), reference.size()) << "block size " << blockSize;
    for (size_t i = 0; i < reference.size(); ++i)
    {
      EXPECT_EQ(other[i].sample, reference[i].sample) << "block size " << blockSize << " event " << i;
      EXPECT_EQ(other[i].kind, reference[i].kind) << "block size " << blockSize << " event " << i;
      EXPECT_EQ(other[i].note, reference[i].note) << "block size " << blockSize << " event " << i;
    }
  }
}

TEST(ArpeggiatorTiming, AFullEventBufferDoesNotShiftLaterSteps)
{
  auto configure = [](ArpRig& rig)
  {
    rig.Configure(Arpeggiator::kModeChord, 1, 3);
    for (int i = 0; i < 16; ++i)
      rig.arp.NoteOn(40 + 3 * i, 1.0, 0);
  };
  ArpRig full;
  ArpRig reference;
  configure(full);
  configure(reference);
  // The first block ends the chord at 3000 without room for its note-offs.
  EXPECT_EQ(full.Block(4096, 0.0, false, 1), 1);
  reference.Block(4096);
  // Only the later blocks are compared: the dropped events must not delay the steps that follow.
  full.events.clear();
  reference.events.clear();
  full.RunFree(40000, 4096);
  reference.RunFree(40000, 4096);

  ASSERT_FALSE(reference.events.empty());
  ASSERT_EQ(full.events.size(), reference.events.size());
  for (size_t i = 0; i < reference.events.size(); ++i)
  {
    EXPECT_EQ(full.events[i].sample, reference.events[i].sample) << "event " << i;
    EXPECT_EQ(full.events[i].note, reference.events[i].note) << "event " << i;
  }
}

TEST(ArpeggiatorTiming, ACapacityOfOneWritesOneEventButTracksTheWholeChord)
{
  ArpRig rig;
  rig.Configure(Arpeggiator::kModeChord, 1, 3);
  for (int note : {60, 64, 67})
    rig.arp.NoteOn(note, 1.0, 0);
  // Only one event fits, yet all three notes count as sounding, so their note-offs can still be
  // written later.
  EXPECT_EQ(rig.Block(256, 0.0, false, 1), 1);
  EXPECT_EQ(rig.arp.SoundingNoteCount(), 3);
}

TEST(ArpeggiatorTiming, ABlockWithoutBufferFramesOrCapacityChangesNothing)
{
  Arpeggiator arp;
  arp.NoteOn(60, 1.0, 0);
  ArpNoteEvent buffer[4];
  // Zero frames, a null buffer or zero capacity each return 0 and leave the key waiting, so the
  // first real block still plays it at offset 0.
  EXPECT_EQ(arp.ProcessBlock(0, buffer, 4, 0.0, false), 0);
  EXPECT_EQ(arp.ProcessBlock(64, nullptr, 4, 0.0, false), 0);
  EXPECT_EQ(arp.ProcessBlock(64, buffer, 0, 0.0, false), 0);
  EXPECT_FALSE(arp.IsRunning());
  EXPECT_EQ(arp.ProcessBlock(64, buffer, 4, 0.0, false), 1);
  EXPECT_EQ(buffer[0].offset, 0);
}

struct TempoCase
{
  const char* name;
  double bpm;
  long long stepSamples;
};

class ArpeggiatorTempo : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P(ArpeggiatorTempo, SetsTheStepLengthOrIsIgnored)
{
  ArpRig rig;
  // At 60 BPM a sixteenth is 48000 * 60 / 60 / 4 = 12000 samples; zero, negative, NaN or infinite
  // tempos keep the default of 6000.
  rig.arp.SetTempo(GetParam().bpm);
  rig.arp.NoteOn(60, 1.0, 0);
  // 2 * step + 1 samples contain exactly three steps.
  rig.RunFree(2 * GetParam().stepSamples + 1, 512);
  EXPECT_EQ(rig.StepTimes(), (std::vector<long long>{0, GetParam().stepSamples, 2 * GetParam().stepSamples}));
}

INSTANTIATE_TEST_SUITE_P(
    Values, ArpeggiatorTempo,
    ::testing::Values(TempoCase{"Sixty", 60.0, 12000}, TempoCase{"OneEighty", 180.0, 4000},
                      TempoCase{"ZeroIsIgnored", 0.0, 6000}, TempoCase{"NegativeIsIgnored", -90.0, 6000},
                      TempoCase{"NaNIsIgnored", std::numeric_limits<double>::quiet_NaN(), 6000},
                      TempoCase{"InfinityIsIgnored", std::numeric_limits<double>::infinity(), 6000}),
    [](const ::testing::TestParamInfo<TempoCase>& info) { return std::string(info.param.name); });

struct RateCase
{
  const char* name;
  double sampleRate;
  long long stepSamples;
};

class ArpeggiatorPrepare : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(ArpeggiatorPrepare, UsesTheSampleRateOr48kWhenItIsNotPositive)
{
  ArpRig rig;
  // 22050 Hz gives 2756.25 samples per step, so step 2 floors from 5512.5 to 5512; a non-positive
  // or NaN rate falls back to 48000.
  rig.arp.Prepare(GetParam().sampleRate);
  rig.arp.NoteOn(60, 1.0, 0);
  rig.RunFree(2 * GetParam().stepSamples + 1, 512);
  EXPECT_EQ(rig.StepTimes(), (std::vector<long long>{0, GetParam().stepSamples, 2 * GetParam().stepSamples}));
}

INSTANTIATE_TEST_SUITE_P(Rates, ArpeggiatorPrepare,
                         ::testing::Values(RateCase{"At96k", 96000.0, 12000}, RateCase{"At22k", 22050.0, 2756},
                                           RateCase{"ZeroMeans48k", 0.0, 6000},
                                           RateCase{"NegativeMeans48k", -44100.0, 6000},
                                           RateCase{"NaNMeans48k", std::numeric_limits<double>::quiet_NaN(), 6000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

} // namespace
