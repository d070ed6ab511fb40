// The instance's life as a host drives it: buses, processing set-up,
// activation, process() in its odd forms, 32- and 64-bit audio, MIDI in and
// out, and the host's run loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "Vst3TestHost.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "tests/support/CaseName.h"

namespace odltest
{
namespace
{

// Drives whole plug-in instances through the host-side lifecycle: bus layout, setupProcessing with
// accepted and refused sample rates, activation, process() calls with odd inputs, 32- and 64-bit
// audio, MIDI events in and out, bypass, and the idle timer on a host run loop. Most tests build
// an Instance, call Start with a rate, an announced block size and a sample size, then call
// Process for blocks whose rendered channels come back as vectors of doubles. AllFinite and Peak
// check those vectors for non-finite samples and loudness. Value-parameterized suites cover rate
// lists, oversampling factors and both sample sizes.
bool AllFinite(const std::vector<double>& v)
{
  for (double x : v)
    if (!std::isfinite(x))
      return false;
  return true;
}

// Largest absolute sample; 0.0 for an empty or all-zero vector, so it doubles as a silence test.
double Peak(const std::vector<double>& v)
{
  double p = 0.0;
  for (double x : v)
    p = std::max(p, std::fabs(x));
  return p;
}

class Vst3Process : public ::testing::Test
{
protected:
  // Only checks that the module loaded; each test builds and starts its own Instance.
  void SetUp() override { ASSERT_TRUE(LoadedModule::Get().IsLoaded()) << LoadedModule::Get().Error(); }
};

TEST_F(Vst3Process, HasNoAudioInputOneStereoOutputAndOneEventBusEachWay)
{
  Instance instance;
  ASSERT_TRUE(instance.Ok());
  IComponent& c = *instance.mComponent;
  EXPECT_EQ(c.getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(c.getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c.getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(c.getBusCount(kEvent, kOutput), 1);
  BusInfo bus;
  ASSERT_EQ(c.getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  // With no audio inputs, bus 0 on the input side must not exist.
  EXPECT_NE(c.getBusInfo(kAudio, kInput, 0, bus), kResultOk);
  SpeakerArrangement arr = 0;
  ASSERT_EQ(instance.mProcessor->getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
  SpeakerArrangement mono = SpeakerArr::kMono;
  // A mono output is refused while stereo is accepted, so the output layout stays fixed at stereo.
  EXPECT_NE(instance.mProcessor->setBusArrangements(nullptr, 0, &mono, 1), kResultTrue);
  SpeakerArrangement stereo = SpeakerArr::kStereo;
  EXPECT_EQ(instance.mProcessor->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
}

TEST_F(Vst3Process, ProcessesBothSampleSizes)
{
  Instance instance;
  ASSERT_TRUE(instance.Ok());
  EXPECT_EQ(instance.mProcessor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(instance.mProcessor->canProcessSampleSize(kSample64), kResultTrue);
}

class Vst3RefusedRate : public Vst3Process, public ::testing::WithParamInterface<double>
{
};

TEST_P(Vst3RefusedRate, SetupProcessingRefusesTheRate)
{
  Instance instance;
  ASSERT_TRUE(instance.Ok());
  HostContext context;
  ASSERT_EQ(instance.mComponent->initialize(&context), kResultOk);
  // Block size 512 at the parameterized rate; the argument order follows ProcessSetup: mode,
  // sample size, max block, rate.
  ProcessSetup setup{kRealtime, kSample64, 512, GetParam()};
  const tresult result = instance.mProcessor->setupProcessing(setup);
  // Either refusal code is accepted; the value is streamed on failure.
  EXPECT_TRUE(result == kResultFalse || result == kInvalidArgument) << result;
  // The refusal harms nothing: a sound rate is taken afterwards.
  ProcessSetup sound{kRealtime, kSample64, 512, 48000.0};
  EXPECT_EQ(instance.mProcessor->setupProcessing(sound), kResultOk);
  instance.mComponent->terminate();
}

// Zero, negative, NaN and infinite rates are all refused.
INSTANTIATE_TEST_SUITE_P(ZeroNegativeOrNotANumber, Vst3RefusedRate,
                         ::testing::Values(0.0, -1.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                                           std::numeric_limits<double>::infinity()),
                         odl::test::Prefixed("Rate"));
// Above 1,536,000 Hz (8 x 192 kHz) the engine's memory would grow without
// bound; such a rate is refused before anything is allocated.
INSTANTIATE_TEST_SUITE_P(AboveTheHighestRate, Vst3RefusedRate, ::testing::Values(1536000.5, 5e7, 1e9, 1e300),
                         odl::test::Prefixed("Rate"));

TEST_F(Vst3Process, TheHighestRateRendersFiniteAudio)
{
  Instance instance;
  // Exactly 1536000 Hz is the top accepted rate, so it must start and render.
  ASSERT_TRUE(instance.Start(1536000.0, 1024, kSample32));
  EventList events;
  events.AddNoteOn(0, 60, 1.f);
  double peak = 0.0;
  // 40 blocks of 1024 frames at this rate is about 27 ms, enough for the note to be heard.
  for (int b = 0; b < 40; ++b)
  {
    const auto block = instance.Process(1024, nullptr, b == 0 ? &events : nullptr);
    ASSERT_EQ(block.mResult, kResultOk);
    ASSERT_TRUE(AllFinite(block.mLeft) && AllFinite(block.mRight)) << "block " << b;
    peak = std::max({peak, Peak(block.mLeft), Peak(block.mRight)});
  }
  EXPECT_GT(peak, 1e-4) << "the note should sound";
  // The upper bound of 4.0 catches an unstable filter without fixing the exact level.
  EXPECT_LT(peak, 4.0);
}

// Below 1000 Hz the output's DC blocker would grow without bound (from about
// 56.5 Hz down) or boost the highest frequencies.
INSTANTIATE_TEST_SUITE_P(BelowTheLowestRate, Vst3RefusedRate, ::testing::Values(1.0, 10.0, 30.0, 56.0, 57.0, 999.9),
                         odl::test::Prefixed("Rate"));

class Vst3ValidatorRate : public Vst3Process, public ::testing::WithParamInterface<double>
{
};

// Every rate Steinberg's validator tries is taken and processed.
TEST_P(Vst3ValidatorRate, IsTakenAndProcessed)
{
  Instance instance;
  // One short 64-frame block is enough to show the rate is taken and processing stays finite.
  ASSERT_TRUE(instance.Start(GetParam(), 64, kSample32));
  EventList events;
  events.AddNoteOn(0, 60, 1.f);
  const auto block = instance.Process(64, nullptr, &events);
  EXPECT_EQ(block.mResult, kResultOk);
  EXPECT_TRUE(AllFinite(block.mLeft));
  EXPECT_TRUE(AllFinite(block.mRight));
}

// Includes odd rates with fractions so that the rate is not assumed to be a common value.
INSTANTIATE_TEST_SUITE_P(Rates, Vst3ValidatorRate,
                         ::testing::Values(22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0,
                                           1234.5678, 12345.678, 123456.78, 1234567.8),
                         odl::test::Prefixed("Rate"));

class Vst3LowestRate : public Vst3Process, public ::testing::WithParamInterface<double>
{
};

// The validator's odd lowest rate renders a loud resonant chord finite and
// bounded for seconds, at each oversampling factor.
TEST_P(Vst3LowestRate, RendersFiniteBoundedOutput)
{
  // Parameter ids used below: 115 Oversampling, 3 Key Mode, 30 and 79 the upper and lower
  // resonance.
  constexpr ParamID kOversampling = 115, kKeyMode = 3, kUpperResonance = 30, kLowerResonance = 79;
  Instance instance;
  ASSERT_TRUE(instance.Start(1234.5678, 256, kSample64));
  ParameterChanges changes;
  changes.Add(kOversampling, 0, GetParam());
  // Key Mode 1.0 is its last value, "Dual", so both layers sound; both resonances are set high to
  // stress the filters.
  changes.Add(kKeyMode, 0, 1.0);
  changes.Add(kUpperResonance, 0, 1.0);
  changes.Add(kLowerResonance, 0, 0.8);
  EventList events;
  for (int note : {36, 48, 60, 67, 72, 84, 96, 108})
    events.AddNoteOn(0, note, 1.f);
  double peak = 0.0;
  // 30 blocks of 256 frames at about 1234.57 Hz is about 6.2 s of audio.
  for (int b = 0; b < 30; ++b)
  {
    const auto block = instance.Process(256, b == 0 ? &changes : nullptr, b == 0 ? &events : nullptr);
    ASSERT_EQ(block.mResult, kResultOk);
    ASSERT_TRUE(AllFinite(block.mLeft) && AllFinite(block.mRight)) << "block " << b;
    peak = std::max({peak, Peak(block.mLeft), Peak(block.mRight)});
  }
  EXPECT_GT(peak, 1e-3);
  EXPECT_LT(peak, 4.0);
}

INSTANTIATE_TEST_SUITE_P(Oversampling, Vst3LowestRate, ::testing::Values(0.0, 0.5, 1.0),
                         [](const auto& info)
                         { return std::string(info.param == 0.0 ? "1x" : (info.param == 0.5 ? "2x" : "4x")); });

class Vst3SilenceFlags : public Vst3Process, public ::testing::WithParamInterface<int32>
{
};

// Where an output channel is silent (all zero) its silence flag is set, and
// nowhere else: before a note, while it sounds, and after it has died away.
TEST_P(Vst3SilenceFlags, TellWhichOutputsAreSilent)
{
  Instance instance;
  ASSERT_TRUE(instance.Start(48000.0, 480, GetParam()));
  int silentBlocks = 0;
  auto play = [&](EventList* events)
  {
    const auto block = instance.Process(480, nullptr, events);
    EXPECT_EQ(block.mResult, kResultOk);
    // A channel counts as silent only when every sample is exactly zero.
    const bool silent[2] = {std::all_of(block.mLeft.begin(), block.mLeft.end(), [](double x) { return x == 0.0; }),
                            std::all_of(block.mRight.begin(), block.mRight.end(), [](double x) { return x == 0.0; })};
    for (int c = 0; c < 2; ++c)
      EXPECT_EQ((block.mSilenceFlags >> c) & 1u, silent[c] ? 1u : 0u) << "channel " << c;
    // Counts consecutive blocks where both channels are silent and resets on any sound.
    silentBlocks = silent[0] && silent[1] ? silentBlocks + 1 : 0;
    return block.mSilenceFlags;
  };
  for (int b = 0; b < 10; ++b)
    ASSERT_EQ(play(nullptr), 3u) << "before the note, block " << b;
  EventList on;
  on.AddNoteOn(0, 60, 1.f);
  play(&on);
  for (int b = 0; b < 20; ++b)
    ASSERT_EQ(play(nullptr), 0u) << "while the note sounds, block " << b;
  EventList off;
  off.AddNoteOff(0, 60);
  play(&off);
  // Plays up to 3000 blocks (30 s at 480 frames) and stops once five silent blocks in a row have
  // been seen after the release.
  for (int b = 0; b < 3000 && silentBlocks < 5; ++b)
    play(nullptr);
  EXPECT_EQ(silentBlocks, 5);
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, Vst3SilenceFlags, ::testing::Values(kSample32, kSample64),
                         [](const auto& info) { return info.param == kSample64 ? "Double" : "Float"; });

TEST_F(Vst3Process, DeactivatingWithoutActivationIsAccepted)
{
  Instance instance;
  ASSERT_TRUE(instance.Ok());
  HostContext context;
  ASSERT_EQ(instance.mComponent->initialize(&context), kResultOk);
  // setActive(false) on a never-activated component must succeed rather than fail.
  EXPECT_EQ(instance.mComponent->setActive(false), kResultOk);
  EXPECT_EQ(instance.mComponent->terminate(), kResultOk);
}

TEST_F(Vst3Process, AFlushWithoutBuffersStillAppliesParameterChanges)
{
  Instance instance;
  ASSERT_TRUE(instance.Start(48000.0, 512, kSample64));
  ParameterChanges changes;
  changes.Add(1, 0, 0.75); // "Tune"
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample64;
  // Zero frames and no output buffers form a flush; the parameter changes must still reach the
  // controller.
  data.numSamples = 0;
  data.inputParameterChanges = &changes;
  EXPECT_EQ(instance.mProcessor->process(data), kResultOk);
  // The 1e-3 tolerance allows for the value passing through the processor back to the controller.
  EXPECT_NEAR(instance.mController->getParamNormalized(1), 0.75, 1e-3);

  // Frames announced but no buffers: nothing is written anywhere.
  data.numSamples = 128;
  // A fresh ParameterChanges replaces the applied one so only the new value 0.25 is delivered.
  changes = ParameterChanges();
  changes.Add(1, 0, 0.25);
  EXPECT_EQ(instance.mProcessor->process(data), kResultOk);
  EXPECT_NEAR(instance.mController->getParamNormalized(1), 0.25, 1e-3);
}

TEST_F(Vst3Process, ProcessingBeforeSetUpGivesSilence)
{
  Instance instance;
  ASSERT_TRUE(instance.Ok());
  HostContext context;
  ASSERT_EQ(instance.mComponent->initialize(&context), kResultOk);
  // Buffers are pre-filled with 0.5 so the test can see that the plug-in overwrote them with
  // zeros.
  std::vector<float> left(64, 0.5f), right(64, 0.5f);
  float* channels[2] = {left.data(), right.data()};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers32 = channels;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 64;
  data.numOutputs = 1;
  data.outputs = &out;
  // No setupProcessing or activation preceded this call, yet it must succeed, write zeros and flag
  // both channels silent.
  EXPECT_EQ(instance.mProcessor->process(data), kResultOk);
  EXPECT_EQ(left, std::vector<float>(64, 0.f));
  EXPECT_EQ(right, std::vector<float>(64, 0.f));
  EXPECT_EQ(out.silenceFlags, 3u);
  instance.mComponent->terminate();
}

TEST_F(Vst3Process, ANormalBlockWithANoteGivesFiniteOutput)
{
  // The same check runs for both sample sizes, each with a fresh instance.
  for (int32 size : {kSample64, kSample32})
  {
    Instance instance;
    ASSERT_TRUE(instance.Start(48000.0, 512, size));
    EventList events;
    events.AddNoteOn(10, 57, 0.8f);
    ProcessContext context{};
    // A playing transport at 128 BPM is supplied so the tempo-dependent path runs as well.
    context.state = ProcessContext::kTempoValid | ProcessContext::kPlaying | ProcessContext::kProjectTimeMusicValid;
    context.tempo = 128.0;
    context.sampleRate = 48000.0;
    double peak = 0.0;
    for (int b = 0; b < 20; ++b)
    {
      const auto block = instance.Process(512, nullptr, b == 0 ? &events : nullptr, &context);
      ASSERT_EQ(block.mResult, kResultOk);
      ASSERT_TRUE(AllFinite(block.mLeft));
      ASSERT_TRUE(AllFinite(block.mRight));
      peak = std::max({peak, Peak(block.mLeft), Peak(block.mRight)});
    }
    EXPECT_GT(peak, 1e-4) << "the note should sound";
    EXPECT_LT(peak, 4.0);
  }
}

// End to end as a host plays it: a note in, a stereo signal out that is
// audible, finite, at the note's pitch, and the same on every run.
TEST_F(Vst3Process, ANoteRendersAtItsPitchAndIdenticallyOnEveryRun)
{
  std::vector<double> first;
  for (int run = 0; run < 2; ++run)
  {
    Instance instance;
    // 100 blocks of 480 frames at 48000 Hz give one second of audio.
    ASSERT_TRUE(instance.Start(48000.0, 480, kSample64));
    EventList events;
    events.AddNoteOn(0, 69, 0.9f); // A4, 440 Hz
    std::vector<double> left, right;
    for (int b = 0; b < 100; ++b)
    {
      const auto block = instance.Process(480, nullptr, b == 0 ? &events : nullptr);
      ASSERT_EQ(block.mResult, kResultOk);
      left.insert(left.end(), block.mLeft.begin(), block.mLeft.end());
      right.insert(right.end(), block.mRight.begin(), block.mRight.end());
    }
    ASSERT_TRUE(AllFinite(left) && AllFinite(right));
    EXPECT_GT(Peak(left), 1e-3);
    EXPECT_GT(Peak(right), 1e-3);
    // Upward zero crossings over the second half second.
    int crossings = 0;
    size_t firstCross = 0, lastCross = 0;
    // The scan starts in the second half so the attack is skipped and the pitch has settled.
    for (size_t i = left.size() / 2 + 1; i < left.size(); ++i)
    {
      if (left[i - 1] < 0.0 && left[i] >= 0.0)
      {
        if (crossings == 0)
          firstCross = i;
        lastCross = i;
        ++crossings;
      }
    }
    ASSERT_GT(crossings, 10);
    ASSERT_GT(lastCross, firstCross);
    // n crossings span n - 1 periods; for example 221 crossings over 24000 samples give 220 *
    // 48000 / 24000 = 440 Hz.
    const double hz = (crossings - 1) * 48000.0 / static_cast<double>(lastCross - firstCross);
    // The error in cents, 1200 * log2(hz / 440), must stay under 5 cents.
    EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 5.0) << hz << " Hz";
    // Left and right are joined so one comparison covers both channels on the second run.
    left.insert(left.end(), right.begin(), right.end());
    if (run == 0)
    {
      first = left;
    }
    else
    {
      // Both runs must be bit-identical, so any hidden state or randomness carried between
      // instances would fail here.
      EXPECT_EQ(left, first);
    }
  }
}

// The 32-bit path renders through buffers sized at set-up; a block larger
// than announced is rendered in pieces and must sound exactly like one piece.
TEST_F(Vst3Process, ABlockLargerThanAnnouncedSoundsLikeOneBlock)
{
  // Both announce different maximum blocks and then receive 1000 frames; with 64 announced the
  // frames exceed the set-up buffers.
  Instance small;
  Instance large;
  ASSERT_TRUE(small.Start(48000.0, 64, kSample32));
  ASSERT_TRUE(large.Start(48000.0, 1024, kSample32));
  for (int b = 0; b < 6; ++b)
  {
    EventList a, c;
    if (b == 0)
    {
      a.AddNoteOn(3, 64, 0.9f);
      c.AddNoteOn(3, 64, 0.9f);
    }
    const auto x = small.Process(1000, nullptr, &a);
    const auto y = large.Process(1000, nullptr, &c);
    // Exact equality: cutting into pieces must not change a single sample.
    ASSERT_EQ(x.mLeft, y.mLeft) << "block " << b;
    ASSERT_EQ(x.mRight, y.mRight) << "block " << b;
  }
}

// The arpeggiator follows the host's grid while the transport plays. However
// the wrapper cuts a block, each piece must see the transport where that
// piece begins: one large block rendered in pieces sounds exactly like the
// same span delivered by the host as small blocks with advancing positions.
class Vst3SplitTransport : public Vst3Process, public ::testing::WithParamInterface<int32>
{
};

TEST_P(Vst3SplitTransport, AnArpeggiatorOnTheHostGridSoundsTheSameInOneBlockAsInPieces)
{
  constexpr double kRate = 48000.0;
  constexpr double kTempo = 137.0;
  constexpr double kStartBeats = 3.37; // off the grid
  constexpr int kLarge = 4096;
  constexpr int kSmall = 256;
  // 12 * 4096 = 49152 frames, a whole multiple of both 4096 and 256, so both renders cover the
  // same span.
  constexpr int kTotal = 12 * kLarge;
  const auto contextAt = [&](int sample)
  {
    ProcessContext c{};
    c.state = ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
    c.sampleRate = kRate;
    c.tempo = kTempo;
    c.projectTimeSamples = sample;
    // Beats advance by tempo / 60 per second, e.g. at sample 48000: 3.37 + 137 / 60 = 5.6533.
    c.projectTimeMusic = kStartBeats + sample * kTempo / (60.0 * kRate);
    return c;
  };
  // Each renders kTotal frames in blocks of `block`, having announced
  // `announced` as the largest block.
  const auto render = [&](int announced, int block)
  {
    Instance instance;
    EXPECT_TRUE(instance.Start(kRate, announced, GetParam()));
    std::vector<double> out;
    for (int done = 0; done < kTotal; done += block)
    {
      ParameterChanges changes;
      EventList chord;
      // The arpeggiator and the chord are sent only with the first block.
      if (done == 0)
      {
        changes.Add(117, 0, 12.0 / 15.0); // "FX 1 Type": Arpeggiator
        for (int note : {60, 64, 67})
          chord.AddNoteOn(0, note, 0.9f);
      }
      // The context is computed for where each host block begins, so the small-block render sees
      // advancing positions.
      ProcessContext context = contextAt(done);
      const auto b = instance.Process(block, &changes, &chord, &context);
      EXPECT_EQ(b.mResult, kResultOk);
      out.insert(out.end(), b.mLeft.begin(), b.mLeft.end());
    }
    return out;
  };
  // Announcing 256 and then sending 4096 makes the wrapper render in pieces; the other render
  // matches the announcement with 256-frame host blocks.
  const std::vector<double> pieces = render(kSmall, kLarge);
  const std::vector<double> blocks = render(kLarge, kSmall);
  ASSERT_EQ(pieces.size(), blocks.size());
  EXPECT_GT(Peak(blocks), 1e-3) << "the arpeggio should sound";
  size_t firstDifference = 0;
  // Finds the first sample where the outputs part so the failure message points at it.
  while (firstDifference < pieces.size() && pieces[firstDifference] == blocks[firstDifference])
    ++firstDifference;
  EXPECT_EQ(firstDifference, pieces.size()) << "the outputs part at sample " << firstDifference;
}

INSTANTIATE_TEST_SUITE_P(SampleSizes, Vst3SplitTransport, ::testing::Values(kSample32, kSample64),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return std::string(c == kSample32 ? "Sample32" : "Sample64");
                         });

TEST_F(Vst3Process, FloatOutputIsTheDoubleOutputRounded)
{
  Instance a;
  Instance b;
  ASSERT_TRUE(a.Start(44100.0, 256, kSample64));
  ASSERT_TRUE(b.Start(44100.0, 256, kSample32));
  for (int k = 0; k < 8; ++k)
  {
    EventList ea, eb;
    if (k == 0)
    {
      ea.AddNoteOn(0, 48, 1.f);
      eb.AddNoteOn(0, 48, 1.f);
    }
    const auto x = a.Process(256, nullptr, &ea);
    const auto y = b.Process(256, nullptr, &eb);
    for (size_t i = 0; i < x.mLeft.size(); ++i)
    {
      // Both outputs are rounded to float before comparing, so the 32-bit path must equal the
      // 64-bit output rounded.
      ASSERT_EQ(static_cast<float>(x.mLeft[i]), static_cast<float>(y.mLeft[i])) << k << ":" << i;
      ASSERT_EQ(static_cast<float>(x.mRight[i]), static_cast<float>(y.mRight[i])) << k << ":" << i;
    }
  }
}

TEST_F(Vst3Process, BypassSilencesTheOutputButKeepsRunning)
{
  Instance instance;
  ASSERT_TRUE(instance.Start(48000.0, 256, kSample64));
  ParameterInfo bypassInfo;
  ParamID bypassId = 0;
  bool found = false;
  // Scans the list for the parameter flagged as bypass instead of assuming its id.
  for (int32 i = 0; i < instance.mController->getParameterCount() && !found; ++i)
  {
    instance.mController->getParameterInfo(i, bypassInfo);
    if (bypassInfo.flags & ParameterInfo::kIsBypass)
    {
      bypassId = bypassInfo.id;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  ParameterChanges changes;
  changes.Add(bypassId, 0, 1.0);
  EventList events;
  events.AddNoteOn(0, 60, 1.f);
  for (int b = 0; b < 4; ++b)
  {
    auto block = instance.Process(256, b == 0 ? &changes : nullptr, b == 0 ? &events : nullptr);
    // Output stays exactly zero in every block even though a full-velocity note arrives with the
    // bypass change.
    EXPECT_EQ(Peak(block.mLeft), 0.0);
    EXPECT_EQ(Peak(block.mRight), 0.0);
  }
  // The bypass value written through process() must show on the controller.
  EXPECT_EQ(instance.mController->getParamNormalized(bypassId), 1.0);
}

TEST_F(Vst3Process, IncomingNotesPassThroughToTheEventOutput)
{
  Instance instance;
  ASSERT_TRUE(instance.Start(48000.0, 256, kSample64));
  EventList events;
  // Arguments are offset, pitch, velocity and channel, as the checks below confirm.
  events.AddNoteOn(17, 61, 1.f, 2);
  events.AddNoteOff(200, 61, 2);
  const auto block = instance.Process(256, nullptr, &events);
  // Exactly the two incoming events are passed through, in input order.
  ASSERT_EQ(block.mOut.mEvents.size(), 2u);
  const Event& on = block.mOut.mEvents[0];
  EXPECT_EQ(on.type, Event::kNoteOnEvent);
  EXPECT_EQ(on.sampleOffset, 17);
  EXPECT_EQ(on.noteOn.pitch, 61);
  EXPECT_EQ(on.noteOn.channel, 2);
  EXPECT_FLOAT_EQ(on.noteOn.velocity, 1.f);
  const Event& off = block.mOut.mEvents[1];
  EXPECT_EQ(off.type, Event::kNoteOffEvent);
  EXPECT_EQ(off.sampleOffset, 200);
  // Nothing is left over for the next block.
  EXPECT_TRUE(instance.Process(256).mOut.mEvents.empty());
}

// Hosts deliver controllers through IMidiMapping: the hidden parameter's
// value arrives as the controller, here passed through to the event output.
TEST_F(Vst3Process, MappedControllersArriveAsMidiControllers)
{
  Instance instance;
  ASSERT_TRUE(instance.Start(48000.0, 256, kSample64));
  IMidiMapping* mapping = nullptr;
  ASSERT_EQ(instance.mComponent->queryInterface(IMidiMapping_iid, reinterpret_cast<void**>(&mapping)), kResultOk);
  ParamID volumeCh2 = 0, bendCh1 = 0;
  // Asks bus 0, channel index 1 (MIDI channel 2), controller 7 and pitch bend on channel index 0
  // for their hidden parameters.
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 1, 7, volumeCh2), kResultTrue);
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kPitchBend, bendCh1), kResultTrue);
  ParamID unused = 0;
  // A second event bus and channel index 16 do not exist, so both lookups are refused.
  EXPECT_NE(mapping->getMidiControllerAssignment(1, 0, 7, unused), kResultTrue);
  EXPECT_NE(mapping->getMidiControllerAssignment(0, 16, 7, unused), kResultTrue);
  mapping->release();

  // The mapped parameters lie beyond the plug-in's own ids 0..377.
  EXPECT_GT(volumeCh2, 377u);
  ParameterInfo info;
  ASSERT_TRUE(FindParamInfo(*instance.mController, volumeCh2, info));
  EXPECT_TRUE(info.flags & ParameterInfo::kIsHidden);
  EXPECT_FALSE(info.flags & ParameterInfo::kCanAutomate);

  ParameterChanges changes;
  // 100 / 127 normalized arrives as controller value 100; the bend at 0.0 arrives as 0 in both
  // value bytes.
  changes.Add(volumeCh2, 30, 100.0 / 127.0);
  changes.Add(bendCh1, 5, 0.0);
  const auto block = instance.Process(256, &changes);
  // The changes are added volume first, yet the output is ordered by sample offset.
  ASSERT_EQ(block.mOut.mEvents.size(), 2u);
  // In offset order: the bend at 5, then the volume at 30.
  const Event& bend = block.mOut.mEvents[0];
  EXPECT_EQ(bend.type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(bend.sampleOffset, 5);
  EXPECT_EQ(bend.midiCCOut.controlNumber, kPitchBend);
  EXPECT_EQ(bend.midiCCOut.value, 0);
  EXPECT_EQ(bend.midiCCOut.value2, 0);
  const Event& volume = block.mOut.mEvents[1];
  EXPECT_EQ(volume.type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(volume.sampleOffset, 30);
  EXPECT_EQ(volume.midiCCOut.controlNumber, 7);
  EXPECT_EQ(volume.midiCCOut.channel, 1);
  EXPECT_EQ(volume.midiCCOut.value, 100);
}

TEST_F(Vst3Process, TheIdleTimerMovesOntoTheHostsRunLoopAndOffAgain)
{
  Instance instance;
  ASSERT_TRUE(instance.Ok());
  RunLoop runLoop;
  HostContext context(&runLoop);
  // Starting with a context that offers a run loop must register exactly one timer, with an
  // interval of 20.
  ASSERT_TRUE(instance.Start(48000.0, 256, kSample64, &context));
  ASSERT_EQ(runLoop.NTimers(), 1);
  EXPECT_EQ(runLoop.IntervalOf(0), 20u);
  for (int i = 0; i < 5; ++i)
    runLoop.Pump();
  instance.Stop();
  // Stop must unregister the timer exactly once.
  EXPECT_EQ(runLoop.NTimers(), 0);
  EXPECT_EQ(runLoop.mUnregistrations, 1);
}

TEST_F(Vst3Process, AFactoryContextWithARunLoopDrivesTheTimerFromCreationToRelease)
{
  RunLoop runLoop;
  HostContext context(&runLoop);
  IPluginFactory3* factory3 = nullptr;
  ASSERT_EQ(LoadedModule::Get().Factory()->queryInterface(IPluginFactory3_iid, reinterpret_cast<void**>(&factory3)),
            kResultOk);
  // A context set on the factory gives later instances the run loop without an explicit
  // initialize.
  ASSERT_EQ(factory3->setHostContext(&context), kResultOk);
  {
    Instance instance;
    ASSERT_TRUE(instance.Ok());
    EXPECT_EQ(runLoop.NTimers(), 1);
    runLoop.Pump();
  }
  // Destroying the instance at the end of the inner scope must remove its timer.
  EXPECT_EQ(runLoop.NTimers(), 0);
  // The factory's host context is cleared before release so it does not keep a pointer to the
  // local context.
  factory3->setHostContext(nullptr);
  factory3->release();
}

} // namespace
} // namespace odltest
