// Host state: the plug-in's chunk followed by the bypass word, restored by
// setState; bad streams are refused without harm.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Vst3TestHost.h"
#include "public.sdk/source/common/memorystream.h"

namespace odltest
{
namespace
{

constexpr int kPlugParams = 378;

ParamID BypassId(IEditController& controller)
{
  for (int32 i = 0; i < controller.getParameterCount(); ++i)
  {
    ParameterInfo info{};
    controller.getParameterInfo(i, info);
    if (info.flags & ParameterInfo::kIsBypass)
      return info.id;
  }
  return 0;
}

// The frequency of a steady tone from its upward zero crossings.
double FrequencyOf(const std::vector<double>& signal, double sampleRate)
{
  int crossings = 0;
  size_t first = 0, last = 0;
  for (size_t i = 1; i < signal.size(); ++i)
  {
    if (signal[i - 1] < 0.0 && signal[i] >= 0.0)
    {
      if (crossings == 0)
        first = i;
      last = i;
      ++crossings;
    }
  }
  if (crossings < 2)
    return 0.0;
  return (crossings - 1) * sampleRate / static_cast<double>(last - first);
}

// A note played for half a second; the left channel.
std::vector<double> PlayA4(Instance& instance)
{
  EventList events;
  events.AddNoteOn(0, 69, 0.9f);
  std::vector<double> left;
  for (int b = 0; b < 50; ++b)
  {
    const auto block = instance.Process(480, nullptr, b == 0 ? &events : nullptr);
    left.insert(left.end(), block.mLeft.begin(), block.mLeft.end());
  }
  return left;
}

std::vector<uint8> Bytes(MemoryStream& stream)
{
  const char* data = stream.getData();
  return std::vector<uint8>(data, data + stream.getSize());
}

class Vst3State : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error();
    ASSERT_TRUE(mSaved.Start(48000.0, 256, kSample64));
    ASSERT_TRUE(mRestored.Start(48000.0, 256, kSample64));
  }
  Instance mSaved;
  Instance mRestored;
};

