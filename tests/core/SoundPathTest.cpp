#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

#include "OndrelTestSupport.h"
#include "core/HalfbandDecimator.h"
#include "core/OndrelConfig.h"
#include "core/OutputFade.h"
#include "core/ParamIndex.h"
#include "support/AllocationCounter.h"
#include "tests/support/CaseName.h"

using odl::Ondrel;
using odl::test::TestOndrel;

namespace
{
bool LayerHasNote(const odl::dsp::LayerEngine& layer, int note)
{
  for (int v = 0; v < odl::dsp::LayerEngine::kNumVoices; ++v)
    if (layer.VoiceAssigned(v) && layer.VoiceNote(v) == note)
      return true;
  return false;
}

double Rms(const std::vector<double>& x, size_t from = 0)
{
  double sum = 0.0;
  for (size_t i = from; i < x.size(); ++i)
    sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<double>(x.size() - from));
}
} // namespace

struct RouteCase
{
  int keyMode;
  int channel;
  int note;
  bool upper;
  bool lower;
};

class NoteRouting : public ::testing::TestWithParam<RouteCase>
{
};

TEST_P(NoteRouting, KeyModeChannelAndSplitPointChooseTheLayers)
{
  const RouteCase c = GetParam();
  auto plug = TestOndrel::Make();
  plug->SetPlain(odl::kKeyMode, c.keyMode);
  plug->SetPlain(odl::kSplitPoint, 60);
  std::vector<double> l, r;
  plug->Render(16, l, r); // the changes reach the engine at the block start
  plug->Note(true, c.note, c.channel);
  plug->Render(16, l, r);
  EXPECT_EQ(LayerHasNote(plug->UpperLayer(), c.note), c.upper);
  EXPECT_EQ(LayerHasNote(plug->LowerLayer(), c.note), c.lower);
}

INSTANTIATE_TEST_SUITE_P(Table, NoteRouting,
                         ::testing::Values(RouteCase{0, 0, 64, true, false}, RouteCase{0, 5, 40, true, false}, // Whole
                                           RouteCase{1, 0, 64, true, false},
                                           RouteCase{1, 1, 64, false, true},  // Split-2
                                           RouteCase{1, 2, 64, false, false}, // other channel
                                           RouteCase{2, 0, 59, false, true},
                                           RouteCase{2, 0, 60, true, false}, // Split-1
                                           RouteCase{3, 0, 64, true, true}, RouteCase{3, 9, 30, true, true}),
                         [](const auto& info)
                         {
                           const auto& c = info.param;
                           return odl::test::CaseName("KeyMode", c.keyMode, "Channel", c.channel, "Note", c.note);
                         }); // Dual

TEST(NoteRoutingOff, NoteOffsReachBothLayersWhateverTheKeyMode)
{
  auto plug = TestOndrel::Make();
  plug->SetPlain(odl::kKeyMode, 3);
  std::vector<double> l, r;
  plug->Render(8, l, r);
  plug->Note(true, 64, 0);
  plug->Render(8, l, r);
  plug->SetPlain(odl::kKeyMode, 1); // Split-2: channel 3 would be dropped for a note-on
  plug->Note(false, 64, 3);
  plug->Render(8, l, r);
  for (const auto* layer : {&plug->UpperLayer(), &plug->LowerLayer()})
    for (int v = 0; v < odl::dsp::LayerEngine::kNumVoices; ++v)
      EXPECT_FALSE(layer->VoiceAssigned(v) && layer->VoiceNote(v) == 64 && layer->HeldCount() > 0);
}

TEST(NoteQueueTiming, ANoteBeyondTheBlockSoundsInTheNextBlock)
{
  auto plug = TestOndrel::Make();
  std::vector<double> l, r;
  plug->Note(true, 60, 0, 40);
  plug->Render(32, l, r);
  EXPECT_FALSE(LayerHasNote(plug->UpperLayer(), 60));
  plug->Render(32, l, r); // offset 40 - 32 = 8 in this block
  EXPECT_TRUE(LayerHasNote(plug->UpperLayer(), 60));
}

