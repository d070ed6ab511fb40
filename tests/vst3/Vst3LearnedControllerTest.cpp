// A parameter that a learned MIDI controller moves reaches the host as an
// edit of its own (begin, perform, end through its component handler), so the
// host keeps it in its project; the host handing it back sends nothing to the
// MKS-80 and changes nothing. Driven through the built bundle as Ardour
// drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Vst3TestHost.h"
#include "public.sdk/source/common/memorystream.h"
#include "tests/support/CaseName.h"

namespace odltest
{
namespace
{

constexpr ParamID kMaster = 0;
constexpr ParamID kCcMapMaster = 189;
constexpr int kController = 20;
constexpr int kFrames = 480; // 10 ms at 48 kHz

// A host of Ardour's kind (7.3, as seen from the plug-in) around one
// instance. It keeps the plain value of every parameter the controller lists,
// in single precision, converted through the controller's own
// normalizedParamToPlain and plainParamToNormalized from and to single
// precision. An edit it learns through
// its component handler goes back to the controller at once, as it was told
// in single precision; the processor gets it back from the plain value, with
// the next block or `mLag` blocks after that (Ardour's hand-back can come
// after the next tick has told a newer value), and so does the controller
// when the host next reads its controls. The instance's idle tick runs on its loop every 20 ms (every
// second block). It counts the System Exclusive the instance sends (the
// MKS-80 link through the host).
class Host
{
public:
  Host()
      : mContext(&mLoop)
  {
  }

  bool Start()
  {
    if (!mInstance.Start(48000.0, kFrames, kSample32, &mContext))
      return false;
    mHandler.mOnPerform = [this](ParamID id, ParamValue value)
    {
      const float told = static_cast<float>(value);
      mPlain[id] = ToPlain(id, told);
      if (!mHandsBack)
        return;
      Controller().setParamNormalized(id, told);
      mLater.push_back({mBlocks + mLag, id, Normalized(id)});
      mUnread.insert(id);
    };
    Controller().setComponentHandler(&mHandler);
    for (int32 i = 0; i < Controller().getParameterCount(); ++i)
    {
      ParameterInfo info{};
      if (Controller().getParameterInfo(i, info) == kResultOk)
        mPlain[info.id] = ToPlain(info.id, static_cast<float>(Controller().getParamNormalized(info.id)));
    }
    return true;
  }

  float ToPlain(ParamID id, float normalized)
  {
    return static_cast<float>(Controller().normalizedParamToPlain(id, normalized));
  }
  // What the host hands the plug-in of a parameter: its plain value, back in
  // the normalized range.
  float Normalized(ParamID id) { return static_cast<float>(Controller().plainParamToNormalized(id, mPlain[id])); }

  // The user sets a value in the host: to the controller and the processor.
  void Set(ParamID id, double value)
  {
    mPlain[id] = ToPlain(id, static_cast<float>(value));
    Controller().setParamNormalized(id, Normalized(id));
    mPending.Add(id, 0, Normalized(id));
  }

  // What the host does on reopening a project: every value it holds, back to
  // the controller and to the processor.
  void HandBackEverything()
  {
    for (const auto& entry : mPlain)
    {
      Controller().setParamNormalized(entry.first, Normalized(entry.first));
      mPending.Add(entry.first, 0, Normalized(entry.first));
    }
  }

  // The host reads its controls (its window, a script, a save): every
  // parameter it learned of since goes back to the controller.
  void ReadControls()
  {
    for (ParamID id : mUnread)
      Controller().setParamNormalized(id, Normalized(id));
    mUnread.clear();
  }

  // One block with what the host has pending and `changes` (the MIDI track's
  // controller points), then the idle tick every second block.
  void Run(const std::vector<std::pair<int32, double>>& controllerPoints = {}, EventList* notes = nullptr)
  {
    ParameterChanges changes = mPending;
    mPending = ParameterChanges();
    for (auto later = mLater.begin(); later != mLater.end();)
    {
      if (later->mBlock > mBlocks)
      {
        ++later;
        continue;
      }
      changes.Add(later->mId, 0, later->mValue);
      later = mLater.erase(later);
    }
    for (auto [offset, value] : controllerPoints)
      changes.Add(mControllerParam, offset, value);
    const auto block = mInstance.Process(kFrames, &changes, notes);
    EXPECT_EQ(block.mResult, kResultOk);
    for (size_t i = 0; i < block.mLeft.size(); ++i)
      mSquares += block.mLeft[i] * block.mLeft[i] + block.mRight[i] * block.mRight[i];
    mSamples += 2 * block.mLeft.size();
    for (const Event& e : block.mOut.mEvents)
      if (e.type == Event::kDataEvent)
        ++mSysEx;
    if (++mBlocks % 2 == 0)
      mLoop.Pump();
  }

  double Value(ParamID id) { return Controller().getParamNormalized(id); }

