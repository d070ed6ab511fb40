// The MIDI controller map: control changes on the audio thread move the
// parameters mapped to them through the take-over mode; learn mode turns the
// next controller into an assignment at the idle tick.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/MsgTag.h"
#include "support/MidiTestSupport.h"
#include "core/ParamIndex.h"
#include "support/AllocationCounter.h"
#include "support/PreparedPlugin.h"
#include "tests/support/CaseName.h"

using odl::ParamChange;
using odl::test::MidiOndrel;
using odl::test::ScopedUserFolders;

namespace
{
// Effect slot 0's first value: a plain 0..1 parameter.
constexpr int kP = odl::kFxSlotBase + 1;
constexpr int kQ = odl::kFxSlotBase + 2;

class MidiControllerMapTest : public ::testing::Test
{
protected:
  double Norm(int idx) const { return plug->GetParam(idx)->GetNormalized(); }
  void SetNorm(int idx, double v) { plug->SetParameterValue(idx, v); }
  // The values sent to the page in this tick for `idx`.
  std::vector<double> PageValuesOf(int idx) const
  {
    std::vector<double> out;
    for (const auto& [i, v] : plug->pageValues)
      if (i == idx)
        out.push_back(v);
    return out;
  }

  ScopedUserFolders folders;
  std::unique_ptr<MidiOndrel> plug = MidiOndrel::Make();
};
} // namespace

TEST_F(MidiControllerMapTest, JumpSetsTheParameterAndTheNextTickTellsThePageOnce)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 20);
  ASSERT_EQ(plug->CcOfParam(kP), 20);
  plug->hostEdits.clear();
  for (int v : {10, 30, 64})
    plug->Cc(20, v);
  EXPECT_NEAR(Norm(kP), 64 / 127.0, 1e-12);
  EXPECT_TRUE(plug->hostEdits.empty()); // the host hears of it at the next tick
  plug->OnIdle();
  const auto sent = PageValuesOf(kP);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NEAR(sent[0], 0.50394, 5e-6);
}

// A controller's move reaches the host at the next tick as an edit of the
// host's own kind (begin, perform, end), which it records as automation and
// keeps in the project; never from the audio thread. The edit stays open
// while the controller moves and ends once it has rested a while. Nothing of
// it is an editor-side change: no parameter record, so no MKS-80 message.
TEST_F(MidiControllerMapTest, AMoveReachesTheHostAtTheNextTickAsAnEditThatEndsOnceTheControllerRests)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 20);
  plug->hostEdits.clear();
  plug->hostCalls.clear();
  plug->messages.clear();
  for (int v : {10, 30, 64})
    plug->Cc(20, v);
  EXPECT_TRUE(plug->hostCalls.empty());
  plug->OnTimer();
  const std::string p = std::to_string(kP);
  EXPECT_EQ(plug->hostCalls, (std::vector<std::string>{"begin " + p, "perform " + p}));
  ASSERT_EQ(plug->hostEdits.size(), 1u);
  EXPECT_EQ(plug->hostEdits[0].second, Norm(kP));
  EXPECT_NEAR(plug->hostEdits[0].second, 64 / 127.0, 1e-12);

  plug->OnTimer(); // a tick without a move is no rest yet
  plug->Cc(20, 70);
  plug->OnTimer();
  EXPECT_EQ(plug->hostCalls, (std::vector<std::string>{"begin " + p, "perform " + p, "perform " + p}));
  EXPECT_NEAR(plug->hostEdits.back().second, 70 / 127.0, 1e-12);
  int ticks = 0;
  while (plug->hostCalls.back() != "end " + p && ticks < 100)
  {
    plug->OnTimer();
    ++ticks;
  }
  EXPECT_EQ(plug->hostCalls.back(), "end " + p);
  EXPECT_EQ(plug->hostCalls.size(), 4u);
  EXPECT_GT(ticks, 2);

  plug->Cc(20, 90); // moving again after the rest: a new edit
  plug->OnTimer();
  EXPECT_EQ(plug->hostCalls.size(), 6u);
  EXPECT_EQ(plug->hostCalls[4], "begin " + p);
  for (const auto& [tag, bytes] : plug->messages)
    EXPECT_NE(tag, odl::kMsgTagParamRealValue);
}