TEST(MidiControllers, PitchBendUsesTheFullFourteenBitRange)
{
  auto plug = TestOndrel::Make();
  iplug::IMidiMsg m(0, 0xE0, 0x00, 0x40);
  plug->ProcessMidiMsg(m);
  EXPECT_EQ(plug->mPitchBend.load(), 0.0);
  plug->ProcessMidiMsg(iplug::IMidiMsg(0, 0xE3, 0, 0));
  EXPECT_EQ(plug->mPitchBend.load(), -1.0);
  plug->ProcessMidiMsg(iplug::IMidiMsg(0, 0xE0, 0x7F, 0x7F));
  EXPECT_EQ(plug->mPitchBend.load(), 8191.0 / 8192.0);
}

TEST(MidiControllers, VolumeFollowsItsCurve)
{
  struct Case
  {
    int value;
    double gain;
  } cases[] = {{0, 0.002039}, {105, 0.815277}, {110, 0.815277}, {127, 1.0}, {45, (0.143969 + 0.216561) / 2}};
  auto plug = TestOndrel::Make();
  for (const auto& c : cases)
  {
    plug->Cc(7, c.value);
    EXPECT_NEAR(plug->mMidiVolumeGain, c.gain, 1e-9) << c.value;
  }
}

TEST(MidiControllers, Controller31SetsBendRangeThroughItsOwnRing)
{
  auto plug = TestOndrel::Make();
  for (int v : {100, 127, 50})
    plug->Cc(31, v);
  odl::ParamChange pc;
  ASSERT_TRUE(plug->AudioParamChangeQueue.Pop(pc));
  EXPECT_EQ(pc.paramIdx, odl::kBendRange);
  EXPECT_EQ(pc.value, 1.0);
  ASSERT_TRUE(plug->AudioParamChangeQueue.Pop(pc));
  EXPECT_EQ(pc.value, 1.0);
  ASSERT_TRUE(plug->AudioParamChangeQueue.Pop(pc));
  EXPECT_EQ(pc.value, 0.5);
  EXPECT_FALSE(plug->ParamChangeQueue.Pop(pc)); // never the ring the hardware link fills
}

TEST(MidiControllers, SustainWorksOnlyWhileHoldIsMidi)
{
  for (int hold : {0, 1, 2})
  {
    auto plug = TestOndrel::Make();
    plug->SetPlain(odl::kHold, hold);
    std::vector<double> l, r;
    plug->Render(8, l, r);
    plug->Note(true, 60);
    plug->Cc(64, 127);
    plug->Render(8, l, r);
    plug->Note(false, 60);
    plug->Render(8, l, r);
    bool pedalHeld = false;
    for (int v = 0; v < odl::dsp::LayerEngine::kNumVoices; ++v)
      pedalHeld = pedalHeld || plug->UpperLayer().VoicePedalHeld(v);
    EXPECT_EQ(pedalHeld, hold == 0) << "Hold " << hold;
  }
}

TEST(MidiThru, EveryShortMessagePassesToTheOutput)
{
  auto plug = TestOndrel::Make();
  const iplug::IMidiMsg msgs[] = {{3, 0x90, 60, 100}, {4, 0xB2, 120, 0}, {5, 0xC0, 7, 0}, {6, 0xA0, 60, 10}};
  for (const auto& m : msgs)
    plug->ProcessMidiMsg(m);
  ASSERT_EQ(plug->NOutgoingMidi(), 4);
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_EQ(plug->OutgoingMidi(i).mStatus, msgs[i].mStatus);
    EXPECT_EQ(plug->OutgoingMidi(i).mOffset, msgs[i].mOffset);
  }
}

TEST(HostSysEx, OnlyWellFormedSizesAreQueuedAndAFullRingDrops)
{
  auto plug = TestOndrel::Make();
  std::vector<uint8_t> bytes(600, 0x10);
  bytes[0] = 0xF0;
  for (int size : {5, 512, 511, 6})
    plug->ProcessSysEx(iplug::ISysEx(0, bytes.data(), size));
  std::vector<uint8_t> notSysEx(10, 0x41);
  plug->ProcessSysEx(iplug::ISysEx(0, notSysEx.data(), 10));
  EXPECT_EQ(plug->HostSysExQueue.ElementsAvailable(), 2u);
  for (int i = 0; i < 100; ++i)
    plug->ProcessSysEx(iplug::ISysEx(0, bytes.data(), 6));
  EXPECT_EQ(plug->HostSysExQueue.ElementsAvailable(), 64u);
}