  // What the instance plays: the RMS of a held middle C from its 20th to its
  // 40th block, then the note ends and half a second passes.
  double PlayedRms()
  {
    EventList on;
    on.AddNoteOn(0, 60, 0.8f);
    Run({}, &on);
    for (int b = 1; b < 20; ++b)
      Run();
    mSquares = 0.0;
    mSamples = 0;
    for (int b = 0; b < 20; ++b)
      Run();
    const double rms = std::sqrt(mSquares / static_cast<double>(mSamples));
    EventList off;
    off.AddNoteOff(0, 60);
    Run({}, &off);
    for (int b = 0; b < 50; ++b)
      Run();
    return rms;
  }
  IEditController& Controller() { return *mInstance.mController; }

  // A value handed back to the processor at block mBlock.
  struct Later
  {
    int mBlock;
    ParamID mId;
    float mValue;
  };

  // The loop, the context and the handler outlive the instance, which holds
  // them until it is terminated.
  RunLoop mLoop;
  HostContext mContext;
  ComponentHandler mHandler;
  Instance mInstance;
  std::map<ParamID, float> mPlain;
  ParameterChanges mPending;
  std::vector<Later> mLater;
  std::set<ParamID> mUnread;
  ParamID mControllerParam = 0;
  bool mHandsBack = true;
  int mLag = 0;
  int mSysEx = 0;
  int mBlocks = 0;
  double mSquares = 0.0;
  size_t mSamples = 0;
};

// Master low; controller 20 assigned to it (as the learn panel or a map file
// would); then a quarter of a second for the link to settle.
void Prepare(Host& host)
{
  ASSERT_TRUE(host.Start());
  IMidiMapping* mapping = nullptr;
  ASSERT_EQ(host.mInstance.mComponent->queryInterface(IMidiMapping_iid, reinterpret_cast<void**>(&mapping)), kResultOk);
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kController, host.mControllerParam), kResultTrue);
  mapping->release();
  host.Set(kMaster, 0.0);
  host.Set(kCcMapMaster, (kController + 1) / 128.0);
  for (int b = 0; b < 25; ++b)
    host.Run();
  ASSERT_EQ(host.Value(kMaster), 0.0);
  host.mSysEx = 0;
  host.mHandler.mCalls.clear();
  host.mHandler.mEdits.clear();
}

// The MIDI track sweeps the controller from 0 to `last`, four values a block,
// then rests for half a second.
void Sweep(Host& host, int last = 127)
{
  for (int v = 0; v <= last; v += 4)
  {
    std::vector<std::pair<int32, double>> points;
    for (int k = 0; k < 4 && v + k <= last; ++k)
      points.emplace_back(k * 100, (v + k) / 127.0);
    host.Run(points);
  }
  for (int b = 0; b < 50; ++b)
    host.Run();
}

// Saves the project of `host` (the plug-in's state and the host's values) and
// reopens it in `reopened`: the state restored to the processor and the
// controller, then every value the host keeps handed back.
::testing::AssertionResult Reopen(Host& host, Host& reopened)
{
  MemoryStream saved;
  if (host.mInstance.mComponent->getState(&saved) != kResultOk)
    return ::testing::AssertionFailure() << "getState failed";
  if (!reopened.Start())
    return ::testing::AssertionFailure() << "the second instance did not start";
  int64 pos = 0;
  saved.seek(0, IBStream::kIBSeekSet, &pos);
  if (reopened.mInstance.mComponent->setState(&saved) != kResultOk)
    return ::testing::AssertionFailure() << "setState refused the saved state";
  saved.seek(0, IBStream::kIBSeekSet, &pos);
  if (reopened.Controller().setComponentState(&saved) != kResultOk)
    return ::testing::AssertionFailure() << "setComponentState refused the saved state";
  reopened.mPlain = host.mPlain;
  reopened.HandBackEverything();
  return ::testing::AssertionSuccess();
}

class Vst3LearnedController : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error();
    ASSERT_NO_FATAL_FAILURE(Prepare(mHost));
  }

  void Sweep() { odltest::Sweep(mHost); }

  Host mHost;
};

TEST_F(Vst3LearnedController, AMoveReachesTheHostAsAnEditAndItsHandingBackSendsNothing)
{
  Sweep();
  const double moved = mHost.Value(kMaster);
  EXPECT_EQ(moved, 1.0); // the sweep took the parameter to its top
  // The host was told, in one edit that began, went on and ended.
  ASSERT_FALSE(mHost.mHandler.mEdits.empty());
  EXPECT_EQ(mHost.mHandler.mEdits.back().first, kMaster);
  EXPECT_EQ(mHost.mHandler.mEdits.back().second, moved);
  EXPECT_EQ(mHost.mPlain[kMaster], mHost.ToPlain(kMaster, static_cast<float>(moved)));
  const std::vector<std::string>& calls = mHost.mHandler.mCalls;
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls.front(), "begin 0");
  EXPECT_EQ(calls.back(), "end 0");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin 0"), 1);
  // Neither the move nor the host handing it back reached the MKS-80.
  EXPECT_EQ(mHost.mSysEx, 0);
}