// A gesture of the page on a parameter whose controller edit is still open
// ends that edit first, so the host never sees two edits of one parameter
// overlap, nor an end without its begin.
TEST_F(MidiControllerMapTest, ThePagesGestureTakesOverFromAControllersOpenEdit)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 20);
  plug->hostCalls.clear();
  plug->Cc(20, 40);
  plug->OnTimer();
  plug->BeginInformHostOfParamChangeFromUI(kP);
  plug->SendParameterValueFromUI(kP, 0.75);
  for (int t = 0; t < 30; ++t)
    plug->OnTimer();
  plug->EndInformHostOfParamChangeFromUI(kP);
  const std::string p = std::to_string(kP);
  EXPECT_EQ(plug->hostCalls, (std::vector<std::string>{"begin " + p, "perform " + p, "end " + p, "begin " + p,
                                                       "perform " + p, "end " + p}));
  EXPECT_EQ(Norm(kP), 0.75);
}

// A host hands back what it was told (Ardour does, in single precision, to
// the processor and through the controller), at times after the controller
// has moved on. That is no change: the parameter keeps exactly what the
// controller set, so the take-over goes on (pickup keeps the knob), and
// neither the page nor the MKS-80 hears of it. A value the host was not told
// is the host's edit as before.
TEST_F(MidiControllerMapTest, TheHostHandingBackWhatItWasToldChangesNothing)
{
  plug->SetKnobMode(1);
  SetNorm(kP, 0.5);
  plug->AssignMidiCc(kP, 23);
  plug->Cc(23, 63); // caught: within half a step
  plug->Cc(23, 64);
  plug->OnTimer();
  ASSERT_FALSE(plug->hostEdits.empty());
  const double told = plug->hostEdits.back().second;
  ASSERT_EQ(told, Norm(kP));
  plug->messages.clear();
  plug->pageValues.clear();

  const double echo = static_cast<float>(told);
  plug->SetParameterFromHostController(kP, echo);
  plug->SetParameterFromHost(kP, echo, 0);
  EXPECT_EQ(Norm(kP), told);
  plug->Cc(23, 65); // the controller moves on before the host hands back again
  plug->SetParameterFromHost(kP, echo, 0);
  plug->SetParameterFromHostController(kP, echo);
  EXPECT_NEAR(Norm(kP), 65 / 127.0, 1e-12);
  plug->Cc(23, 66);
  EXPECT_NEAR(Norm(kP), 66 / 127.0, 1e-12);
  for (const auto& [tag, bytes] : plug->messages)
    EXPECT_NE(tag, odl::kMsgTagParamRealValue);
  EXPECT_TRUE(PageValuesOf(kP).empty());

  plug->SetParameterFromHostController(kP, 0.25);
  EXPECT_NEAR(Norm(kP), 0.25, 1e-3);
  EXPECT_EQ(PageValuesOf(kP).size(), 1u);
}

// A value the host was told of a controller's move counts as handed back only
// while a host may still be handing it back. Later, the same value from the
// host is the host's own edit (an undo of the gesture, automation, a
// selector's step, which a host sends exactly) and applies, through the
// processor and through the controller alike.
enum class HostPath
{
  Automation, // to the processor, on the audio thread
  Controls,   // the host's own controls, through its edit controller
};
enum class ToldWhen
{
  SameGesture,         // handed back while the controller still moves
  SecondsAgo,          // told, the edit ended, ten seconds pass
  BeforeALaterGesture, // told, the edit ended, the controller moved again
};
struct HostEditCase
{
  const char* name;
  int param;
  // The controller's values: the first is the one the host later sends, the
  // last is where the controller leaves the parameter.
  std::vector<int> moves;
  HostPath path;
  ToldWhen when;
};

class HostEditAfterTold : public ::testing::TestWithParam<HostEditCase>
{
};