TEST(Parameters, IndicesOutsideTheTableAreIgnored)
{
  auto poked = TestOndrel::Make();
  auto fresh = TestOndrel::Make();
  for (int idx : {-1, -100000, 378, 1 << 30})
  {
    poked->OnParamChange(idx);
    poked->OnParamChange(idx, iplug::kUI, -1);
    poked->OnParamChange(idx, iplug::kHost, 0);
  }
  for (int i = 0; i < odl::kNumParams; ++i)
    ASSERT_EQ(poked->GetParam(i)->Value(), fresh->GetParam(i)->Value()) << i;
  std::vector<double> l, r, freshL, freshR;
  for (TestOndrel* plug : {poked.get(), fresh.get()})
    plug->Note(true, 60);
  poked->Render(256, l, r);
  fresh->Render(256, freshL, freshR);
  EXPECT_EQ(l, freshL);
  EXPECT_EQ(r, freshR);
}

TEST(Parameters, OversamplingAndPolyphonyMapTheirValues)
{
  EXPECT_EQ(Ondrel::OversamplingFactor(0), 1);
  EXPECT_EQ(Ondrel::OversamplingFactor(1), 2);
  EXPECT_EQ(Ondrel::OversamplingFactor(2), 4);
  EXPECT_EQ(Ondrel::OversamplingFactor(std::nan("")), 1);
  const int voices[] = {8, 12, 16, 20, 24};
  for (int v = 0; v < 5; ++v)
    EXPECT_EQ(Ondrel::PolyphonyVoices(v), voices[v]);
  EXPECT_EQ(Ondrel::PolyphonyVoices(9), 8);
}

TEST(Parameters, AnOversamplingChangeTakesEffectInTheSilenceOfAnOutputFade)
{
  auto plug = TestOndrel::Make();
  std::vector<double> l, r;
  EXPECT_EQ(plug->CurrentOversampling(), 1);
  plug->SetPlain(odl::kOversampling, 2);
  EXPECT_EQ(plug->CurrentOversampling(), 1);
  plug->Render(4, l, r);
  // 40 ms at 48 kHz: 480 samples down, 960 silent, 480 back up.
  EXPECT_EQ(plug->GetOutputFade().Length(), 1920);
  EXPECT_EQ(plug->CurrentOversampling(), 1);
  plug->Render(476, l, r);
  EXPECT_EQ(plug->CurrentOversampling(), 1);
  plug->Render(1, l, r);
  EXPECT_EQ(plug->CurrentOversampling(), 4);

  // A block without output is not heard: it takes the change at once.
  plug->SetPlain(odl::kOversampling, 1);
  plug->ProcessBlock(nullptr, nullptr, 0);
  EXPECT_EQ(plug->CurrentOversampling(), 2);
}

TEST(Balance, GainsFollowTheLouderSide)
{
  struct Case
  {
    double b, upper, lower;
  } cases[] = {{0.5, 1, 1}, {1, 1, 0}, {0, 0, 1}, {0.75, 1, 1.0 / 3.0}};
  for (const auto& c : cases)
  {
    double u = -1, lo = -1;
    Ondrel::BalanceGains(c.b, u, lo);
    EXPECT_DOUBLE_EQ(u, c.upper);
    EXPECT_DOUBLE_EQ(lo, c.lower);
  }
}

TEST(OutputFadeTest, FortySamplesGoDownStaySilentAndComeBack)
{
  odl::OutputFade fade;
  fade.Start(40);
  std::vector<double> g;
  for (int i = 0; i < 42; ++i)
    g.push_back(fade.NextGain());
  for (int i = 0; i <= 9; ++i)
    EXPECT_NEAR(g[i], 1.0 - i * 0.1, 1e-12) << i;
  for (int i = 10; i <= 30; ++i)
    EXPECT_EQ(g[i], 0.0) << i;
  for (int i = 31; i <= 39; ++i)
    EXPECT_NEAR(g[i], (i - 30) * 0.1, 1e-12) << i;
  EXPECT_EQ(g[40], 1.0);
  EXPECT_EQ(g[41], 1.0);
}