// The sequence of the field: save the project (the plug-in's state and the
// host's values), reopen it in a new instance (restore the state, hand every
// value back): the parameter has the value the controller gave it.
TEST_F(Vst3LearnedController, AReopenedProjectHasTheValueTheControllerSet)
{
  Sweep();
  const double moved = mHost.Value(kMaster);
  ASSERT_GT(moved, 0.5);
  Host reopened;
  ASSERT_TRUE(Reopen(mHost, reopened));
  for (int b = 0; b < 10; ++b)
  {
    reopened.Run();
    if (b == 5)
      reopened.HandBackEverything(); // the host reads its controls again
  }
  EXPECT_EQ(reopened.Value(kMaster), moved);
  EXPECT_EQ(reopened.mSysEx, 0);
}

// The host's own edit to a value it was told of an earlier gesture (an undo,
// a point of automation) is no hand-back: it applies, so what plays before
// the project is saved is what plays after it is reopened, when the host
// hands back the value it keeps.
TEST_F(Vst3LearnedController, AHostEditToAValueToldBeforeALaterGestureIsPlayedBeforeAndAfterReopening)
{
  odltest::Sweep(mHost, 60);
  const double first = mHost.Value(kMaster);
  ASSERT_NEAR(first, 60 / 127.0, 1e-9);
  mHost.Run({{0, 110 / 127.0}}); // a later gesture, ended
  for (int b = 0; b < 50; ++b)
    mHost.Run();
  ASSERT_NEAR(mHost.Value(kMaster), 110 / 127.0, 1e-9);
  const double later = mHost.PlayedRms();

  mHost.Set(kMaster, static_cast<float>(first)); // the host takes the second gesture back
  for (int b = 0; b < 10; ++b)
    mHost.Run();
  EXPECT_NEAR(mHost.Value(kMaster), first, 1e-6);
  const double beforeSaving = mHost.PlayedRms();
  ASSERT_GT(later, 0.0);
  // What plays is the host's value (a note's level varies by a few per cent
  // with the phases it starts at; the two values lie far further apart).
  EXPECT_LT(beforeSaving, 0.7 * later);

  Host reopened;
  ASSERT_TRUE(Reopen(mHost, reopened));
  for (int b = 0; b < 10; ++b)
    reopened.Run();
  EXPECT_NEAR(reopened.Value(kMaster), first, 1e-6);
  EXPECT_NEAR(reopened.PlayedRms(), beforeSaving, 0.1 * beforeSaving);
}

// Ardour hands a parameter back from the plain value it keeps in single
// precision, which for many values differs from what it was told in its last
// bits, and at times only after the next tick has told it a newer value. Such
// hand-backs are no change either: the parameter ends where the controller
// alone takes it (as in a host that hands nothing back), the host keeps that
// value, nothing reaches the MKS-80, and a project saved and reopened has it.
struct EchoCase
{
  int last; // the sweep's last controller value
  int lag;  // blocks the processor's hand-back comes later than the next one
};

class Vst3LearnedControllerEchoes : public ::testing::TestWithParam<EchoCase>
{
protected:
  void SetUp() override { ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error(); }
};

TEST_P(Vst3LearnedControllerEchoes, HandBacksThroughThePlainValueLeaveTheMoveAsTheControllerMadeIt)
{
  const EchoCase c = GetParam();
  Host quiet;
  quiet.mHandsBack = false;
  ASSERT_NO_FATAL_FAILURE(Prepare(quiet));
  Sweep(quiet, c.last);
  const double moved = quiet.Value(kMaster);
  ASSERT_NEAR(moved, c.last / 127.0, 1e-9);

  Host host;
  host.mLag = c.lag;
  ASSERT_NO_FATAL_FAILURE(Prepare(host));
  Sweep(host, c.last);
  EXPECT_EQ(host.Value(kMaster), moved);
  host.ReadControls();
  for (int b = 0; b < 10; ++b)
    host.Run();
  EXPECT_EQ(host.Value(kMaster), moved);
  EXPECT_EQ(host.mPlain[kMaster], host.ToPlain(kMaster, static_cast<float>(moved)));
  EXPECT_EQ(host.mSysEx, 0);

  Host reopened;
  ASSERT_TRUE(Reopen(host, reopened));
  for (int b = 0; b < 10; ++b)
    reopened.Run();
  // What the host keeps, in single precision.
  EXPECT_NEAR(reopened.Value(kMaster), moved, 1e-6);
  EXPECT_EQ(reopened.mSysEx, 0);
}

INSTANTIATE_TEST_SUITE_P(SweepEnds, Vst3LearnedControllerEchoes,
                         ::testing::Values(EchoCase{127, 2}, EchoCase{60, 0}, EchoCase{60, 2}),
                         [](const ::testing::TestParamInfo<EchoCase>& info)
                         { return odl::test::CaseName("Last", info.param.last, "Lag", info.param.lag); });

} // namespace
} // namespace odltest