TEST_P(HostEditAfterTold, IsAnEchoOnlyWhileAHostMayStillHandItBack)
{
  const HostEditCase c = GetParam();
  ScopedUserFolders folders;
  auto plug = MidiOndrel::Make();
  plug->SetKnobMode(0);
  plug->AssignMidiCc(c.param, 20);
  auto norm = [&] { return plug->GetParam(c.param)->GetNormalized(); };
  auto tick = [&](int n)
  {
    for (int t = 0; t < n; ++t)
      plug->OnTimer();
  };
  auto moveTo = [&](int v)
  {
    plug->Cc(20, v);
    tick(1);
  };

  moveTo(c.moves.front());
  const double told = norm();
  ASSERT_FALSE(plug->hostEdits.empty());
  ASSERT_EQ(plug->hostEdits.back().second, told);
  if (c.when == ToldWhen::BeforeALaterGesture)
    tick(iplug::ProcessorEdits::kQuietTicks + 1); // the edit ends
  for (size_t k = 1; k < c.moves.size(); ++k)
    moveTo(c.moves[k]);
  const double left = norm();
  ASSERT_NE(static_cast<float>(left), static_cast<float>(told));
  if (c.when == ToldWhen::SecondsAgo)
    tick(500);
  plug->pageValues.clear();

  const double fromHost = static_cast<float>(told);
  if (c.path == HostPath::Automation)
    plug->SetParameterFromHost(c.param, fromHost, 0);
  else
    plug->SetParameterFromHostController(c.param, fromHost);

  if (c.when == ToldWhen::SameGesture)
  {
    EXPECT_EQ(norm(), left); // the host handing back: nothing changes
    EXPECT_TRUE(plug->pageValues.empty());
    return;
  }
  EXPECT_NEAR(norm(), told, 1e-6); // the host's own edit
  tick(600);
  EXPECT_NEAR(norm(), told, 1e-6); // and it stays
  if (c.path == HostPath::Controls)
  {
    EXPECT_FALSE(plug->pageValues.empty()); // the page shows it
  }
}

// The Hold selector's three steps are 0, 0.5 and 1 exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostEditAfterTold,
    ::testing::Values(
        HostEditCase{"Continuous_Automation_SameGesture", kP, {100, 110}, HostPath::Automation, ToldWhen::SameGesture},
        HostEditCase{"Continuous_Automation_SecondsAgo", kP, {100, 110}, HostPath::Automation, ToldWhen::SecondsAgo},
        HostEditCase{"Continuous_Automation_BeforeALaterGesture",
                     kP,
                     {100, 110},
                     HostPath::Automation,
                     ToldWhen::BeforeALaterGesture},
        HostEditCase{"Continuous_Controls_SameGesture", kP, {100, 110}, HostPath::Controls, ToldWhen::SameGesture},
        HostEditCase{"Continuous_Controls_SecondsAgo", kP, {100, 110}, HostPath::Controls, ToldWhen::SecondsAgo},
        HostEditCase{"Continuous_Controls_BeforeALaterGesture",
                     kP,
                     {100, 110},
                     HostPath::Controls,
                     ToldWhen::BeforeALaterGesture},
        HostEditCase{
            "Selector_Automation_SameGesture", odl::kHold, {0, 64, 127}, HostPath::Automation, ToldWhen::SameGesture},
        HostEditCase{
            "Selector_Automation_SecondsAgo", odl::kHold, {0, 64, 127}, HostPath::Automation, ToldWhen::SecondsAgo},
        HostEditCase{"Selector_Automation_BeforeALaterGesture",
                     odl::kHold,
                     {0, 64, 127},
                     HostPath::Automation,
                     ToldWhen::BeforeALaterGesture},
        HostEditCase{
            "Selector_Controls_SameGesture", odl::kHold, {0, 64, 127}, HostPath::Controls, ToldWhen::SameGesture},
        HostEditCase{
            "Selector_Controls_SecondsAgo", odl::kHold, {0, 64, 127}, HostPath::Controls, ToldWhen::SecondsAgo},
        HostEditCase{"Selector_Controls_BeforeALaterGesture",
                     odl::kHold,
                     {0, 64, 127},
                     HostPath::Controls,
                     ToldWhen::BeforeALaterGesture}),
    [](const ::testing::TestParamInfo<HostEditCase>& info) { return std::string(info.param.name); });

TEST_F(MidiControllerMapTest, Controller7MovesTheVolumeAndTheMappedParameter)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 7);
  plug->Cc(7, 0);
  EXPECT_EQ(Norm(kP), 0.0);
  EXPECT_EQ(plug->mMidiVolume.load(), 0.0);
}