TEST(OutputFadeTest, ShortFadesHaveAOneSampleQuarterAndAShorterStartChangesNothing)
{
  for (int len = 1; len <= 7; ++len)
  {
    odl::OutputFade fade;
    fade.Start(len);
    for (int i = 0; i < len; ++i)
    {
      const double g = fade.NextGain();
      EXPECT_GE(g, 0.0);
      EXPECT_LE(g, 1.0);
    }
    EXPECT_EQ(fade.NextGain(), 1.0);
  }
  odl::OutputFade fade;
  fade.Start(100);
  fade.NextGain();
  fade.Start(50);
  EXPECT_EQ(fade.Length(), 100);
  EXPECT_EQ(fade.Remaining(), 99);
}

TEST(OutputFadeTest, GainStaysWithinZeroAndOneUnderConcurrentStarts)
{
  odl::OutputFade fade;
  std::atomic<bool> stop{false};
  std::thread ui(
      [&]
      {
        int n = 0;
        while (!stop.load())
          fade.Start(1 + (n++ % 500));
      });
  for (int i = 0; i < 200000; ++i)
  {
    const double g = fade.NextGain();
    ASSERT_GE(g, 0.0);
    ASSERT_LE(g, 1.0);
  }
  stop = true;
  ui.join();
}

// The UI thread starts fades of 300 to 599 samples (quarters of 75 and more),
// each in the silence of the one before (or after it ended), while the audio thread takes the
// gains: one sample's gain never differs from the last by more than the
// steepest quarter's slope, because a new fade continues from where the
// running one is.
TEST(OutputFadeTest, GainNeverJumpsUnderConcurrentStarts)
{
  odl::OutputFade fade;
  std::atomic<bool> stop{false};
  std::atomic<int> started{0};
  std::thread ui(
      [&]
      {
        for (int n = 0; !stop.load(); ++n)
        {
          fade.Start(300 + (n * 37) % 300);
          started.fetch_add(1);
          while (!stop.load() && fade.Remaining() > 0 && !(fade.Silent() && fade.Remaining() < 300))
          {
          }
        }
      });
  // Until 300 fades have been started, however slowly the UI thread runs.
  double last = 1.0;
  for (long i = 0; started.load() < 300 && i < 2000000000L; ++i)
  {
    const double g = fade.NextGain();
    if (std::fabs(g - last) > 1.0 / 75.0 + 1e-12)
    {
      stop = true;
      ui.join();
      FAIL() << "sample " << i << ": " << last << " then " << g;
    }
    last = g;
  }
  stop = true;
  ui.join();
  EXPECT_GE(started.load(), 300);
}

// A second fade started while a first runs, with the gains worked by hand
// from the shape of a fade (down over the first quarter of its length,
// silent, up over the last quarter): the second continues from the gain the
// first gave last, on its own slope, and whichever wants silence longer
// decides how long it stays silent.
struct FadeOverlapCase
{
  const char* name;
  int first, second, secondAt; // lengths, and the samples of the first given before the second starts
  int silentFrom, silentUntil; // the samples from the second's start on whose gain is 0: [from, until)
  int endsAt;                  // the first sample after which the gain stays 1
};

void PrintTo(const FadeOverlapCase& c, std::ostream* os)
{
  *os << c.name;
}

class OutputFadeOverlap : public ::testing::TestWithParam<FadeOverlapCase>
{
};

