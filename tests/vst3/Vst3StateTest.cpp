// Host state: the plug-in's chunk followed by the bypass word, restored by
// setState; bad streams are refused without harm.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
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

// A stream that holds `bytes` and delivers at most 256 of them a read (as a
// file or a pipe may), but fails from `failAt` on: every byte before it is
// read as usual, and a read that starts there delivers nothing and answers
// kResultFalse. One that cannot tell its size answers tell and seek with
// kNotImplemented. At its end a read comes back empty, or, ending as a file
// does, the read that reaches the end with fewer bytes than asked for
// delivers them and answers kResultFalse, as does every read after it.
class FailingStream : public IBStream
{
public:
  enum class Size
  {
    Told,
    Untold
  };
  enum class End
  {
    EmptyRead,
    AsAFile
  };
  FailingStream(std::vector<uint8> bytes, int64 failAt, Size size = Size::Told, End end = End::EmptyRead)
      : mBytes(std::move(bytes))
      , mFailAt(failAt)
      , mTellsSize(size == Size::Told)
      , mEndsAsAFile(end == End::AsAFile)
  {
  }
  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    if (numBytesRead)
      *numBytesRead = 0;
    if (mPos >= mFailAt)
      return kResultFalse;
    const int64 left = static_cast<int64>(mBytes.size()) - mPos;
    const int64 n = std::min<int64>({numBytes, kPiece, left, mFailAt - mPos});
    if (n > 0)
      std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
    mPos += n;
    if (numBytesRead)
      *numBytesRead = static_cast<int32>(n);
    return mEndsAsAFile && n == left && n < numBytes ? kResultFalse : kResultOk;
  }
  tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
  {
    if (!mTellsSize)
      return kNotImplemented;
    const int64 base = mode == kIBSeekSet ? 0 : (mode == kIBSeekCur ? mPos : static_cast<int64>(mBytes.size()));
    if (base + pos < 0 || base + pos > static_cast<int64>(mBytes.size()))
      return kResultFalse;
    mPos = base + pos;
    if (result)
      *result = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override
  {
    if (!mTellsSize)
      return kNotImplemented;
    if (pos)
      *pos = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  static constexpr int32 kPiece = 256;
  std::vector<uint8> mBytes;
  int64 mFailAt;
  bool mTellsSize;
  bool mEndsAsAFile;
  int64 mPos = 0;
};

// Where in a saved state a read fails: at the end of the parameter block
// (362 doubles), in the bank text, the port names and the extras, before and
// inside the bypass word.
struct FailureCase
{
  const char* name;
  int64 fromStart; // bytes from the start, when >= 0
  int64 fromEnd;   // else bytes before the end
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
  *os << c.name;
}

class Vst3StateReadFailure : public Vst3State, public ::testing::WithParamInterface<FailureCase>
{
protected:
  // A read failing at the case's point is refused and leaves the instance's
  // state as it was; the same bytes ending there without a failure are a
  // short state, taken as far as it goes (its parameter block is whole).
  void ExpectRefusedAndThePreviousStateWhole(FailingStream::Size size)
  {
    for (auto [id, value] : std::vector<std::pair<ParamID, double>>{{0, 0.9}, {29, 0.25}, {181, 1.0}, {189 + 29, 0.25}})
      ASSERT_EQ(mSaved.mController->setParamNormalized(id, value), kResultOk);
    ASSERT_EQ(mRestored.mController->setParamNormalized(1, 0.3), kResultOk);
    MemoryStream saved;
    ASSERT_EQ(mSaved.mComponent->getState(&saved), kResultOk);
    const std::vector<uint8> bytes = Bytes(saved);
    // The points count on the texts after the parameter block: no bank text
    // and no port names, three zero lengths.
    ASSERT_GT(bytes.size(), 362u * 8 + 12);
    EXPECT_EQ(std::vector<uint8>(bytes.begin() + 362 * 8, bytes.begin() + 362 * 8 + 12), std::vector<uint8>(12, 0));
    MemoryStream before;
    ASSERT_EQ(mRestored.mComponent->getState(&before), kResultOk);

    const FailureCase& c = GetParam();
    const int64 failAt = c.fromStart >= 0 ? c.fromStart : static_cast<int64>(bytes.size()) - c.fromEnd;
    ASSERT_GT(failAt, 0);
    ASSERT_LT(failAt, static_cast<int64>(bytes.size()));
    FailingStream failing(bytes, failAt, size);
    EXPECT_NE(mRestored.mComponent->setState(&failing), kResultOk);
    MemoryStream after;
    ASSERT_EQ(mRestored.mComponent->getState(&after), kResultOk);
    EXPECT_EQ(Bytes(after), Bytes(before));

    std::vector<uint8> cut(bytes.begin(), bytes.begin() + failAt);
    FailingStream shortStream(cut, static_cast<int64>(cut.size()) + 1, size);
    EXPECT_EQ(mRestored.mComponent->setState(&shortStream), kResultOk);
  }
};

TEST_P(Vst3StateReadFailure, IsRefusedAndLeavesThePreviousStateWhole)
{
  ExpectRefusedAndThePreviousStateWhole(FailingStream::Size::Told);
}

INSTANTIATE_TEST_SUITE_P(Points, Vst3StateReadFailure,
                         ::testing::Values(FailureCase{"AfterTheParameterBlock", 362 * 8, 0},
                                           FailureCase{"InTheBankTextsLength", 362 * 8 + 2, 0},
                                           FailureCase{"InThePortNames", 362 * 8 + 4 + 2, 0},
                                           FailureCase{"InTheExtras", -1, 20},
                                           FailureCase{"BeforeTheBypassWord", -1, 4},
                                           FailureCase{"InTheBypassWord", -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream that cannot tell its size may end with a failing read (as a file
// stream does), so a failure there cannot be told from the end: the state's
// own layout tells. One that ends inside a section it began (a length, a
// text, the bypass word) was cut short, and is refused. (A failure exactly
// where a section ends reads as a state of an older layout that ends there.)
class Vst3StateReadFailureOfUntoldSize : public Vst3StateReadFailure
{
};

TEST_P(Vst3StateReadFailureOfUntoldSize, InsideASectionIsRefusedAndLeavesThePreviousStateWhole)
{
  ExpectRefusedAndThePreviousStateWhole(FailingStream::Size::Untold);
}

INSTANTIATE_TEST_SUITE_P(Points, Vst3StateReadFailureOfUntoldSize,
                         ::testing::Values(FailureCase{"InTheBankTextsLength", 362 * 8 + 2, 0},
                                           FailureCase{"InThePortNames", 362 * 8 + 4 + 2, 0},
                                           FailureCase{"InTheExtrasLength", 362 * 8 + 4 * 3 + 1, 0},
                                           FailureCase{"InTheExtras", -1, 20}, FailureCase{"InTheBypassWord", -1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A whole state from a stream that cannot tell its size, in both editions,
// however the stream ends: an empty read, a failing read after the last
// bytes, or the last bytes delivered with a failure, as a file stream
// delivers them.
struct UntoldSizeCase
{
  const char* name;
  Bundle bundle;
  bool failsAfterTheEnd;
  FailingStream::End end;
};

void PrintTo(const UntoldSizeCase& c, std::ostream* os)
{
  *os << c.name;
}

class Vst3StateOfUntoldSize : public ::testing::TestWithParam<UntoldSizeCase>
{
};

TEST_P(Vst3StateOfUntoldSize, RestoresWhole)
{
  const UntoldSizeCase& c = GetParam();
  ASSERT_TRUE(LoadedModule::Get(c.bundle).IsLoaded()) << LoadedModule::Get(c.bundle).Error();
  Instance saved(c.bundle), restored(c.bundle);
  ASSERT_TRUE(saved.Start(48000.0, 256, kSample64));
  ASSERT_TRUE(restored.Start(48000.0, 256, kSample64));
  for (auto [id, value] : std::vector<std::pair<ParamID, double>>{{0, 0.9}, {29, 0.25}, {181, 1.0}, {189 + 29, 0.25}})
    ASSERT_EQ(saved.mController->setParamNormalized(id, value), kResultOk);
  MemoryStream stream;
  ASSERT_EQ(saved.mComponent->getState(&stream), kResultOk);
  const std::vector<uint8> bytes = Bytes(stream);

  const int64 size = static_cast<int64>(bytes.size());
  FailingStream untold(bytes, c.failsAfterTheEnd ? size : size + 1, FailingStream::Size::Untold, c.end);
  EXPECT_EQ(restored.mComponent->setState(&untold), kResultOk);
  MemoryStream again;
  ASSERT_EQ(restored.mComponent->getState(&again), kResultOk);
  EXPECT_EQ(Bytes(again), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Vst3StateOfUntoldSize,
    ::testing::Values(
        UntoldSizeCase{"OndrelEmptyRead", Bundle::Instrument, false, FailingStream::End::EmptyRead},
        UntoldSizeCase{"OndrelFailingReadAfterTheEnd", Bundle::Instrument, true, FailingStream::End::EmptyRead},
        UntoldSizeCase{"OndrelLastBytesWithAFailure", Bundle::Instrument, false, FailingStream::End::AsAFile},
        UntoldSizeCase{"OndrelFXEmptyRead", Bundle::Effect, false, FailingStream::End::EmptyRead},
        UntoldSizeCase{"OndrelFXFailingReadAfterTheEnd", Bundle::Effect, true, FailingStream::End::EmptyRead},
        UntoldSizeCase{"OndrelFXLastBytesWithAFailure", Bundle::Effect, false, FailingStream::End::AsAFile}),
    [](const auto& info) { return std::string(info.param.name); });

// What a host such as Ardour does when it reopens a project: it restores the
// state, reads every parameter the controller lists (the hidden MIDI ones
// included) and hands each value back, to the processor as a change and to
// the controller (setParamNormalized, before and after the first idle ticks;
// Ardour keeps the values in single precision). Nothing may leave: no mode
// message, no controller and no System Exclusive for the MKS-80 reach the
// MIDI output, and the instrument then plays, unbent, exactly as an instance
// that was only restored.
class Vst3Restore : public Vst3State, public ::testing::WithParamInterface<bool>
{
};

TEST_P(Vst3Restore, AHostHandingBackEveryValueSendsNothingAndChangesNothing)
{
  const bool single = GetParam();
  for (auto [id, value] : std::vector<std::pair<ParamID, double>>{{17 + 12, 0.4}, {11, 0.75}, {0, 0.8}})
    ASSERT_EQ(mSaved.mController->setParamNormalized(id, value), kResultOk);
  MemoryStream stream;
  ASSERT_EQ(mSaved.mComponent->getState(&stream), kResultOk);

  RunLoop loops[2];
  HostContext contexts[2] = {HostContext(&loops[0]), HostContext(&loops[1])};
  Instance restored, reference;
  Instance* both[2] = {&restored, &reference};
  for (int k = 0; k < 2; ++k)
  {
    ASSERT_TRUE(both[k]->Start(48000.0, 480, kSample64, &contexts[k]));
    int64 pos = 0;
    stream.seek(0, IBStream::kIBSeekSet, &pos);
    ASSERT_EQ(both[k]->mComponent->setState(&stream), kResultOk);
    stream.seek(0, IBStream::kIBSeekSet, &pos);
    ASSERT_EQ(both[k]->mController->setComponentState(&stream), kResultOk);
  }

  ParameterChanges everything;
  std::vector<std::pair<ParamID, ParamValue>> values;
  for (int32 i = 0; i < restored.mController->getParameterCount(); ++i)
  {
    ParameterInfo info{};
    ASSERT_EQ(restored.mController->getParameterInfo(i, info), kResultOk);
    ParamValue value = restored.mController->getParamNormalized(info.id);
    if (info.flags & ParameterInfo::kIsHidden)
    {
      EXPECT_EQ(value, info.defaultNormalizedValue) << Ascii(info.title);
    }
    if (single)
      value = static_cast<float>(value);
    everything.Add(info.id, 0, value);
    values.emplace_back(info.id, value);
  }
  auto toTheController = [&]
  {
    for (auto [id, value] : values)
      ASSERT_EQ(restored.mController->setParamNormalized(id, value), kResultOk);
  };
  toTheController();

  EventList note;
  note.AddNoteOn(0, 69, 0.9f);
  std::vector<double> heard, expected;
  std::vector<Event> sent;
  for (int b = 0; b < 60; ++b)
  {
    const auto mine = restored.Process(480, b == 0 ? &everything : nullptr, b == 10 ? &note : nullptr);
    const auto theirs = reference.Process(480, nullptr, b == 10 ? &note : nullptr);
    ASSERT_EQ(mine.mResult, kResultOk);
    // The note itself passes through to the output; nothing else may.
    for (const Event& e : mine.mOut.mEvents)
      if (e.type != Event::kNoteOnEvent)
        sent.push_back(e);
    heard.insert(heard.end(), mine.mLeft.begin(), mine.mLeft.end());
    expected.insert(expected.end(), theirs.mLeft.begin(), theirs.mLeft.end());
    if (b % 2 == 1)
      for (RunLoop& loop : loops)
        loop.Pump(); // an idle tick every 20 ms
    if (b == 5)
      toTheController(); // the host reads its controls again
  }
  EXPECT_TRUE(sent.empty()) << sent.size() << " events, the first of type " << (sent.empty() ? -1 : sent[0].type);
  const std::vector<double> tail(heard.begin() + static_cast<long>(heard.size() / 2), heard.end());
  const double hz = FrequencyOf(tail, 48000.0);
  ASSERT_GT(hz, 0.0);
  EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 5.0) << hz << " Hz"; // unbent
  if (single)
  {
    // The values came back rounded to single precision: the same sound,
    // within what that rounding moves.
    double peak = 0.0, worst = 0.0;
    for (size_t k = 0; k < heard.size(); ++k)
    {
      peak = std::max(peak, std::fabs(expected[k]));
      worst = std::max(worst, std::fabs(heard[k] - expected[k]));
    }
    EXPECT_GT(peak, 0.01);
    EXPECT_LT(worst, 1e-4 * peak);
  }
  else
    EXPECT_EQ(heard, expected);
}

INSTANTIATE_TEST_SUITE_P(Precision, Vst3Restore, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Single" : "Double"; });

} // namespace
} // namespace odltest