TEST_F(MidiControllerMapTest, ChannelModeControllersAreNeverMapped)
{
  plug->SetKnobMode(0);
  SetNorm(kP, 0.25);
  plug->AssignMidiCc(kP, 121);
  ASSERT_EQ(plug->CcOfParam(kP), 121);
  plug->Cc(121, 127);
  EXPECT_EQ(Norm(kP), 0.25);
  EXPECT_EQ(plug->CcValueQueue.ElementsAvailable(), 0u);
}

TEST_F(MidiControllerMapTest, OneControllerMovesEveryParameterAssignedToIt)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 21);
  plug->AssignMidiCc(kQ, 21);
  plug->Cc(21, 127);
  EXPECT_EQ(Norm(kP), 1.0);
  EXPECT_EQ(Norm(kQ), 1.0);
}

TEST_F(MidiControllerMapTest, ScalingFromPoint8)
{
  plug->SetKnobMode(2);
  SetNorm(kP, 0.8);
  plug->AssignMidiCc(kP, 22);
  auto step = [&](int v)
  {
    plug->Cc(22, v);
    ParamChange pc;
    double last = -1;
    while (plug->CcValueQueue.Pop(pc))
      last = pc.value;
    return last;
  };
  EXPECT_EQ(step(64), -1); // first value: no change
  EXPECT_EQ(Norm(kP), 0.8);
  EXPECT_NEAR(step(95), 0.8984, 5e-5);
  EXPECT_NEAR(Norm(kP), 0.8984, 5e-5);
  EXPECT_EQ(step(127), 1.0);
  EXPECT_EQ(step(0), 0.0);
  EXPECT_EQ(step(0), -1); // the same value again
}

TEST_F(MidiControllerMapTest, PickupMustCatchAValueThePageSet)
{
  plug->SetKnobMode(1);
  SetNorm(kP, 0.5);
  plug->AssignMidiCc(kP, 23);
  plug->Cc(23, 10);
  EXPECT_EQ(Norm(kP), 0.5);
  plug->Cc(23, 63);
  EXPECT_NEAR(Norm(kP), 63 / 127.0, 1e-12);
  SetNorm(kP, 0.9); // the page moves it away
  plug->Cc(23, 66);
  EXPECT_EQ(Norm(kP), 0.9);
  plug->Cc(23, 120);
  EXPECT_NEAR(Norm(kP), 120 / 127.0, 1e-12);
}

TEST_F(MidiControllerMapTest, ReassigningStartsTheTakeoverAfresh)
{
  plug->SetKnobMode(2);
  SetNorm(kP, 0.5);
  plug->AssignMidiCc(kP, 24);
  plug->Cc(24, 60);
  plug->Cc(24, 70);
  const double moved = Norm(kP);
  ASSERT_GT(moved, 0.5);
  plug->AssignMidiCc(kP, 24); // its own assignment changed: reset
  plug->Cc(24, 80);
  EXPECT_EQ(Norm(kP), moved); // the first value after a reset only takes position
  plug->RebuildMidiCcCache();
  plug->Cc(24, 90);
  EXPECT_EQ(Norm(kP), moved);
  plug->Cc(24, 100);
  EXPECT_GT(Norm(kP), moved);
}

TEST_F(MidiControllerMapTest, LearnModeWithoutATargetDoesNothing)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 25);
  plug->SetLearnActive(true);
  plug->Cc(25, 127);
  EXPECT_NE(Norm(kP), 1.0);
  EXPECT_EQ(plug->LearnQueue.ElementsAvailable(), 0u);
  EXPECT_EQ(plug->CcValueQueue.ElementsAvailable(), 0u);
}

TEST_F(MidiControllerMapTest, LearnAssignsTheNextControllerToTheTargetAtTheIdleTick)
{
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kQ, 44); // another parameter keeps controller 44
  plug->SetLearnActive(true);
  plug->SetLearnTarget(30);
  const double before = Norm(30);
  plug->Cc(44, 99);
  EXPECT_EQ(Norm(30), before); // learning moves nothing
  plug->hostEdits.clear();
  plug->OnIdle();
  EXPECT_EQ(plug->CcOfParam(30), 44);
  EXPECT_EQ(plug->CcOfParam(kQ), 44);
  EXPECT_EQ(plug->GetLearnTarget(), -1);
  EXPECT_TRUE(plug->GetLearnActive());
  ASSERT_EQ(plug->hostEdits.size(), 1u);
  EXPECT_EQ(plug->hostEdits[0].first, odl::kCcMapBase + 30);
  EXPECT_EQ(plug->hostEdits[0].second, 45 / 128.0);
  const auto states = plug->Json(odl::kMsgTagMidiLearnState);
  ASSERT_EQ(states.size(), 1u);
  // Keys sort as text: "119" before "30".
  EXPECT_EQ(states[0].dump(), R"({"active":true,"assignments":{"119":44,"30":44},"selectedParamIdx":null})");
}