TEST_P(OutputFadeOverlap, ContinuesFromTheGainReachedAndKeepsTheLongerSilence)
{
  const FadeOverlapCase& c = GetParam();
  odl::OutputFade fade;
  fade.Start(c.first);
  std::vector<double> g;
  for (int i = 0; i < c.endsAt + 20; ++i)
  {
    if (i == c.secondAt)
      fade.Start(c.second);
    g.push_back(fade.NextGain());
  }
  const auto quarter = [](int length) { return length / 4 < 2 ? 1 : length / 4; };
  const double steepest = 1.0 / std::min(quarter(c.first), quarter(c.second));
  double last = 1.0;
  for (int i = 0; i < static_cast<int>(g.size()); ++i)
  {
    const double gi = g[static_cast<size_t>(i)];
    EXPECT_LE(std::fabs(gi - last), steepest + 1e-12) << "sample " << i << ": " << last << " then " << gi;
    last = gi;
    if (i < std::min(c.secondAt, c.silentFrom))
      continue; // the first alone, before its silence
    if (i >= c.silentFrom && i < c.silentUntil)
    {
      EXPECT_EQ(gi, 0.0) << "sample " << i;
    }
    else
    {
      EXPECT_GT(gi, 0.0) << "sample " << i;
    }
    if (i >= c.endsAt)
    {
      EXPECT_EQ(gi, 1.0) << "sample " << i;
    }
  }
  EXPECT_LT(g[static_cast<size_t>(c.endsAt - 1)], 1.0);
  EXPECT_EQ(fade.Remaining(), 0);
}

// First 40 (quarter 10), second 80 (quarter 20) after 5 samples: the first
// gave 0.6 last, the second goes on from its own point of 0.6 (8 samples in),
// reaches 0 at its sample 20 (t = 17), is silent to its sample 60 (t = 57)
// and ends after its sample 79 (t = 76). The other rows the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFadeOverlap,
    ::testing::Values(FadeOverlapCase{"LongerStartedWhileTheFirstGoesDown", 40, 80, 5, 17, 58, 77},
                      // The first comes back: 0.4 last, the second from 12 of 80.
                      FadeOverlapCase{"LongerStartedWhileTheFirstComesBack", 40, 80, 35, 43, 84, 103},
                      // Silent: the second from its own silence (10 of 40), so 20 more silent samples.
                      FadeOverlapCase{"EqualStartedInTheSilence", 40, 40, 20, 10, 41, 50},
                      // The first's silence reaches further: the second changes nothing.
                      FadeOverlapCase{"ShorterStartedWhileTheFirstGoesDown", 80, 40, 5, 20, 61, 80},
                      // 0.8 last; the second (quarter 2) from 1 of 8: 0.5, then 0.
                      FadeOverlapCase{"ShortStartedInTheLastSampleOfTheFirst", 40, 8, 39, 40, 45, 46},
                      // Nothing runs any more: the second starts from full gain.
                      FadeOverlapCase{"StartedAfterTheFirstEnded", 40, 40, 45, 55, 76, 85}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Decimator, PassesDcAtUnityAndRemovesWhatFoldsDown)
{
  for (int factor : {2, 4})
  {
    odl::HalfbandDecimator dc, hi;
    double out = 0.0, hiPeak = 0.0;
    const double fEngine = 0.45; // cycles per sub-sample... relative to the engine rate / 2
    int n = 0;
    for (int i = 0; i < 4000; ++i)
    {
      double ones[4] = {1, 1, 1, 1};
      double sine[4];
      for (int s = 0; s < factor; ++s, ++n)
        sine[s] = std::sin(M_PI * (factor == 2 ? 0.8 : 0.9) * n);
      out = factor == 2 ? dc.Process2x(ones) : dc.Process4x(ones);
      const double h = factor == 2 ? hi.Process2x(sine) : hi.Process4x(sine);
      if (i > 1000)
        hiPeak = std::max(hiPeak, std::fabs(h));
    }
    (void)fEngine;
    EXPECT_NEAR(out, 1.0, 1e-9) << factor;
    EXPECT_LT(hiPeak, 0.01) << factor; // -40 dB above the host band
  }
}

TEST(DcBlocker, AConstantInputDecaysWithItsPole)
{
  auto plug = TestOndrel::Make(48000.0);
  const double pole = 1.0 - 2.0 * M_PI * 18.0 / 48000.0;
  std::vector<double> y;
  for (int i = 0; i < 48000; ++i)
  {
    double l = 1.0, r = 1.0;
    plug->OutputStage(l, r);
    y.push_back(l);
  }
  for (int i : {100, 1000, 20000})
    EXPECT_NEAR(y[i + 1] / y[i], pole, 1e-9) << i;
  EXPECT_LT(std::fabs(y.back()), 1e-6 * std::fabs(y[1]));
}