TEST_F(Vst3State, RestoresEveryParameterAndTheBypass)
{
  // A spread of kinds: gain, continuous, enumeration, tone, effect value,
  // LFO sync (kept in the extras) and a controller assignment.
  const std::vector<std::pair<ParamID, double>> changes = {{0, 0.9},   {1, 0.3},   {3, 1.0},   {29, 0.25},
                                                           {118, 0.7}, {181, 1.0}, {186, 0.5}, {189 + 29, 0.25}};
  for (auto [id, value] : changes)
    ASSERT_EQ(mSaved.mController->setParamNormalized(id, value), kResultOk);
  const ParamID bypass = BypassId(*mSaved.mController);
  ParameterChanges bypassOn;
  bypassOn.Add(bypass, 0, 1.0);
  mSaved.Process(64, &bypassOn);

  MemoryStream stream;
  ASSERT_EQ(mSaved.mComponent->getState(&stream), kResultOk);
  const std::vector<uint8> bytes = Bytes(stream);
  ASSERT_GE(bytes.size(), 4u);
  int32 bypassWord = 0;
  std::memcpy(&bypassWord, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(bypassWord, 1);

  int64 pos = 0;
  stream.seek(0, IBStream::kIBSeekSet, &pos);
  ASSERT_EQ(mRestored.mComponent->setState(&stream), kResultOk);
  for (ParamID id = 0; id < kPlugParams; ++id)
    EXPECT_DOUBLE_EQ(mRestored.mController->getParamNormalized(id), mSaved.mController->getParamNormalized(id))
        << "parameter " << id;
  EXPECT_EQ(mRestored.mController->getParamNormalized(bypass), 1.0);

  // And a restored instance saves the same bytes again.
  MemoryStream again;
  ASSERT_EQ(mRestored.mComponent->getState(&again), kResultOk);
  EXPECT_EQ(Bytes(again), bytes);
}

TEST_F(Vst3State, TheControllersComponentStateLeavesTheRestoredValues)
{
  ASSERT_EQ(mSaved.mController->setParamNormalized(11, 0.8), kResultOk);
  MemoryStream stream;
  ASSERT_EQ(mSaved.mComponent->getState(&stream), kResultOk);
  int64 pos = 0;
  stream.seek(0, IBStream::kIBSeekSet, &pos);
  ASSERT_EQ(mRestored.mComponent->setState(&stream), kResultOk);
  stream.seek(0, IBStream::kIBSeekSet, &pos);
  EXPECT_EQ(mRestored.mController->setComponentState(&stream), kResultOk);
  EXPECT_DOUBLE_EQ(mRestored.mController->getParamNormalized(11), mSaved.mController->getParamNormalized(11));
}

TEST_F(Vst3State, RefusesBadStreamsAndKeepsWorking)
{
  EXPECT_NE(mRestored.mComponent->setState(nullptr), kResultOk);
  EXPECT_NE(mRestored.mComponent->getState(nullptr), kResultOk);

  MemoryStream empty;
  EXPECT_NE(mRestored.mComponent->setState(&empty), kResultOk);

  MemoryStream garbage;
  const char junk[13] = "not a state!";
  int32 written = 0;
  garbage.write(const_cast<char*>(junk), sizeof(junk), &written);
  int64 pos = 0;
  garbage.seek(0, IBStream::kIBSeekSet, &pos);
  EXPECT_NE(mRestored.mComponent->setState(&garbage), kResultOk);

  const auto block = mRestored.Process(256);
  EXPECT_EQ(block.mResult, kResultOk);
  MemoryStream stream;
  EXPECT_EQ(mRestored.mComponent->getState(&stream), kResultOk);
}

TEST_F(Vst3State, AStateWithoutTheBypassWordLeavesTheBypassAlone)
{
  MemoryStream full;
  ASSERT_EQ(mSaved.mComponent->getState(&full), kResultOk);
  std::vector<uint8> bytes = Bytes(full);
  bytes.resize(bytes.size() - 4);
  MemoryStream truncated;
  int32 written = 0;
  truncated.write(bytes.data(), static_cast<int32>(bytes.size()), &written);
  int64 pos = 0;
  truncated.seek(0, IBStream::kIBSeekSet, &pos);

  const ParamID bypass = BypassId(*mRestored.mController);
  ASSERT_EQ(mRestored.mController->setParamNormalized(bypass, 1.0), kResultOk);
  EXPECT_EQ(mRestored.mComponent->setState(&truncated), kResultOk);
  EXPECT_EQ(mRestored.mController->getParamNormalized(bypass), 1.0);
}

// What a host such as Ardour does when it reopens a project: it restores the
// state, reads every parameter the controller lists (the hidden MIDI ones
// included) and sends each value back as a change. Nothing may move: the
// instrument plays unbent and sounds exactly like a fresh instance.
TEST_F(Vst3State, AHostSendingBackEveryValueAfterARestoreChangesNothing)
{
  MemoryStream stream;
  ASSERT_EQ(mSaved.mComponent->getState(&stream), kResultOk);
  int64 pos = 0;
  stream.seek(0, IBStream::kIBSeekSet, &pos);
  Instance restored;
  ASSERT_TRUE(restored.Start(48000.0, 480, kSample64));
  ASSERT_EQ(restored.mComponent->setState(&stream), kResultOk);
  ParameterChanges everything;
  for (int32 i = 0; i < restored.mController->getParameterCount(); ++i)
  {
    ParameterInfo info{};
    ASSERT_EQ(restored.mController->getParameterInfo(i, info), kResultOk);
    const ParamValue value = restored.mController->getParamNormalized(info.id);
    if (info.flags & ParameterInfo::kIsHidden)
    {
      EXPECT_EQ(value, info.defaultNormalizedValue) << Ascii(info.title);
    }
    everything.Add(info.id, 0, value);
  }
  ASSERT_EQ(restored.Process(480, &everything).mResult, kResultOk);
  const std::vector<double> heard = PlayA4(restored);

  Instance fresh;
  ASSERT_TRUE(fresh.Start(48000.0, 480, kSample64));
  ASSERT_EQ(fresh.Process(480).mResult, kResultOk);
  const std::vector<double> expected = PlayA4(fresh);

  const std::vector<double> tail(heard.begin() + static_cast<long>(heard.size() / 2), heard.end());
  const double hz = FrequencyOf(tail, 48000.0);
  ASSERT_GT(hz, 0.0);
  EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 5.0) << hz << " Hz";
  EXPECT_EQ(heard, expected);
}

} // namespace
} // namespace odltest