TEST_F(MidiControllerMapTest, LearnRecordsForReservedParametersOrBadControllersAreIgnored)
{
  using odl::MidiLearnEvent;
  for (auto e : {MidiLearnEvent::Make(5, 17), MidiLearnEvent::Make(5, 66), MidiLearnEvent::Make(128, 20),
                 MidiLearnEvent::Make(3, 189), MidiLearnEvent::Make(5, 0xFFFFFFFFu)})
    plug->LearnQueue.Push(e);
  plug->SetLearnTarget(40);
  plug->OnIdle();
  EXPECT_TRUE(plug->Json(odl::kMsgTagMidiLearnState).empty());
  EXPECT_EQ(plug->GetLearnTarget(), 40);
  for (int i = 0; i < odl::kNumSynthParams; ++i)
    ASSERT_EQ(plug->CcOfParam(i), -1) << i;
  // And the audio side never reports them: 17 cannot be a target.
  plug->SetLearnActive(true);
  plug->SetLearnTarget(17);
  plug->Cc(5, 1);
  EXPECT_EQ(plug->LearnQueue.ElementsAvailable(), 0u);
}

struct HostValueCase
{
  double plain;
  int cc;
};

class CcMapHostValueTest : public ::testing::TestWithParam<HostValueCase>
{
};

// (A plain value above 127 cannot be stored: the parameter's range ends there.)
TEST_P(CcMapHostValueTest, RoundsToTheNearestControllerHalvesAwayFromZero)
{
  ScopedUserFolders folders;
  auto plug = MidiOndrel::Make();
  plug->GetParam(odl::kCcMapBase + 50)->Set(GetParam().plain);
  plug->OnParamChange(odl::kCcMapBase + 50, iplug::kHost, 0);
  EXPECT_EQ(plug->CcOfParam(50), GetParam().cc);
}

INSTANTIATE_TEST_SUITE_P(Values, CcMapHostValueTest,
                         ::testing::Values(HostValueCase{127.4, 127}, HostValueCase{126.5, 127}, HostValueCase{0.0, 0},
                                           HostValueCase{0.5, 1}, HostValueCase{-0.4, 0}, HostValueCase{-0.5, -1},
                                           HostValueCase{-1.0, -1}, HostValueCase{63.5, 64}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("Plain", c.plain);
                         });

TEST_F(MidiControllerMapTest, MapStateListsAssignmentKeysSortedAsText)
{
  plug->AssignMidiCc(2, 7);
  plug->AssignMidiCc(10, 0);
  plug->SetLearnTarget(12);
  EXPECT_EQ(plug->BuildMidiMapState().dump(), R"({"active":false,"assignments":{"10":0,"2":7},"selectedParamIdx":12})");
}

TEST_F(MidiControllerMapTest, ClearAllClearsEveryAssignmentThroughTheHost)
{
  plug->AssignMidiCc(2, 7);
  plug->AssignMidiCc(188, 9);
  plug->hostEdits.clear();
  plug->ClearMidiCcAssignments();
  EXPECT_EQ(plug->CcOfParam(2), -1);
  EXPECT_EQ(plug->CcOfParam(188), -1);
  EXPECT_EQ(plug->hostEdits.size(), static_cast<size_t>(odl::kNumSynthParams));
  EXPECT_EQ(plug->BuildMidiMapState()["assignments"].size(), 0u);
}

TEST_F(MidiControllerMapTest, ARestoredStateBringsTheCacheInStep)
{
  plug->AssignMidiCc(3, 11);
  plug->AssignMidiCc(odl::kUpperLfoSync, 20); // travels in the state's extras
  iplug::IByteChunk chunk;
  ASSERT_TRUE(plug->SerializeState(chunk));
  ScopedUserFolders other;
  auto restored = MidiOndrel::Make();
  ASSERT_GT(restored->UnserializeState(chunk, 0), 0);
  EXPECT_EQ(restored->CcOfParam(3), 11);
  EXPECT_EQ(restored->CcOfParam(odl::kUpperLfoSync), 20);
}