TEST(ProcessBlockTest, RestoresTheFloatingPointModeAfterTheBlock)
{
  auto plug = TestOndrel::Make();
  const unsigned before = _mm_getcsr() & ~0x8040u;
  _mm_setcsr(before);
  std::vector<double> l, r;
  plug->Note(true, 60);
  plug->Render(64, l, r);
  EXPECT_EQ(_mm_getcsr(), before);
}

TEST(ProcessBlockTest, ZeroFramesAndAbsentBuffersTouchNothing)
{
  auto plug = TestOndrel::Make();
  plug->Note(true, 60, 0, 5);
  plug->ProcessBlock(nullptr, nullptr, 0);
  plug->ProcessBlock(nullptr, nullptr, 128);
  std::vector<double> l, r;
  plug->Render(8, l, r);
  EXPECT_TRUE(LayerHasNote(plug->UpperLayer(), 60)); // offsets were not reduced by the empty calls
}

TEST(EndToEnd, ANoteRendersFiniteAudibleOutputAtItsPitchRepeatably)
{
  std::vector<double> first;
  for (int run = 0; run < 2; ++run)
  {
    auto plug = TestOndrel::Make(48000.0);
    plug->Note(true, 69, 0, 0, 110);
    std::vector<double> left, right, all;
    for (int b = 0; b < 94; ++b) // about one second in uneven blocks
    {
      plug->Render(b % 2 ? 500 : 521, left, right);
      for (size_t i = 0; i < left.size(); ++i)
      {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
        all.push_back(left[i]);
      }
    }
    EXPECT_GT(Rms(all, all.size() / 2), 1e-3);
    // Pitch from upward zero crossings of the second half.
    int crossings = 0;
    size_t firstCross = 0, lastCross = 0;
    for (size_t i = all.size() / 2 + 1; i < all.size(); ++i)
      if (all[i - 1] < 0.0 && all[i] >= 0.0)
      {
        if (!crossings)
          firstCross = i;
        lastCross = i;
        ++crossings;
      }
    ASSERT_GT(crossings, 10);
    ASSERT_GT(lastCross, firstCross);
    const double hz = (crossings - 1) * 48000.0 / static_cast<double>(lastCross - firstCross);
    EXPECT_LT(std::fabs(1200.0 * std::log2(hz / 440.0)), 5.0) << hz << " Hz"; // A4
    if (run == 0)
    {
      first = all;
    }
    else
    {
      EXPECT_EQ(all, first);
    }
  }
}

TEST(AudioThread, NoAllocationAfterReset)
{
  auto plug = TestOndrel::Make();
  plug->SetPlain(odl::kOversampling, 1);
  std::vector<double> l(512), r(512);
  double* outs[2] = {l.data(), r.data()};
  odl::test::AllocationCounter counter;
  for (int b = 0; b < 20; ++b)
  {
    plug->Note(true, 48 + b, 0, b * 7);
    plug->Cc(1, b * 5);
    plug->ProcessBlock(nullptr, outs, 512);
    plug->ClearOutgoingMidi();
  }
  EXPECT_EQ(counter.Count(), 0);
}

// What a user does while playing: effect types and bypasses switched, the
// oversampling changed, the arpeggiator turned on. None of it may allocate
// on the audio thread (the changes are made on the audio thread here, as host
// automation makes them).
TEST(AudioThread, NoAllocationForEffectBypassOversamplingAndArpeggiatorChanges)
{
  auto plug = TestOndrel::Make();
  std::vector<double> l(512), r(512);
  double* outs[2] = {l.data(), r.data()};
  const int kTypes = 16; // the effect-type list, its last three entries reserved
  auto setFromHost = [&](int idx, double normalized)
  {
    plug->GetParam(idx)->SetNormalized(normalized);
    plug->OnParamChange(idx, iplug::kHost, 0);
  };
  odl::test::AllocationCounter counter;
  for (int b = 0; b < 40; ++b)
  {
    const int slot = b % odl::kNumFxSlots;
    // Every type once in some slot, the arpeggiator (type 12) among them.
    setFromHost(odl::FxSlotTypeIndex(slot), static_cast<double>(b % 13) / (kTypes - 1));
    setFromHost(odl::kFxBypassBase + slot, (b / 5) % 2);
    setFromHost(odl::kOversampling, static_cast<double>(b % 3) / 2.0);
    plug->Note(b % 4 != 3, 48 + b % 12, 0, b * 7);
    plug->ProcessBlock(nullptr, outs, 512);
    plug->ClearOutgoingMidi();
  }
  EXPECT_EQ(counter.Count(), 0);
}

