/*
 * Checks the arpeggiator's note-set and lifetime rules: how Hold latches and replaces sets of
 * keys, how notes join a running pattern, what Reset and Prepare clear or keep, and that every
 * note-on it writes is later matched by a note-off. Most tests drive an ArpRig, which runs the
 * arpeggiator in blocks and collects timed events. The lifetime tests also feed those events to a
 * LayerNotes model, telling it the current generation before each block. The expected sample
 * positions assume the default step of 6000 samples.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "support/AllocationCounter.h"
#include "ArpTestRig.h"
#include "engine/fx/Arpeggiator.h"
#include "tests/support/CaseName.h"

using odl::dsp::Arpeggiator;
using odl::dsp::ArpNoteEvent;
using odl::test::ArpRig;
using odl::test::GateValue;
using odl::test::LayerNotes;
using odl::test::TimedArpEvent;

namespace
{

// Copies the held set in index order so it can be compared with an expected vector; an arpeggiator
// holding nothing gives an empty vector.
std::vector<int> HeldNotes(const Arpeggiator& arp)
{
  std::vector<int> notes;
  for (int i = 0; i < arp.HeldNoteCount(); ++i)
    notes.push_back(arp.HeldNoteAt(i));
  return notes;
}

TEST(ArpeggiatorHold, AKeyAfterAllKeysWereReleasedBeginsANewSet)
{
  Arpeggiator arp;
  // Parameter 5 at 1.0 turns Hold on, as the Reset test below confirms through GetHold.
  arp.SetParam(5, 1.0);
  arp.NoteOn(60, 1.0, 0);
  arp.NoteOn(64, 1.0, 0);
  arp.NoteOff(60);
  arp.NoteOff(64);
  // With Hold on, releasing every key keeps the set latched.
  EXPECT_EQ(HeldNotes(arp), (std::vector<int>{60, 64}));

  // A key pressed while no key is down replaces the latched set instead of joining it.
  arp.NoteOn(62, 1.0, 0);
  EXPECT_EQ(HeldNotes(arp), (std::vector<int>{62}));
  arp.NoteOff(62);
  EXPECT_EQ(HeldNotes(arp), (std::vector<int>{62}));

  // Turning Hold off while no key is down leaves nothing held.
  arp.SetParam(5, 0.0);
  EXPECT_TRUE(HeldNotes(arp).empty());
}

TEST(ArpeggiatorHold, KeysPressedWhileAnotherIsDownJoinTheSet)
{
  Arpeggiator arp;
  arp.SetParam(5, 1.0);
  arp.NoteOn(60, 1.0, 0);
  arp.NoteOn(64, 1.0, 0);
  arp.NoteOff(60);
  // 64 is still down, so the set is still open and 67 joins it; the released 60 stays because Hold
  // is on.
  arp.NoteOn(67, 1.0, 0);
  EXPECT_EQ(HeldNotes(arp), (std::vector<int>{60, 64, 67}));
}

TEST(ArpeggiatorHold, TurningHoldOffKeepsTheNotesWhoseKeysAreStillDown)
{
  Arpeggiator arp;
  arp.SetParam(5, 1.0);
  for (int note : {60, 64, 67, 71})
    arp.NoteOn(note, 1.0, 0);
  arp.NoteOff(60);
  arp.NoteOff(67);
  // 0.2 already counts as Hold off; only the keys still down, 64 and 71, survive, in their
  // original order.
  arp.SetParam(5, 0.2);
  EXPECT_EQ(HeldNotes(arp), (std::vector<int>{64, 71}));
  // Without Hold a release removes the note at once.
  arp.NoteOff(71);
  EXPECT_EQ(HeldNotes(arp), (std::vector<int>{64}));
}

TEST(ArpeggiatorHold, ANewSetRestartsThePatternAtTheNextBlock)
{
  ArpRig rig;
  rig.arp.SetParam(5, 1.0);
  for (int note : {60, 64, 67})
    rig.arp.NoteOn(note, 1.0, 0);
  rig.RunFree(9000, 1000); // steps at 0 and 6000
  for (int note : {60, 64, 67})
    rig.arp.NoteOff(note);
  // The clock is now 10000; the latched set's next step would have come at 12000.
  rig.RunFree(1000, 1000); // still held: nothing new before 12000
  rig.arp.NoteOn(50, 1.0, 0);
  rig.arp.NoteOn(55, 1.0, 0);
  // The new set plays at the start of the next block, 10000, instead of waiting for the old grid,
  // and its second note comes a full step later at 16000.
  rig.RunFree(7000, 1000);

  const std::vector<TimedArpEvent> ons = rig.Ons();
  ASSERT_EQ(ons.size(), 4u);
  EXPECT_EQ(ons[2].sample, 10000);
  EXPECT_EQ(ons[2].note, 50);
  EXPECT_EQ(ons[3].sample, 16000);
  EXPECT_EQ(ons[3].note, 55);
}

TEST(ArpeggiatorState, ANoteAddedWhileRunningJoinsWithoutRestartingThePattern)
{
  ArpRig rig;
  rig.arp.NoteOn(60, 1.0, 0);
  rig.Block(1000);
  rig.arp.NoteOn(64, 1.0, 0);
  // Runs up to sample 12001, so the step at 12000 is included.
  rig.RunFree(11001, 1000);

  const std::vector<TimedArpEvent> ons = rig.Ons();
  ASSERT_EQ(ons.size(), 3u);
  // A cycle of one step had wrapped to its start, so the new note comes second.
  EXPECT_EQ(ons[1].sample, 6000);
  EXPECT_EQ(ons[1].note, 60);
  EXPECT_EQ(ons[2].sample, 12000);
  EXPECT_EQ(ons[2].note, 64);
}

TEST(ArpeggiatorState, AKeyPressedAndReleasedWithinABlockSoundsNothing)
{
  ArpRig rig;
  rig.arp.NoteOn(60, 1.0, 0);
  // A press and release before any block cancel out: no event is written and the arpeggiator never
  // starts.
  rig.arp.NoteOff(60);
  rig.RunFree(20000, 512);
  EXPECT_TRUE(rig.events.empty());
  EXPECT_FALSE(rig.arp.IsRunning());
}

TEST(ArpeggiatorState, ProcessLeavesTheAudioUnchanged)
{
  Arpeggiator arp;
  arp.NoteOn(60, 1.0, 0);
  double left = 0.25;
  double right = -0.75;
  // The arpeggiator only produces note events, so both audio channels must come back bit for bit.
  arp.Process(left, right);
  EXPECT_EQ(left, 0.25);
  EXPECT_EQ(right, -0.75);
}

TEST(ArpeggiatorState, ResetAndPrepareBumpTheGeneration)
{
  Arpeggiator arp;
  // A new instance starts at generation 0; Reset and Prepare each add one, while parameter and
  // note calls leave it alone.
  EXPECT_EQ(arp.Generation(), 0u);
  arp.Reset();
  EXPECT_EQ(arp.Generation(), 1u);
  arp.Prepare(44100.0);
  EXPECT_EQ(arp.Generation(), 2u);
  arp.SetParam(0, 1.0);
  arp.NoteOn(60, 1.0, 0);
  EXPECT_EQ(arp.Generation(), 2u);
}

TEST(ArpeggiatorState, ResetForgetsEveryNoteWithoutWritingNoteOffs)
{
  ArpRig rig;
  rig.arp.SetParam(5, 1.0);
  rig.Configure(Arpeggiator::kModeChord, 1, 3);
  for (int note : {60, 64, 67})
    rig.arp.NoteOn(note, 1.0, 0);
  rig.Block(1000);
  ASSERT_EQ(rig.arp.SoundingNoteCount(), 3);
  // Reset writes no note-offs; the event list is cleared afterwards so that any stray output would
  // show up.
  rig.arp.Reset();
  EXPECT_EQ(rig.arp.HeldNoteCount(), 0);
  EXPECT_EQ(rig.arp.SoundingNoteCount(), 0);
  EXPECT_FALSE(rig.arp.IsRunning());
  rig.events.clear();
  // 30000 samples span five default steps, so a surviving note or timer would have written
  // something.
  rig.RunFree(30000, 1000);
  EXPECT_TRUE(rig.events.empty());
  // Parameters stay.
  EXPECT_EQ(rig.arp.GetMode(), Arpeggiator::kModeChord);
  EXPECT_TRUE(rig.arp.GetHold());
}

// Plays a fixed phrase with some keys already down from before.
std::vector<TimedArpEvent> PlayPhrase(ArpRig& rig)
{
  rig.events.clear();
  // The start clock is subtracted from every event, so two rigs with different histories give
  // comparable offsets.
  const long long start = rig.clock;
  // The keys differ in channel and velocity, so the comparison also covers what is copied into
  // each event.
  rig.arp.NoteOn(62, 0.6, 1);
  rig.arp.NoteOn(57, 0.9, 0);
  rig.RunFree(7000, 256);
  rig.arp.NoteOn(69, 0.4, 2);
  rig.RunFree(9000, 256);
  rig.arp.NoteOff(57);
  rig.RunFree(20000, 256);
  std::vector<TimedArpEvent> out = rig.events;
  for (TimedArpEvent& e : out)
    e.sample -= start;
  return out;
}

void ConfigureForPhrase(ArpRig& rig)
{
  // Both rigs receive identical settings, so any difference between their phrases comes from state
  // the used rig kept from earlier playing.
  rig.arp.Prepare(44100.0);
  rig.arp.SetTempo(128.0);
  rig.Configure(Arpeggiator::kModeUpDown, 2, 4);
  rig.arp.SetParam(3, GateValue(0.7));
  rig.arp.SetParam(4, 0.3);
}

TEST(ArpeggiatorState, AfterResetItPlaysExactlyAsAFreshInstance)
{
  ArpRig used;
  ConfigureForPhrase(used);
  used.arp.SetParam(3, 1.0); // tied notes in flight when the reset comes
  for (int note : {40, 47, 52})
    used.arp.NoteOn(note, 1.0, 3);
  used.RunFree(15000, 256);
  // The gate goes back to the phrase value before Reset, because Reset keeps parameters and both
  // rigs must be configured alike.
  used.arp.SetParam(3, GateValue(0.7));
  used.arp.Reset();

  ArpRig fresh;
  ConfigureForPhrase(fresh);

  const std::vector<TimedArpEvent> a = PlayPhrase(used);
  const std::vector<TimedArpEvent> b = PlayPhrase(fresh);
  // A non-empty fresh phrase keeps the comparison from passing on two empty lists.
  ASSERT_FALSE(b.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
  {
    EXPECT_EQ(a[i].sample, b[i].sample) << "event " << i;
    EXPECT_EQ(a[i].kind, b[i].kind) << "event " << i;
    EXPECT_EQ(a[i].note, b[i].note) << "event " << i;
    EXPECT_EQ(a[i].channel, b[i].channel) << "event " << i;
    EXPECT_EQ(a[i].velocity, b[i].velocity) << "event " << i;
  }
}

// Runs blocks and feeds their events to the layer model.
void RunWithLayers(ArpRig& rig, LayerNotes& layers, long long samples, int blockSize)
{
  // The last block is shortened so exactly the requested samples run: 7000 samples in 512-frame
  // blocks end with a 344-frame block.
  const long long end = rig.clock + samples;
  while (rig.clock < end)
  {
    // The model sees the generation before each block, so a Reset made between blocks is noticed
    // before any event written after it.
    layers.WatchGeneration(rig.arp);
    const size_t first = rig.events.size();
    rig.Block(static_cast<int>(std::min<long long>(blockSize, end - rig.clock)));
    for (size_t i = first; i < rig.events.size(); ++i)
      layers.Apply(rig.events[i]);
  }
}

TEST(ArpeggiatorState, AResetEndsEveryNoteThroughTheGenerationHandOff)
{
  ArpRig rig;
  LayerNotes layers;
  rig.Configure(Arpeggiator::kModeChord, 2, 3);
  // Gate 1.0 ties the notes, so the chord is still sounding when Reset comes.
  rig.arp.SetParam(3, 1.0);
  for (int note : {48, 55, 60, 64})
    rig.arp.NoteOn(note, 1.0, 0);
  RunWithLayers(rig, layers, 7000, 512);
  ASSERT_EQ(layers.SoundingCount(), 4);

  rig.arp.Reset();
  // Reset writes no note-offs, so the four notes have to end in the model through the generation
  // change within one block.
  RunWithLayers(rig, layers, 512, 512);
  EXPECT_EQ(layers.SoundingCount(), 0);
  RunWithLayers(rig, layers, 30000, 512);
  EXPECT_EQ(layers.SoundingCount(), 0);
  EXPECT_EQ(layers.UnmatchedOffs(), 0);
}

class ArpeggiatorCrowding : public ::testing::TestWithParam<double>
{
};

TEST_P(ArpeggiatorCrowding, NewChordsFasterThanTheGatesSoundInFullAndLeaveNoNoteHanging)
{
  ArpRig rig;
  LayerNotes layers;
  // Two-beat steps with a long gate: each new set of keys restarts the
  // pattern while the previous chords still sound.
  rig.Configure(Arpeggiator::kModeChord, 1, 11);
  rig.arp.SetParam(3, GateValue(0.9));
  for (int set = 0; set < 5; ++set)
  {
    if (set >= 2)
      rig.arp.SetParam(3, GateValue(GetParam()));
    for (int i = 0; i < 16; ++i)
      rig.arp.NoteOn(20 + 20 * set + i, 1.0, 0);
    RunWithLayers(rig, layers, 256, 256);
    for (int i = 0; i < 16; ++i)
    {
      // Each full 16-note chord must sound after one block even while earlier chords still ring;
      // the keys then go up, so the next set starts a new pattern.
      EXPECT_TRUE(layers.IsSounding(20 + 20 * set + i)) << "set " << set << " note " << i;
      rig.arp.NoteOff(20 + 20 * set + i);
    }
    EXPECT_LE(rig.arp.SoundingNoteCount(), Arpeggiator::kMaxSoundingNotes);
  }
  RunWithLayers(rig, layers, 200000, 256);
  EXPECT_EQ(layers.SoundingCount(), 0);
  EXPECT_EQ(layers.UnmatchedOffs(), 0);
  EXPECT_EQ(rig.arp.SoundingNoteCount(), 0);
}

// The gate of the later chords: gated like the first ones, or tied.
INSTANTIATE_TEST_SUITE_P(Gates, ArpeggiatorCrowding, ::testing::Values(0.9, 1.0), odl::test::Prefixed("Gate"));

TEST(ArpeggiatorState, RandomPlayingNeverLeavesANoteHangingAndKeepsEventsInOrder)
{
  // The fixed seed makes the random run repeatable.
  std::mt19937 rng(20261213u);
  std::uniform_int_distribution<int> noteDist(30, 100);
  std::uniform_int_distribution<int> blockDist(1, 256);
  std::uniform_real_distribution<double> unit(0.0, 1.0);

  ArpRig rig;
  LayerNotes layers;
  std::vector<int> down;
  double position = 0.0;
  for (int block = 0; block < 6000; ++block)
  {
    // Per block: 5% key press, 5% release, 2% parameter change, 0.5% tempo change, 0.1% Reset,
    // otherwise nothing.
    const double r = unit(rng);
    if (r < 0.05)
    {
      const int note = noteDist(rng);
      rig.arp.NoteOn(note, unit(rng), static_cast<int>(unit(rng) * 3));
      down.push_back(note);
    }
    else if (r < 0.10 && !down.empty())
    {
      // The modulo keeps the index below the size even if the product rounds up to it.
      const size_t i = static_cast<size_t>(unit(rng) * static_cast<double>(down.size())) % down.size();
      rig.arp.NoteOff(down[i]);
      down.erase(down.begin() + static_cast<long>(i));
    }
    else if (r < 0.12)
      rig.arp.SetParam(static_cast<unsigned>(unit(rng) * 6.0), unit(rng));
    else if (r < 0.125)
      rig.arp.SetTempo(30.0 + 970.0 * unit(rng));
    else if (r < 0.126)
      rig.arp.Reset();

    layers.WatchGeneration(rig.arp);
    // The transport plays for 700 blocks and then stops for 700, switching between host grid and
    // free running.
    const bool playing = (block / 700) % 2 == 0;
    const int frames = blockDist(rng);
    const size_t first = rig.events.size();
    const int n = rig.Block(frames, position, playing);
    // Position is in beats: at 120 BPM, 256 frames add 256 * 2 / 48000 ≈ 0.0107.
    position += frames * rig.arp.GetTempo() / 60.0 / 48000.0;
    ASSERT_LE(n, odl::dsp::kArpEventCapacity);
    for (size_t i = first; i < rig.events.size(); ++i)
    {
      const TimedArpEvent& e = rig.events[i];
      // Every event lies within the block just run, [clock - frames, clock), and events are in
      // non-decreasing sample order.
      ASSERT_GE(e.sample, rig.clock - frames);
      ASSERT_LT(e.sample, rig.clock);
      if (i > first)
      {
        ASSERT_GE(e.sample, rig.events[i - 1].sample);
      }
      layers.Apply(e);
    }
    ASSERT_LE(rig.arp.SoundingNoteCount(), Arpeggiator::kMaxSoundingNotes);
  }

  // Hold goes off, then the remembered keys and every MIDI note are released, so nothing stays
  // held whatever the random parameter changes did.
  rig.arp.SetParam(5, 0.0);
  for (int note : down)
    rig.arp.NoteOff(note);
  for (int note = 0; note < 128; ++note)
    rig.arp.NoteOff(note);
  rig.arp.SetTempo(120.0);
  RunWithLayers(rig, layers, 400000, 256);
  EXPECT_EQ(rig.arp.HeldNoteCount(), 0);
  EXPECT_EQ(rig.arp.SoundingNoteCount(), 0);
  EXPECT_EQ(layers.SoundingCount(), 0);
  EXPECT_EQ(layers.UnmatchedOffs(), 0);
}

TEST(ArpeggiatorState, NothingAllocatesOnTheAudioPath)
{
  Arpeggiator arp;
  // Prepare and the buffer come before the counter, so only the calls that follow are counted.
  arp.Prepare(48000.0);
  std::array<ArpNoteEvent, odl::dsp::kArpEventCapacity> buffer{};
  odl::test::AllocationCounter counter;
  arp.SetParam(0, 1.0);
  arp.SetParam(1, 1.0);
  arp.SetParam(2, 0.0);
  arp.SetTempo(300.0);
  for (int i = 0; i < 16; ++i)
    arp.NoteOn(40 + i, 1.0, 0);
  for (int block = 0; block < 200; ++block)
    arp.ProcessBlock(512, buffer.data(), static_cast<int>(buffer.size()), block * 0.05, block % 2 == 0);
  for (int i = 0; i < 16; ++i)
    arp.NoteOff(40 + i);
  arp.Reset();
  // Note handling, 200 blocks of processing and Reset must all run without a single heap
  // allocation.
  EXPECT_EQ(counter.Count(), 0);
}

} // namespace