TEST_F(MidiControllerMapTest, ApplyingAControllerAllocatesNothing)
{
  plug->SetKnobMode(2);
  plug->AssignMidiCc(kP, 26);
  plug->AssignMidiCc(30, 26);
  plug->Cc(26, 1);
  odl::test::AllocationCounter counter;
  for (int v = 0; v < 128; ++v)
    plug->ApplyMidiCc(26, v);
  plug->SetLearnActive(true);
  plug->SetLearnTarget(31);
  plug->ApplyMidiCc(26, 5);
  EXPECT_EQ(counter.Count(), 0);
}

// The host of the stress test below: what it was told last, for the audio
// thread to hand back.
class ToldOndrel : public MidiOndrel
{
public:
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override
  {
    MidiOndrel::InformHostOfParamChange(paramIdx, normalizedValue);
    told.store(normalizedValue);
  }
  std::atomic<double> told{-1.0};
};

// Run under ThreadSanitizer by the test script: the audio thread applies a
// controller and, as a host does, hands back in single precision what the
// host was told last, while the idle tick tells the host and the host's
// controller hands it back too. Once the controller rests, the host holds
// the parameter's value.
TEST(MidiCcStress, TheHostLearnsEveryMoveWhileItHandsBackWhatItWasTold)
{
  ScopedUserFolders folders;
  auto plug = odl::test::MakePrepared<ToldOndrel>({});
  plug->OnIdle();
  plug->SetKnobMode(0);
  plug->AssignMidiCc(kP, 20);
  std::atomic<bool> stop{false};
  std::thread audio(
      [&]
      {
        int v = 0;
        while (!stop.load(std::memory_order_relaxed))
        {
          plug->ApplyMidiCc(20, v);
          const double told = plug->told.load();
          if (told >= 0.0)
            plug->SetParameterFromHost(kP, static_cast<float>(told), 0);
          v = (v + 5) % 128;
        }
      });
  for (int k = 0; k < 2000; ++k)
  {
    plug->OnTimer();
    const double told = plug->told.load();
    if (told >= 0.0)
      plug->SetParameterFromHostController(kP, static_cast<float>(told));
  }
  stop.store(true);
  audio.join();
  plug->ApplyMidiCc(20, 99);
  plug->OnTimer();
  EXPECT_EQ(plug->told.load(), plug->GetParam(kP)->GetNormalized());
  EXPECT_NEAR(plug->told.load(), 99 / 127.0, 1e-12);
}

// Run under ThreadSanitizer by the test script: the audio thread applies
// controllers while the UI thread assigns, clears and rebuilds the map.
TEST(MidiCcStress, ApplyMidiCcAgainstAssignAndRebuild)
{
  ScopedUserFolders folders;
  auto plug = MidiOndrel::Make();
  plug->AssignMidiCc(kP, 20);
  std::atomic<bool> stop{false};
  std::thread audio(
      [&]
      {
        int v = 0;
        ParamChange pc;
        while (!stop.load(std::memory_order_relaxed))
        {
          plug->ApplyMidiCc(20, v);
          plug->ApplyMidiCc(21, 127 - v);
          v = (v + 7) % 128;
        }
      });
  for (int k = 0; k < 2000; ++k)
  {
    plug->AssignMidiCc(kP, k % 2 ? 20 : 21);
    plug->AssignMidiCc(kQ, k % 3 ? 21 : -1);
    plug->SetKnobMode(k % 3);
    if (k % 10 == 0)
      plug->RebuildMidiCcCache();
    if (k % 100 == 0)
      plug->ClearMidiCcAssignments();
    ParamChange pc;
    while (plug->CcValueQueue.Pop(pc))
    {
      ASSERT_TRUE(pc.paramIdx == kP || pc.paramIdx == kQ);
      ASSERT_TRUE(pc.value >= 0.0 && pc.value <= 1.0);
    }
  }
  stop.store(true);
  audio.join();
  const double p = plug->GetParam(kP)->GetNormalized();
  EXPECT_TRUE(p >= 0.0 && p <= 1.0);
}
