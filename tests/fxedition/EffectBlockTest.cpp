// The effect edition's block: the host's input through MIDI volume, the rack,
// the fade, the output gain and the DC blocker; layers never sound.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>
#include <xmmintrin.h>

#include "FxTestSupport.h"
#include "core/ParamIndex.h"
#include "core/ScopedDenormalMode.h"
#include "engine/fx/Arpeggiator.h"
#include "engine/fx/FxSlot.h"
#include "support/AllocationCounter.h"

namespace odl::test
{
namespace
{

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

// The output stage's DC blocker written out independently: a one-pole
// high-pass with its corner at 18 Hz.
std::vector<double> DcBlocked(const std::vector<double>& x, double rate)
{
  // The pole sits at 1 - 2π·18/rate; at 48 kHz that is 1 - 0.0023562 ≈ 0.9976438. The tests
  // compare against this with ASSERT_DOUBLE_EQ, a few ulps, so the coefficient must come out of
  // the same arithmetic as the output stage's.
  const double c = 1.0 - 2.0 * M_PI * 18.0 / rate;
  std::vector<double> y(x.size());
  double x1 = 0.0, y1 = 0.0;
  for (size_t i = 0; i < x.size(); ++i)
  {
    // y[n] = x[n] - x[n-1] + c·y[n-1] has a zero at DC, so a constant input decays away. The state
    // starts at zero, matching a freshly made plug-in.
    y[i] = x[i] - x1 + c * y1;
    x1 = x[i];
    y1 = y[i];
  }
  return y;
}

// Every block's rendered samples, appended in order, so index i lines up with input sample i.
struct Output
{
  std::vector<double> left, right;
};

// Renders the whole signal in blocks; `beforeBlock` may send MIDI.
template <typename F>
Output RenderAll(TestOndrelFx& fx, const std::vector<double>& inL, const std::vector<double>* inR, F beforeBlock)
{
  Output run;
  std::vector<double> l, r;
  // Each pass renders min(kBlock, what is left): 4096 samples give 16 full blocks, and 2000 would
  // give 7 of 256 and one of 208. The callback runs first with the block index, so MIDI it sends
  // lands in that block.
  for (size_t pos = 0; pos < inL.size(); pos += kBlock)
  {
    const int n = static_cast<int>(std::min<size_t>(kBlock, inL.size() - pos));
    beforeBlock(static_cast<int>(pos / kBlock));
    // A null right pointer asks Render for a mono input.
    fx.Render(inL.data() + pos, inR ? inR->data() + pos : nullptr, n, l, r);
    run.left.insert(run.left.end(), l.begin(), l.end());
    run.right.insert(run.right.end(), r.begin(), r.end());
  }
  return run;
}

// Keys sounding in a layer (voices assigned to a note).
int AssignedVoices(const dsp::LayerEngine& layer)
{
  // Checks voice slots 0 to 31 of the layer.
  int n = 0;
  for (int v = 0; v < 32; ++v)
    n += layer.VoiceAssigned(v) ? 1 : 0;
  return n;
}

// The same rendering with a callback that sends nothing.
Output RenderAll(TestOndrelFx& fx, const std::vector<double>& inL, const std::vector<double>* inR)
{
  return RenderAll(fx, inL, inR, [](int) {});
}

// With every slot off and the master at 0 dB, the only processing left is the DC blocker, so both
// channels must match the reference one-pole sample for sample.
TEST(EffectBlock, SlotsOffAndMasterAtZeroDbPassTheInputThroughTheDcBlockerOnly)
{
  auto fx = TestOndrelFx::Make(kRate);
  const auto inL = TestSignal(4096, 440.0, kRate, 0.25);
  const auto inR = TestSignal(4096, 97.0, kRate, -0.1, 1.0);
  const Output run = RenderAll(*fx, inL, &inR);
  const auto wantL = DcBlocked(inL, kRate);
  const auto wantR = DcBlocked(inR, kRate);
  for (size_t i = 0; i < inL.size(); ++i)
  {
    ASSERT_DOUBLE_EQ(run.left[i], wantL[i]) << i;
    ASSERT_DOUBLE_EQ(run.right[i], wantR[i]) << i;
  }
}

TEST(EffectBlock, AMonoInputFeedsBothChannels)
{
  auto fx = TestOndrelFx::Make(kRate);
  const auto in = TestSignal(2048, 300.0, kRate, 0.1);
  const Output run = RenderAll(*fx, in, nullptr);
  const auto want = DcBlocked(in, kRate);
  for (size_t i = 0; i < in.size(); ++i)
  {
    ASSERT_DOUBLE_EQ(run.left[i], want[i]) << i;
    // Exact equality: the single input channel feeds both sides before any processing.
    ASSERT_EQ(run.right[i], run.left[i]) << i;
  }
}

TEST(EffectBlock, NoInputChannelGivesSilenceWithoutReadingAnything)
{
  auto fx = TestOndrelFx::Make(kRate);
  std::vector<double> l(kBlock, 1.0), r(kBlock, 1.0);
  double* outs[2] = {l.data(), r.data()};
  // The outputs are prefilled with 1.0, so zeros prove both calls overwrote them: first with no
  // input array, then with an array of null channels. The peak meter must stay at zero too.
  fx->ProcessBlock(nullptr, outs, kBlock); // no input array at all
  double* none[2] = {nullptr, nullptr};
  fx->ProcessBlock(none, outs, kBlock); // an array without channels
  for (int i = 0; i < kBlock; ++i)
  {
    EXPECT_EQ(l[static_cast<size_t>(i)], 0.0);
    EXPECT_EQ(r[static_cast<size_t>(i)], 0.0);
  }
  EXPECT_EQ(fx->PeakL(), 0.f);
}

// Notes only reach the layers' bookkeeping, and the oversampling factor
// changes nothing: the output is the same to the bit.
struct NoteCase
{
  const char* name;
  int keyMode;
  int oversampling; // parameter value: 0 = 1x, 2 = 4x
  bool notes;
};

class EffectBlockNotes : public ::testing::TestWithParam<NoteCase>
{
};

// The reference run has default settings and no MIDI. ASSERT_EQ demands identical doubles, not
// near ones.
TEST_P(EffectBlockNotes, OutputIsBitIdenticalToTheSilentPlainRun)
{
  const auto inL = TestSignal(8192, 1000.0, kRate, 0.0);
  const auto inR = TestSignal(8192, 150.0, kRate, 0.05);

  auto plain = TestOndrelFx::Make(kRate);
  const Output want = RenderAll(*plain, inL, &inR);

  auto fx = TestOndrelFx::Make(kRate);
  fx->SetPlain(kKeyMode, GetParam().keyMode);
  fx->SetPlain(kOversampling, GetParam().oversampling);
  const Output got = RenderAll(*fx, inL, &inR,
                               [&](int block)
                               {
                                 if (!GetParam().notes)
                                   return;
                                 // 8192 samples make 32 blocks. Note-ons come at blocks 0, 4, …,
                                 // 28 (keys 48 to 73 in steps of 5, on channels 0 to 2) and
                                 // note-offs at blocks 2, 6, …, 26. The keys struck at block 28
                                 // are never released, which the voice count below relies on.
                                 if (block % 4 == 0)
                                   for (int k = 0; k < 6; ++k)
                                     fx->Note(true, 48 + 5 * k, k % 3, 17 * k, 127);
                                 if (block % 4 == 2 && block < 28)
                                   for (int k = 0; k < 6; ++k)
                                     fx->Note(false, 48 + 5 * k, k % 3, 3 * k);
                               });
  // Parameter value 2 must become factor 4 and value 0 factor 1, so the bit-identical check really
  // covers both factors.
  EXPECT_EQ(fx->mOversampling, GetParam().oversampling == 2 ? 4 : 1);
  if (GetParam().notes)
  {
    EXPECT_GT(AssignedVoices(fx->UpperLayer()) + AssignedVoices(fx->LowerLayer()), 0);
  }
  for (size_t i = 0; i < inL.size(); ++i)
  {
    ASSERT_EQ(got.left[i], want.left[i]) << i;
    ASSERT_EQ(got.right[i], want.right[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(KeyModesAndFactors, EffectBlockNotes,
                         ::testing::Values(NoteCase{"WholeNotes1x", 0, 0, true}, NoteCase{"DualNotes4x", 3, 2, true},
                                           NoteCase{"Split1Notes4x", 2, 2, true}, NoteCase{"Split2Notes1x", 1, 0, true},
                                           NoteCase{"NoNotes4x", 0, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EffectBlock, NotesReachTheLayersByKeyMode)
{
  auto fx = TestOndrelFx::Make(kRate);
  fx->SetPlain(kKeyMode, 1); // Split-2: channel 1 upper, channel 2 lower, others dropped
  std::vector<double> in(kBlock, 0.0), l, r;
  fx->Render(in.data(), nullptr, kBlock, l, r);
  // Only channels 0 and 1 map to a layer in this key mode, one key each; the key on channel 2 is
  // dropped.
  fx->Note(true, 60, 0, 10);
  fx->Note(true, 64, 1, 20);
  fx->Note(true, 67, 2, 30);
  fx->Render(in.data(), nullptr, kBlock, l, r);
  EXPECT_EQ(AssignedVoices(fx->UpperLayer()), 1);
  EXPECT_EQ(AssignedVoices(fx->LowerLayer()), 1);
  // Controller 123 (all notes off) must free every voice in both layers by the end of the next
  // block.
  fx->Cc(123, 0);
  fx->Render(in.data(), nullptr, kBlock, l, r);
  EXPECT_EQ(AssignedVoices(fx->UpperLayer()) + AssignedVoices(fx->LowerLayer()), 0);
}

TEST(EffectBlock, Controller7SetsTheInputGainThroughTheTenMillisecondSmoother)
{
  // At 48 kHz, 9600 frames are 37.5 blocks, so the last block is 128 samples.
  const int frames = 9600; // 200 ms
  const auto in = TestSignal(frames, 2000.0, kRate, 0.0);
  auto plain = TestOndrelFx::Make(kRate);
  const Output ref = RenderAll(*plain, in, nullptr);
  auto fx = TestOndrelFx::Make(kRate);
  const Output run = RenderAll(*fx, in, nullptr,
                               [&](int block)
                               {
                                 if (block == 0)
                                   fx->Cc(7, 0);
                               });
  // The gain at sample n, from the ratio of the two runs' peaks over one
  // period of the 2 kHz tone (24 samples).
  auto gainAt = [&](int n)
  {
    double a = 0.0, b = 0.0;
    for (int i = n; i < n + 24; ++i)
    {
      a = std::max(a, std::fabs(run.left[static_cast<size_t>(i)]));
      b = std::max(b, std::fabs(ref.left[static_cast<size_t>(i)]));
    }
    return a / b;
  };
  // 480 samples are 10 ms, one time constant: 0.002039 + 0.997961·e^-1 ≈ 0.369. At 240 samples the
  // same curve gives about 0.607, below the 0.7 checked here.
  const double target = 0.002039; // the controller curve's value at 0
  // One time constant after the change, 1/e of the way remains.
  EXPECT_NEAR(gainAt(480), target + (1.0 - target) * std::exp(-1.0), 0.02);
  // Sample 9552 is about 20 time constants in, so only the target is left; its 24-sample window
  // still ends inside the 9600 frames.
  EXPECT_NEAR(gainAt(frames - 48), target, 1e-4);
  EXPECT_LT(gainAt(240), 1.0 - 0.3);
  EXPECT_GT(gainAt(240), gainAt(480));
}

TEST(EffectBlock, AnArpeggiatorSlotPassesTheSignalAndPlaysNoNotes)
{
  const auto in = TestSignal(4096, 700.0, kRate, 0.0);
  // Any type change fades the output for 10 ms: the reference changes the
  // slot too, from Off to Off.
  auto off = TestOndrelFx::Make(kRate);
  // Setting a slot's type starts a 10 ms fade, so the reference makes the same call with Off to
  // get the same fade.
  off->SetPlain(kFxSlotBase, static_cast<double>(dsp::EffectType::Off));
  const Output want = RenderAll(*off, in, nullptr);
  auto fx = TestOndrelFx::Make(kRate);
  fx->SetPlain(kFxSlotBase, static_cast<double>(dsp::EffectType::Arpeggiator));
  const Output run = RenderAll(*fx, in, nullptr,
                               [&](int block)
                               {
                                 // The key goes in at block 1. The output must still match the
                                 // reference exactly, and afterwards exactly one voice holds it.
                                 if (block == 1)
                                   fx->Note(true, 60, 0, 0);
                               });
  for (size_t i = 0; i < in.size(); ++i)
    ASSERT_EQ(run.left[i], want.left[i]) << i;
  // The held key went straight to the layer; the arpeggiator added none.
  EXPECT_EQ(AssignedVoices(fx->UpperLayer()), 1);
}

TEST(EffectBlock, AllNotesOffEndsTheLayersNotesAndLeavesTheArpeggiatorAlone)
{
  auto fx = TestOndrelFx::Make(kRate);
  fx->SetPlain(kFxSlotBase, static_cast<double>(dsp::EffectType::Arpeggiator));
  std::vector<double> in(kBlock, 0.0), l, r;
  fx->Render(in.data(), nullptr, kBlock, l, r);
  const dsp::Arpeggiator* arp = fx->FxChainForTesting().FindArpeggiator();
  ASSERT_NE(arp, nullptr);
  // Controllers 123 to 127 each get their own round: a key is added, then the controller is sent.
  // Every round must empty the layer, and the arpeggiator's generation must stay where it was
  // recorded here.
  const auto generation = arp->Generation();
  fx->Note(true, 60);
  fx->Note(true, 64);
  fx->Render(in.data(), nullptr, kBlock, l, r);
  ASSERT_EQ(AssignedVoices(fx->UpperLayer()), 2);
  for (int cc = 123; cc <= 127; ++cc)
  {
    fx->Note(true, 67);
    fx->Render(in.data(), nullptr, kBlock, l, r);
    fx->Cc(cc, 0);
    fx->Render(in.data(), nullptr, kBlock, l, r);
    EXPECT_EQ(AssignedVoices(fx->UpperLayer()), 0) << cc;
  }
  EXPECT_EQ(arp->Generation(), generation);
}

TEST(EffectBlock, DenormalInputsAreFlushedAndTheCallersModeComesBack)
{
  auto fx = TestOndrelFx::Make(kRate);
  const unsigned before = _mm_getcsr();
  // Both flush bits are cleared, so the caller's mode is known to have them off. 4.9e-320 is a
  // subnormal double; exact zeros at the output show flushing happened inside Render, and the mode
  // read afterwards must equal the caller's.
  _mm_setcsr(before & ~(ScopedDenormalMode::kFlushToZero | ScopedDenormalMode::kDenormalsAreZero));
  const unsigned callers = _mm_getcsr();
  std::vector<double> in(kBlock, 4.9e-320), l, r;
  fx->Render(in.data(), nullptr, kBlock, l, r);
  const unsigned after = _mm_getcsr();
  // The mode is restored before the checks, so a failing expectation cannot leave later tests
  // running with a changed mode.
  _mm_setcsr(before);
  EXPECT_EQ(after, callers);
  for (double v : l)
    ASSERT_EQ(v, 0.0);
}

TEST(ScopedDenormalModeTest, RestoresTheModeWhenTheScopeEndsByAnException)
{
  const unsigned before = _mm_getcsr();
  _mm_setcsr(before & ~(ScopedDenormalMode::kFlushToZero | ScopedDenormalMode::kDenormalsAreZero));
  const unsigned callers = _mm_getcsr();
  unsigned inside = 0;
  try
  {
    // The guard turns both bits on. The throw unwinds through its destructor, which must hand back
    // the caller's mode.
    ScopedDenormalMode guard;
    inside = _mm_getcsr();
    throw std::runtime_error("block failed");
  }
  catch (const std::runtime_error&)
  {
  }
  const unsigned after = _mm_getcsr();
  _mm_setcsr(before);
  EXPECT_EQ(inside & (ScopedDenormalMode::kFlushToZero | ScopedDenormalMode::kDenormalsAreZero),
            ScopedDenormalMode::kFlushToZero | ScopedDenormalMode::kDenormalsAreZero);
  EXPECT_EQ(after, callers);
}

TEST(EffectBlock, OversamplingChangesAndBlocksNeverAllocate)
{
  auto fx = TestOndrelFx::Make(kRate);
  // The first block runs before the counter starts, so one-time work of the reverb slot stays out
  // of the count. The loop then cycles the factor through 0, 1 and 2 twice, each change reported
  // as host automation, with a note-on per block, and none of it may allocate.
  fx->SetPlain(kFxSlotBase, static_cast<double>(dsp::EffectType::Reverb));
  std::vector<double> in(kBlock, 0.1), l(kBlock), r(kBlock);
  double* ins[2] = {in.data(), nullptr};
  double* outs[2] = {l.data(), r.data()};
  fx->ProcessBlock(ins, outs, kBlock);
  AllocationCounter counter;
  for (int k = 0; k < 6; ++k)
  {
    fx->GetParam(kOversampling)->Set(k % 3);
    fx->OnParamChange(kOversampling, iplug::kHost, 0); // host automation: audio thread
    fx->Note(true, 60 + k, 0, 5);
    fx->ProcessBlock(ins, outs, kBlock);
  }
  EXPECT_EQ(counter.Count(), 0);
}

} // namespace
} // namespace odl::test