TEST(ThreadHandOff, ChangesFromAnotherThreadWhileRenderingAreRaceFreeAndFinite)
{
  auto plug = TestOndrel::Make();
  std::atomic<bool> stop{false};
  std::thread ui(
      [&]
      {
        int n = 0;
        while (!stop.load())
        {
          const int idx = (n * 37) % odl::kNumSynthParams;
          plug->SetParameterValue(idx, (n % 11) / 10.0);
          ++n;
        }
      });
  std::vector<double> l, r;
  plug->Note(true, 60);
  plug->Note(true, 67);
  for (int b = 0; b < 300; ++b)
  {
    plug->Render(128, l, r);
    for (size_t i = 0; i < l.size(); ++i)
      ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
  }
  stop = true;
  ui.join();
}

// --- Sample rates -------------------------------------------------------------

namespace
{
// A loud, resonant chord in both layers.
void PlayResonantChord(TestOndrel& plug)
{
  plug.GetParam(odl::kKeyMode)->Set(3);
  plug.GetParam(odl::kUpperTone + odl::kToneVcfResonance)->Set(100);
  plug.GetParam(odl::kLowerTone + odl::kToneVcfResonance)->Set(80);
  plug.OnParamReset(iplug::kReset);
  for (int note : {36, 48, 60, 67, 72, 84, 96, 108})
    plug.Note(true, note);
}
} // namespace

class RefusedRate : public ::testing::TestWithParam<double>
{
};

