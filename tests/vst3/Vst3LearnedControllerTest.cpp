// A parameter that a learned MIDI controller moves reaches the host as an
// edit of its own (begin, perform, end through its component handler), so the
// host keeps it in its project; the host handing it back sends nothing to the
// MKS-80 and changes nothing. Driven through the built bundle as Ardour
// drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Vst3TestHost.h"
#include "public.sdk/source/common/memorystream.h"

namespace odltest
{
namespace
{

constexpr ParamID kMaster = 0;
constexpr ParamID kCcMapMaster = 189;
constexpr int kController = 20;
constexpr int kFrames = 480; // 10 ms at 48 kHz

// A host of Ardour's kind around one instance: it keeps a value for every
// parameter the controller lists, in single precision; it learns edits
// through its component handler and hands each back at once, to the
// controller, and to the processor with the next block; the instance's idle
// tick runs on its loop every 20 ms (every second block). It notes the
// System Exclusive the instance sends (the MKS-80 link through the host).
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
      const float kept = static_cast<float>(value);
      mValues[id] = kept;
      Controller().setParamNormalized(id, kept);
      mPending.Add(id, 0, kept);
    };
    Controller().setComponentHandler(&mHandler);
    for (int32 i = 0; i < Controller().getParameterCount(); ++i)
    {
      ParameterInfo info{};
      if (Controller().getParameterInfo(i, info) == kResultOk)
        mValues[info.id] = static_cast<float>(Controller().getParamNormalized(info.id));
    }
    return true;
  }

  // The user sets a value in the host: to the controller and the processor.
  void Set(ParamID id, double value)
  {
    mValues[id] = static_cast<float>(value);
    Controller().setParamNormalized(id, mValues[id]);
    mPending.Add(id, 0, mValues[id]);
  }

  // What the host does on reopening a project: every value it holds, back to
  // the controller and to the processor.
  void HandBackEverything()
  {
    for (auto [id, value] : mValues)
    {
      Controller().setParamNormalized(id, value);
      mPending.Add(id, 0, value);
    }
  }

  // One block with what the host has pending and `changes` (the MIDI track's
  // controller points), then the idle tick every second block.
  void Run(const std::vector<std::pair<int32, double>>& controllerPoints = {})
  {
    ParameterChanges changes = mPending;
    mPending = ParameterChanges();
    for (auto [offset, value] : controllerPoints)
      changes.Add(mControllerParam, offset, value);
    const auto block = mInstance.Process(kFrames, &changes);
    EXPECT_EQ(block.mResult, kResultOk);
    for (const Event& e : block.mOut.mEvents)
      if (e.type == Event::kDataEvent)
        ++mSysEx;
    if (++mBlocks % 2 == 0)
      mLoop.Pump();
  }

  double Value(ParamID id) { return Controller().getParamNormalized(id); }
  IEditController& Controller() { return *mInstance.mController; }

  // The loop, the context and the handler outlive the instance, which holds
  // them until it is terminated.
  RunLoop mLoop;
  HostContext mContext;
  ComponentHandler mHandler;
  Instance mInstance;
  std::map<ParamID, float> mValues;
  ParameterChanges mPending;
  ParamID mControllerParam = 0;
  int mSysEx = 0;
  int mBlocks = 0;
};

class Vst3LearnedController : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error();
    ASSERT_TRUE(mHost.Start());
    IMidiMapping* mapping = nullptr;
    ASSERT_EQ(mHost.mInstance.mComponent->queryInterface(IMidiMapping_iid, reinterpret_cast<void**>(&mapping)),
              kResultOk);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kController, mHost.mControllerParam), kResultTrue);
    mapping->release();
    // Master low; controller 20 assigned to it (as the learn panel or a map
    // file would); then a quarter of a second for the link to settle.
    mHost.Set(kMaster, 0.0);
    mHost.Set(kCcMapMaster, (kController + 1) / 128.0);
    for (int b = 0; b < 25; ++b)
      mHost.Run();
    ASSERT_EQ(mHost.Value(kMaster), 0.0);
    mHost.mSysEx = 0;
    mHost.mHandler.mCalls.clear();
    mHost.mHandler.mEdits.clear();
  }

  // The MIDI track sweeps the controller from 0 to 127, four values a block,
  // then rests for half a second.
  void Sweep()
  {
    for (int v = 0; v < 128; v += 4)
    {
      std::vector<std::pair<int32, double>> points;
      for (int k = 0; k < 4; ++k)
        points.emplace_back(k * 100, (v + k) / 127.0);
      mHost.Run(points);
    }
    for (int b = 0; b < 50; ++b)
      mHost.Run();
  }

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
  EXPECT_EQ(mHost.mValues[kMaster], static_cast<float>(moved));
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
  MemoryStream saved;
  ASSERT_EQ(mHost.mInstance.mComponent->getState(&saved), kResultOk);

  Host reopened;
  ASSERT_TRUE(reopened.Start());
  int64 pos = 0;
  saved.seek(0, IBStream::kIBSeekSet, &pos);
  ASSERT_EQ(reopened.mInstance.mComponent->setState(&saved), kResultOk);
  saved.seek(0, IBStream::kIBSeekSet, &pos);
  ASSERT_EQ(reopened.Controller().setComponentState(&saved), kResultOk);
  reopened.mValues = mHost.mValues;
  reopened.HandBackEverything();
  for (int b = 0; b < 10; ++b)
  {
    reopened.Run();
    if (b == 5)
      reopened.HandBackEverything(); // the host reads its controls again
  }
  EXPECT_EQ(reopened.Value(kMaster), moved);
  EXPECT_EQ(reopened.mSysEx, 0);
}

} // namespace
} // namespace odltest
