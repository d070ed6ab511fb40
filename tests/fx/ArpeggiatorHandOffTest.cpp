/*
 * Checks that whenever the chain's active arpeggiator goes away, changes or is reset, every note
 * it started is ended and no stray note-off follows. ArpHost plays the plug-in's part block by
 * block: it asks FxChain for the active arpeggiator, flushes its LayerNotes model when that
 * pointer or the arpeggiator's generation differs from the last block, resets a newly found one,
 * and feeds the events it writes into LayerNotes. Tests press keys through the host, run blocks,
 * apply an action to the chain and read the sounding count, unmatched note-offs and event total.
 * Keys go to whichever arpeggiator is active when NoteOn is called.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ArpTestRig.h"
#include "engine/fx/Arpeggiator.h"
#include "engine/fx/FxChain.h"

using odl::dsp::Arpeggiator;
using odl::dsp::ArpNoteEvent;
using odl::dsp::EffectType;
using odl::dsp::FxChain;
using odl::test::LayerNotes;
using odl::test::TimedArpEvent;

namespace
{

// The plug-in object's side of the hand-off, block by block: find the active
// arpeggiator, end the notes it had started when it changes or is reset,
// reset a newly active one, then let it write the block's events.
class ArpHost
{
public:
  explicit ArpHost(FxChain& chain)
      : mChain(chain)
  {
  }

  // Keys reach only the arpeggiator that is active now; with none active they are dropped.
  void NoteOn(int note)
  {
    if (Arpeggiator* a = mChain.FindArpeggiator())
      a->NoteOn(note, 0.8, 0);
  }

  void NoteOff(int note)
  {
    if (Arpeggiator* a = mChain.FindArpeggiator())
      a->NoteOff(note);
  }

  void Run(int blocks, int frames)
  {
    for (int b = 0; b < blocks; ++b)
      Block(frames);
  }

  int SoundingCount() const { return mLayers.SoundingCount(); }
  int UnmatchedOffs() const { return mLayers.UnmatchedOffs(); }
  long long EventCount() const { return mEventCount; }

private:
  void Block(int frames)
  {
    Arpeggiator* a = mChain.FindArpeggiator();
    // A pointer change covers both a switch to another slot's arpeggiator and a switch to none.
    // Flush ends what the previous one started. The generation is read after Reset, so that reset
    // does not cause a second flush on the next block.
    if (a != mLastArp)
    {
      mLayers.Flush();
      if (a != nullptr)
        a->Reset();
      mLastArp = a;
      mLastGeneration = a != nullptr ? a->Generation() : 0;
    }
    else if (a != nullptr && a->Generation() != mLastGeneration)
    {
      mLayers.Flush();
      mLastGeneration = a->Generation();
    }
    if (a == nullptr)
      return;
    // Position 0 and transport stopped: the arpeggiator runs free. The capacity matches mEvents,
    // so it cannot write past the array.
    const int n = a->ProcessBlock(frames, mEvents.data(), odl::dsp::kArpEventCapacity, 0.0, false);
    for (int i = 0; i < n; ++i)
    {
      const ArpNoteEvent& e = mEvents[static_cast<size_t>(i)];
      // The sample position is left at 0 because only note bookkeeping is checked here, not
      // timing.
      mLayers.Apply(TimedArpEvent{0, e.kind, e.note, e.channel, e.velocity});
    }
    mEventCount += n;
  }

  FxChain& mChain;
  Arpeggiator* mLastArp = nullptr;
  std::uint32_t mLastGeneration = 0;
  LayerNotes mLayers;
  std::array<ArpNoteEvent, odl::dsp::kArpEventCapacity> mEvents{};
  long long mEventCount = 0;
};

// One action per instance that should make the host end the notes of slot 0's arpeggiator.
struct HandOffCase
{
  const char* name;
  std::function<void(FxChain&)> action;
};

class ArpeggiatorHandOff : public ::testing::TestWithParam<HandOffCase>
{
};

TEST_P(ArpeggiatorHandOff, EveryNoteTheArpeggiatorStartedEnds)
{
  auto chain = std::make_unique<FxChain>();
  chain->Prepare(48000.0);
  chain->Reset();
  chain->SetType(0, EffectType::Arpeggiator);
  chain->GetSlot(0)->ResetActive();
  // A long, tied chord with Hold on: nothing would end it by itself.
  chain->SetSlotParams(0, {1.0, 1.0, 1.0, 1.0, 0.0, 1.0, 0.0, 0.0});
  // A second arpeggiator, so actions that take slot 0 out can hand over to another object instead
  // of leaving the chain without one.
  chain->SetType(2, EffectType::Arpeggiator);

  ArpHost host(*chain);
  // The first block makes the host find and reset slot 0's arpeggiator before any key is pressed,
  // so that reset cannot drop the keys.
  host.Run(1, 256);
  for (int note : {48, 52, 55, 59})
    host.NoteOn(note);
  host.Run(4, 256);
  // All four keys sound as one chord step.
  ASSERT_EQ(host.SoundingCount(), 4);

  GetParam().action(*chain);
  host.Run(1, 256);
  // One block after the action is all the host gets to end the notes.
  EXPECT_EQ(host.SoundingCount(), 0);
  const long long eventsAfterAction = host.EventCount();
  // 2000 blocks of 256 frames are 512000 samples. No event may appear in that time, because no key
  // was pressed on whatever arpeggiator is active now.
  host.Run(2000, 256);
  EXPECT_EQ(host.SoundingCount(), 0);
  EXPECT_EQ(host.EventCount(), eventsAfterAction);
  // Every note-off met a sounding note, so the flush and the arpeggiator's own offs did not both
  // end the same note.
  EXPECT_EQ(host.UnmatchedOffs(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ArpeggiatorHandOff,
    ::testing::Values(HandOffCase{"Bypass", [](FxChain& c) { c.SetBypass(0, true); }},
                      HandOffCase{"ChangedToDelay",
                                  [](FxChain& c)
                                  {
                                    c.SetType(0, EffectType::Delay);
                                    c.GetSlot(0)->ResetActive();
                                  }},
                      HandOffCase{"SlotTurnedOff", [](FxChain& c) { c.SetType(0, EffectType::Off); }},
                      HandOffCase{"AllNotesOffController", [](FxChain& c) { c.FindArpeggiator()->Reset(); }},
                      HandOffCase{"PatchLoad", [](FxChain& c) { c.ResetActive(); }},
                      HandOffCase{"SampleRateSetup",
                                  [](FxChain& c)
                                  {
                                    c.Prepare(96000.0);
                                    c.Reset();
                                  }},
                      HandOffCase{"TypeChangeToArpeggiatorAgain",
                                  [](FxChain& c)
                                  {
                                    c.SetType(0, EffectType::Arpeggiator);
                                    c.GetSlot(0)->ResetActive();
                                  }}),
    [](const ::testing::TestParamInfo<HandOffCase>& info) { return std::string(info.param.name); });

// Slots 1 and 3 both hold an arpeggiator. Bypassing slot 1 makes slot 3's the active one.
TEST(ArpeggiatorHandOff, ANewlyActiveArpeggiatorStartsSilentAndPlaysItsOwnKeys)
{
  auto chain = std::make_unique<FxChain>();
  chain->Prepare(48000.0);
  chain->Reset();
  chain->SetType(1, EffectType::Arpeggiator);
  chain->SetType(3, EffectType::Arpeggiator);

  ArpHost host(*chain);
  host.Run(1, 256); // the plug-in takes the arpeggiator on (and resets it)
  host.NoteOn(60);
  host.Run(4, 256);
  ASSERT_EQ(host.SoundingCount(), 1);

  chain->SetBypass(1, true);
  ASSERT_EQ(chain->FindArpeggiator(), &chain->GetSlot(3)->GetArpeggiator());
  // 40 blocks of 256 frames (10240 samples) with slot 3 active. The note slot 1 started must be
  // ended by the host.
  host.Run(40, 256);
  EXPECT_EQ(host.SoundingCount(), 0);

  // The newly active arpeggiator plays only keys pressed after it took over.
  host.NoteOn(67);
  host.Run(4, 256);
  EXPECT_EQ(host.SoundingCount(), 1);
}

} // namespace