// A rate the engine cannot render is refused as a rate of zero is: the
// instrument stays silent (and finite) until a usable rate arrives.
TEST_P(RefusedRate, LeavesTheInstrumentSilentUntilAUsableRate)
{
  auto plug = TestOndrel::Make();
  plug->SetSampleRate(GetParam());
  plug->OnReset();
  PlayResonantChord(*plug);
  std::vector<double> l, r;
  for (int b = 0; b < 40; ++b)
  {
    plug->Render(256, l, r);
    for (size_t i = 0; i < l.size(); ++i)
      ASSERT_TRUE(l[i] == 0.0 && r[i] == 0.0) << "block " << b << " sample " << i << ": " << l[i];
  }
  plug->SetSampleRate(48000.0);
  plug->OnReset();
  plug->Note(true, 60);
  double peak = 0.0;
  for (int b = 0; b < 40; ++b)
  {
    plug->Render(256, l, r);
    for (double x : l)
      peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(BelowTheLowestRate, RefusedRate,
                         ::testing::Values(1.0, 10.0, 30.0, 56.0, 57.0, 999.0, 0.0, -48000.0,
                                           std::numeric_limits<double>::quiet_NaN()),
                         [](const auto& info)
                         {
                           std::string name = std::to_string(static_cast<long>(info.param));
                           if (std::isnan(info.param))
                             return std::string("NaN");
                           if (name[0] == '-')
                             name[0] = 'm';
                           return name + "Hz";
                         });

struct LowRateCase
{
  double rate;
  int oversampling; // parameter value: 0 1x, 1 2x, 2 4x
};

class LowestRates : public ::testing::TestWithParam<LowRateCase>
{
};

// The lowest rates taken render a loud resonant chord finite and bounded for
// seconds, at every oversampling factor.
TEST_P(LowestRates, RenderFiniteBoundedOutput)
{
  auto plug = TestOndrel::Make();
  plug->GetParam(odl::kOversampling)->Set(GetParam().oversampling);
  plug->SetSampleRate(GetParam().rate);
  plug->OnReset();
  PlayResonantChord(*plug);
  std::vector<double> l, r;
  double peak = 0.0;
  const int blocks = static_cast<int>(6.0 * GetParam().rate / 256);
  for (int b = 0; b < blocks; ++b)
  {
    plug->Render(256, l, r);
    for (size_t i = 0; i < l.size(); ++i)
    {
      ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "block " << b;
      peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
  }
  EXPECT_GT(peak, 1e-3);
  EXPECT_LT(peak, 4.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, LowestRates,
                         ::testing::Values(LowRateCase{1000.0, 0}, LowRateCase{1000.0, 1}, LowRateCase{1000.0, 2},
                                           LowRateCase{1234.5678, 0}, LowRateCase{1234.5678, 1},
                                           LowRateCase{1234.5678, 2}),
                         [](const auto& info)
                         {
                           return std::to_string(static_cast<long>(info.param.rate)) + "Hz_" +
                                  std::to_string(1 << info.param.oversampling) + "x";
                         });

// --- Oversampling changes while notes sound --------------------------------

namespace
{
// The largest step between neighbouring samples of either channel.
double LargestStep(const std::vector<double>& l, const std::vector<double>& r, size_t from, size_t to)
{
  double step = 0.0;
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
    step = std::max({step, std::fabs(l[i] - l[i - 1]), std::fabs(r[i] - r[i - 1])});
  return step;
}
} // namespace

struct SwitchCase
{
  const char* name;
  double from, to; // "Oversampling" values: 0 1x, 1 2x, 2 4x
  bool fromHost;   // automation on the audio thread, else the page
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
  *os << c.name;
}

class OversamplingSwitch : public ::testing::TestWithParam<SwitchCase>
{
};

// Preparing the engine for another factor silences every voice: that
// happens in the silence of an output fade, so no sample steps further than
// the chord itself does while it plays.
TEST_P(OversamplingSwitch, WhileAChordSoundsDoesNotClick)
{
  const SwitchCase& c = GetParam();
  auto plug = TestOndrel::Make();
  plug->GetParam(odl::kOversampling)->Set(c.from);
  // A chord through a closed filter: loud, but smooth from sample to sample,
  // so that a cut to silence would stand out.
  plug->GetParam(odl::kUpperTone + odl::kToneVcfCutoff)->Set(300.0);
  plug->OnParamReset(iplug::kReset);
  plug->OnReset();
  for (int note : {48, 55, 60, 64, 67, 72})
    plug->Note(true, note);
  std::vector<double> left, right, l, r;
  auto render = [&](int frames)
  {
    plug->Render(frames, l, r);
    left.insert(left.end(), l.begin(), l.end());
    right.insert(right.end(), r.begin(), r.end());
  };
  for (int b = 0; b < 100; ++b)
    render(240); // 0.5 s
  const size_t playing = left.size();
  const double normal = LargestStep(left, right, playing - 9600, playing);
  ASSERT_GT(LargestStep(left, right, playing - 9600, playing), 0.0);
  double level = 0.0;
  for (size_t i = playing - 9600; i < playing; ++i)
    level = std::max(level, std::fabs(left[i]));
  ASSERT_GT(level, 10.0 * normal) << "the chord should sound, smoothly";

  if (c.fromHost)
    plug->SetParameterFromHost(odl::kOversampling, c.to / 2.0, 0);
  else
    plug->SetPlain(odl::kOversampling, c.to);
  for (int b = 0; b < 20; ++b)
    render(240); // 0.1 s, the fade and what follows
  EXPECT_EQ(plug->CurrentOversampling(), Ondrel::OversamplingFactor(c.to));
  EXPECT_LE(LargestStep(left, right, playing, left.size()), normal) << "largest step while playing " << normal;
}

INSTANTIATE_TEST_SUITE_P(Factors, OversamplingSwitch,
                         ::testing::Values(SwitchCase{"From1xTo4xOnThePage", 0, 2, false},
                                           SwitchCase{"From4xTo2xByAutomation", 2, 1, true},
                                           SwitchCase{"From2xTo1xByAutomation", 1, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });
