// The effect edition's bundle, OndrelFX.vst3, in the test host: its class,
// its buses, audio from the input through the rack to the output, bypass and
// the state round trip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Vst3TestHost.h"
#include "public.sdk/source/common/memorystream.h"

namespace odltest
{
namespace
{

// Sample rate shared by the test signals, the DC-blocker model and every Start call, so the
// reference filter matches the engine's rate.
constexpr double kRate = 48000.0;
// Parameter ids as the plug-in numbers them; AddDistortion reaches further slot-0 parameters as
// kSlot0Type plus 2, 3 and 4.
constexpr ParamID kMasterId = 0;
constexpr ParamID kSlot0Type = 117;
constexpr ParamID kSlot1Type = 126;
constexpr ParamID kSlot1Bypass = 164;
// Plain value of the slot-type parameter that selects a distortion; Normalized turns it into the
// value sent in a change.
constexpr double kDistortion = 9.0;

std::vector<double> Sine(int frames, double freq, double amplitude, double phase = 0.0)
{
  // Sample i is amplitude * sin(phase + 2*pi*freq*i/kRate); at 440 Hz one cycle spans about 109
  // samples.
  std::vector<double> x(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    x[static_cast<size_t>(i)] = amplitude * std::sin(phase + 2.0 * M_PI * freq * i / kRate);
  return x;
}

// The output stage's DC blocker with nothing else in the way: a one-pole
// high-pass at 18 Hz.
std::vector<double> DcBlocked(const std::vector<double>& x)
{
  // The pole is c = 1 - 2*pi*18/48000, about 0.99764, and each output is y[n] = x[n] - x[n-1] +
  // c*y[n-1] from a zero state; a unit step gives 1, then 0.99764, then about 0.99529, decaying
  // toward zero.
  const double c = 1.0 - 2.0 * M_PI * 18.0 / kRate;
  std::vector<double> y(x.size());
  double x1 = 0.0, y1 = 0.0;
  for (size_t i = 0; i < x.size(); ++i)
  {
    y[i] = x[i] - x1 + c * y1;
    x1 = x[i];
    y1 = y[i];
  }
  return y;
}

struct Stereo
{
  std::vector<double> left, right;
};

// Plays `input` (one or two channels) through in blocks of 480.
Stereo Play(Instance& instance, const std::vector<std::vector<double>>& input, ParameterChanges* first = nullptr)
{
  Stereo out;
  // The frame count comes from the first channel; with no channels there are no blocks and the
  // output is empty.
  const size_t frames = input.empty() ? 0 : input[0].size();
  for (size_t pos = 0; pos < frames; pos += 480)
  {
    Instance::AudioIn in;
    for (const auto& ch : input)
      in.mChannels.emplace_back(ch.begin() + static_cast<long>(pos),
                                ch.begin() + static_cast<long>(std::min(frames, pos + 480)));
    // The last block may be short: 1000 frames play as 480, 480 and 40.
    const int n = static_cast<int>(std::min<size_t>(480, frames - pos));
    // The parameter changes go only with the first block, at the offsets they were added with.
    const auto block = instance.Process(n, pos == 0 ? first : nullptr, nullptr, nullptr, &in);
    EXPECT_EQ(block.mResult, kResultOk);
    out.left.insert(out.left.end(), block.mLeft.begin(), block.mLeft.end());
    out.right.insert(out.right.end(), block.mRight.begin(), block.mRight.end());
  }
  return out;
}

double Normalized(Instance& instance, ParamID id, double plain)
{
  // Uses the controller's own plain-to-normalized mapping, so a change carries what the plug-in
  // itself would send for that plain value.
  return instance.mController->plainParamToNormalized(id, plain);
}

// Slot 0 as a distortion with drive, at 0 dB output level, fully wet.
void AddDistortion(Instance& instance, ParameterChanges& changes)
{
  // The slot type needs the controller's mapping; the other three parameters are sent as
  // normalized values directly.
  changes.Add(kSlot0Type, 0, Normalized(instance, kSlot0Type, kDistortion));
  changes.Add(kSlot0Type + 2, 0, 0.8);
  changes.Add(kSlot0Type + 3, 0, 0.5);
  changes.Add(kSlot0Type + 4, 0, 1.0);
}

ParamID BypassId(IEditController& controller)
{
  // Returns the first parameter flagged kIsBypass; when none is flagged it returns 0, which is
  // also kMasterId.
  for (int32 i = 0; i < controller.getParameterCount(); ++i)
  {
    ParameterInfo info{};
    controller.getParameterInfo(i, info);
    if (info.flags & ParameterInfo::kIsBypass)
      return info.id;
  }
  return 0;
}

class Vst3EffectEdition : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Stops each test early, with the loader's error text, when the effect bundle could not be
    // loaded.
    ASSERT_TRUE(LoadedModule::Get(Bundle::Effect).IsLoaded()) << LoadedModule::Get(Bundle::Effect).Error();
  }
};

TEST_F(Vst3EffectEdition, OffersOneEffectClassWhoseIdDiffersFromTheInstrumentsOnlyInItsLastWord)
{
  IPluginFactory* factory = LoadedModule::Get(Bundle::Effect).Factory();
  ASSERT_EQ(factory->countClasses(), 1);
  IPluginFactory2* factory2 = nullptr;
  ASSERT_EQ(factory->queryInterface(IPluginFactory2_iid, reinterpret_cast<void**>(&factory2)), kResultOk);
  PClassInfo2 info;
  ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
  factory2->release();
  PClassInfo2 instrument;
  IPluginFactory2* instrumentFactory = nullptr;
  ASSERT_EQ(LoadedModule::Get(Bundle::Instrument)
                .Factory()
                ->queryInterface(IPluginFactory2_iid, reinterpret_cast<void**>(&instrumentFactory)),
            kResultOk);
  ASSERT_EQ(instrumentFactory->getClassInfo2(0, &instrument), kResultOk);
  instrumentFactory->release();

  // The first 12 bytes of the class id must match the instrument's, and the last four must be the
  // effect's own tag.
  EXPECT_EQ(std::memcmp(info.cid, instrument.cid, 12), 0);
  EXPECT_EQ(std::memcmp(info.cid + 12, "ODfx", 4), 0);
  EXPECT_EQ(std::memcmp(info.cid, OndrelFxClassId(), 16), 0);
  EXPECT_STREQ(info.name, "Ondrel FX");
  EXPECT_STREQ(info.category, "Audio Module Class");
  EXPECT_STREQ(info.subCategories, "Fx");
  // The class flags must be exactly 2, and the cardinality 0x7FFFFFFF, the SDK's value for any
  // number of instances.
  EXPECT_EQ(info.classFlags, 2u);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(info.version, "1.0.16");
  EXPECT_STREQ(info.sdkVersion, "VST 3.8.0");

  // Neither factory makes the other's class.
  void* obj = nullptr;
  // Asking the effect factory for the instrument's class must fail and leave obj null.
  EXPECT_NE(factory->createInstance(reinterpret_cast<FIDString>(OndrelClassId()),
                                    reinterpret_cast<FIDString>(IComponent_iid), &obj),
            kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3EffectEdition, HasAStereoInputAndOutputAndNoMidiBuses)
{
  Instance fx(Bundle::Effect);
  ASSERT_TRUE(fx.Ok());
  EXPECT_EQ(fx.mComponent->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(fx.mComponent->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(fx.mComponent->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(fx.mComponent->getBusCount(kEvent, kOutput), 0);
  BusInfo bus{};
  ASSERT_EQ(fx.mComponent->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_NE(fx.mComponent->getBusInfo(kEvent, kInput, 0, bus), kResultOk);

  SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, quad = SpeakerArr::k40Cine;
  // Stereo and mono inputs are accepted and the mono choice sticks, as getBusArrangement reports;
  // no input bus, or a four-channel input, is refused.
  EXPECT_EQ(fx.mProcessor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
  EXPECT_EQ(fx.mProcessor->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  SpeakerArrangement arr = 0;
  ASSERT_EQ(fx.mProcessor->getBusArrangement(kInput, 0, arr), kResultOk);
  EXPECT_EQ(arr, SpeakerArr::kMono);
  EXPECT_NE(fx.mProcessor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_NE(fx.mProcessor->setBusArrangements(&quad, 1, &stereo, 1), kResultTrue);

  IMidiMapping* mapping = nullptr;
  ASSERT_EQ(fx.mComponent->queryInterface(IMidiMapping_iid, reinterpret_cast<void**>(&mapping)), kResultOk);
  ParamID id = 0;
  // Controller 7 on channel 0 of bus 0 has no parameter assigned.
  EXPECT_NE(mapping->getMidiControllerAssignment(0, 0, 7, id), kResultTrue);
  mapping->release();

  // The instrument keeps its buses.
  Instance synth;
  EXPECT_EQ(synth.mComponent->getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(synth.mComponent->getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(synth.mComponent->getBusCount(kEvent, kOutput), 1);
}

TEST_F(Vst3EffectEdition, ItsEditorViewHasTheOneFixedSize)
{
  Instance fx(Bundle::Effect);
  ASSERT_TRUE(fx.Ok());
  IPlugView* view = fx.mController->createView(ViewType::kEditor);
  ASSERT_NE(view, nullptr);
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 900);
  EXPECT_EQ(size.getHeight(), 200);
  ViewRect wanted(0, 0, 1400, 700);
  // Any requested size is accepted but rewritten to 900 by 200, so the view keeps that one size.
  EXPECT_EQ(view->checkSizeConstraint(&wanted), kResultTrue);
  EXPECT_EQ(wanted.getWidth(), 900);
  EXPECT_EQ(wanted.getHeight(), 200);
  view->release();
}

// Audio in -> rack -> audio out, in both sample sizes.
class Vst3EffectAudio : public Vst3EffectEdition, public ::testing::WithParamInterface<int32>
{
};

TEST_P(Vst3EffectAudio, TheInputReachesTheOutputThroughTheRack)
{
  // The tolerance is 1e-12 for double processing and 2e-6 for float, where each sample is rounded
  // to single precision.
  const double tolerance = GetParam() == kSample64 ? 1e-12 : 2e-6;
  const auto left = Sine(9600, 440.0, 0.5);
  const auto right = Sine(9600, 660.0, 0.25, 1.0);

  // Slots Off and Master at its 0 dB default: the DC blocker only.
  Instance plain(Bundle::Effect);
  ASSERT_TRUE(plain.Start(kRate, 480, GetParam()));
  const Stereo out = Play(plain, {left, right});
  const auto wantL = DcBlocked(left), wantR = DcBlocked(right);
  // With the slots off, the output must equal the DcBlocked model sample by sample, so any other
  // processing in this path fails here.
  for (size_t i = 0; i < left.size(); ++i)
  {
    ASSERT_NEAR(out.left[i], wantL[i], tolerance) << i;
    ASSERT_NEAR(out.right[i], wantR[i], tolerance) << i;
  }

  // A distortion in the first slot changes the sound; the signal still
  // flows and stays bounded.
  Instance driven(Bundle::Effect);
  ASSERT_TRUE(driven.Start(kRate, 480, GetParam()));
  ParameterChanges slot;
  AddDistortion(driven, slot);
  const Stereo dist = Play(driven, {left, right}, &slot);
  double diff = 0.0, energy = 0.0;
  // Only the second half, samples 4800 to 9599, is measured; the distorted left output must stay
  // finite and below 4 in magnitude.
  for (size_t i = 4800; i < left.size(); ++i)
  {
    ASSERT_TRUE(std::isfinite(dist.left[i]));
    ASSERT_LT(std::fabs(dist.left[i]), 4.0);
    diff += std::fabs(dist.left[i] - out.left[i]);
    energy += std::fabs(dist.left[i]);
  }
  // Both means are over 4800 samples: on average the distortion must move the signal by more than
  // 1e-3 from the plain run and keep a level above 1e-2.
  EXPECT_GT(diff / 4800.0, 1e-3);
  EXPECT_GT(energy / 4800.0, 1e-2);
}

TEST_P(Vst3EffectAudio, AMonoInputFeedsBothOutputs)
{
  Instance fx(Bundle::Effect);
  SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
  // The mono arrangement is set before Start, so processing begins with one input channel.
  ASSERT_EQ(fx.mProcessor->setBusArrangements(&mono, 1, &stereo, 1), kResultTrue);
  ASSERT_TRUE(fx.Start(kRate, 480, GetParam()));
  const auto in = Sine(4800, 500.0, 0.5);
  const Stereo out = Play(fx, {in});
  // Exact equality: the single input channel must reach left and right identically.
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_EQ(out.left[i], out.right[i]) << i;
  // Sample 1000 must be nonzero, so two identical but silent outputs do not pass.
  EXPECT_GT(std::fabs(out.left[1000]), 0.0);

  // No input at all: silence.
  Instance none(Bundle::Effect);
  ASSERT_TRUE(none.Start(kRate, 480, GetParam()));
  // No AudioIn is passed for this block; the left output must then be all zeros.
  const auto block = none.Process(480);
  EXPECT_EQ(block.mResult, kResultOk);
  for (double v : block.mLeft)
    ASSERT_EQ(v, 0.0);
}

TEST_P(Vst3EffectAudio, BypassedItPassesTheInputThroughUnchanged)
{
  Instance fx(Bundle::Effect);
  ASSERT_TRUE(fx.Start(kRate, 480, GetParam()));
  ParameterChanges changes;
  // Bypass on, with master at -20 dB and a distortion in slot 0, all at offset 0: none of them may
  // change the output.
  changes.Add(BypassId(*fx.mController), 0, 1.0);
  changes.Add(kMasterId, 0, Normalized(fx, kMasterId, -20.0));
  changes.Add(kSlot0Type, 0, Normalized(fx, kSlot0Type, kDistortion));
  const auto left = Sine(2400, 300.0, 0.5), right = Sine(2400, 200.0, 0.3);
  const Stereo out = Play(fx, {left, right}, &changes);
  for (size_t i = 0; i < left.size(); ++i)
  {
    // Exact comparison against the input, rounded to float first when processing in single
    // precision; not even the DC blocker may act.
    ASSERT_EQ(out.left[i], static_cast<double>(GetParam() == kSample64 ? left[i] : static_cast<float>(left[i])));
    ASSERT_EQ(out.right[i], static_cast<double>(GetParam() == kSample64 ? right[i] : static_cast<float>(right[i])));
  }
}

// Where an output channel is silent (all zero) its silence flag is set, and
// nowhere else: through silence, a signal and the tail that follows it.
TEST_P(Vst3EffectAudio, TheSilenceFlagsTellWhichOutputsAreSilent)
{
  Instance fx(Bundle::Effect);
  ASSERT_TRUE(fx.Start(kRate, 480, GetParam()));
  const std::vector<double> quiet(480, 0.0);
  int silentBlocks = 0;
  auto play = [&](const std::vector<double>& left, const std::vector<double>& right)
  {
    Instance::AudioIn in;
    in.mChannels = {left, right};
    const auto block = fx.Process(480, nullptr, nullptr, nullptr, &in);
    EXPECT_EQ(block.mResult, kResultOk);
    // A channel counts as silent when every sample is exactly zero; bit 0 of the flags is left and
    // bit 1 is right.
    const bool silent[2] = {std::all_of(block.mLeft.begin(), block.mLeft.end(), [](double x) { return x == 0.0; }),
                            std::all_of(block.mRight.begin(), block.mRight.end(), [](double x) { return x == 0.0; })};
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ((block.mSilenceFlags >> c) & 1u, silent[c] ? 1u : 0u) << "channel " << c;
    // silentBlocks counts consecutive blocks with both channels silent and resets on any block
    // that is not.
    silentBlocks = silent[0] && silent[1] ? silentBlocks + 1 : 0;
    return block.mSilenceFlags;
  };
  for (int b = 0; b < 20; ++b)
    ASSERT_EQ(play(quiet, quiet), 3u) << "silence, block " << b;
  const auto sine = Sine(480, 440.0, 0.5);
  for (int b = 0; b < 10; ++b)
    ASSERT_EQ(play(sine, quiet), 2u) << "left playing, block " << b;
  // The DC blocker's tail dies away; then the flags come back.
  for (int b = 0; b < 2000 && silentBlocks < 5; ++b)
    play(quiet, quiet);
  // Up to 2000 quiet blocks (960000 frames, 20 seconds) are allowed for five silent blocks in a
  // row, and play checks the flags on each of them.
  EXPECT_EQ(silentBlocks, 5);
}

// Names the instances Float and Double after the sample size.
INSTANTIATE_TEST_SUITE_P(SampleSizes, Vst3EffectAudio, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return info.param == kSample64 ? "Double" : "Float"; });

// The state round trip: a second instance restored from the first one's state
// holds the same values and, both restarted, sounds exactly like it.
TEST_F(Vst3EffectEdition, StateRoundTripRestoresTheRackAndTheSound)
{
  Instance saved(Bundle::Effect);
  // Both instances process in double precision, so their outputs can be compared exactly.
  ASSERT_TRUE(saved.Start(kRate, 480, kSample64));
  ParameterChanges changes;
  changes.Add(kMasterId, 0, Normalized(saved, kMasterId, -6.0));
  AddDistortion(saved, changes);
  changes.Add(kSlot1Type, 0, Normalized(saved, kSlot1Type, 4.0)); // a delay, bypassed
  changes.Add(kSlot1Bypass, 0, 1.0);
  const auto left = Sine(4800, 440.0, 0.5), right = Sine(4800, 220.0, 0.4);
  // Playing one pass delivers the changes to the plug-in before its state is read.
  Play(saved, {left, right}, &changes);

  MemoryStream stream;
  ASSERT_EQ(saved.mComponent->getState(&stream), kResultOk);
  int64 pos = 0;
  // getState leaves the stream at its end; seeking back to 0 lets setState read it from the start.
  stream.seek(0, IBStream::kIBSeekSet, &pos);
  Instance restored(Bundle::Effect);
  ASSERT_TRUE(restored.Start(kRate, 480, kSample64));
  ASSERT_EQ(restored.mComponent->setState(&stream), kResultOk);
  // Every parameter id from 0 to 377 must hold the same normalized value in both controllers.
  for (ParamID id = 0; id < 378; ++id)
    ASSERT_EQ(restored.mController->getParamNormalized(id), saved.mController->getParamNormalized(id)) << id;

  // Restart both (a new processing setup prepares the engine afresh).
  for (Instance* instance : {&saved, &restored})
  {
    instance->mComponent->setActive(false);
    ProcessSetup setup{kRealtime, kSample64, 480, kRate};
    ASSERT_EQ(instance->mProcessor->setupProcessing(setup), kResultOk);
    instance->mComponent->setActive(true);
  }
  const Stereo a = Play(saved, {left, right});
  const Stereo b = Play(restored, {left, right});
  Instance fresh(Bundle::Effect);
  ASSERT_TRUE(fresh.Start(kRate, 480, kSample64));
  // A fresh instance at its defaults is the reference for checking that the restored settings
  // change the sound.
  const Stereo c = Play(fresh, {left, right});
  double differsFromDefault = 0.0;
  for (size_t i = 0; i < left.size(); ++i)
  {
    // The saved and restored outputs must match bit for bit.
    ASSERT_EQ(a.left[i], b.left[i]) << i;
    ASSERT_EQ(a.right[i], b.right[i]) << i;
    differsFromDefault += std::fabs(a.left[i] - c.left[i]);
  }
  // The summed absolute left-channel difference from the defaults, over 4800 samples, must exceed
  // 1.0, so matching outputs cannot come from two instances that both sound like the defaults.
  EXPECT_GT(differsFromDefault, 1.0);
}

} // namespace
} // namespace odltest
