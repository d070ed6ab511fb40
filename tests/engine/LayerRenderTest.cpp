/*
 * Runs a LayerEngine at many engine rates and checks that it plays at the right pitch, stays
 * finite and bounded under busy and extreme patches, releases to silence, and that NaN input to
 * its setters does no harm. Each test first calls Prepare with the engine rate, then sets up the
 * patch and notes, then pulls samples one at a time from RenderSample. The noise input is 0.0
 * except in the noise test. The parameterised tests take their rate from a host rate times an
 * oversampling factor, and the fixture flushes denormals for the whole test. Reset is checked
 * twice: it must silence every voice, and afterwards the layer must match a freshly prepared one
 * sample for sample.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/LayerEngine.h"
#include "tests/engine/VoiceTestSupport.h"

using odl::dsp::LayerEngine;
using odl::dsp::testing::Cents;
using odl::dsp::testing::ConfigurePlainPatch;
using odl::dsp::testing::MeasureFrequencyHz;
using odl::dsp::testing::ScopedFlushDenormals;

namespace
{

// One host rate and oversampling factor; the engine runs at their product, e.g. 96000 x 4 = 384000
// Hz.
struct RateCase
{
  double hostHz;
  int oversampling;
  double EngineHz() const { return hostHz * oversampling; }
};

std::vector<RateCase> AllRates()
{
  std::vector<RateCase> cases;
  // Six host rates times three factors, keeping products up to 384000 Hz; only 192000 x 4 (768000)
  // is dropped, which leaves 17 cases.
  for (double host : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    for (int os : {1, 2, 4})
      if (host * os <= 384000.0)
        cases.push_back({host, os});
  return cases;
}

std::string RateName(const ::testing::TestParamInfo<RateCase>& info)
{
  // Builds a test name from the rate cut to an integer, e.g. {44100, 2} gives "44100Hz_x2"; no two
  // cases share both values, so the names are unique.
  return std::to_string(static_cast<int>(info.param.hostHz)) + "Hz_x" + std::to_string(info.param.oversampling);
}

// Saw and pulse with cross-modulation, LFO on pitch and cutoff, resonance
// 0.8, filter envelope, key follow: every path of the voice is busy.
void ConfigureBusyPatch(LayerEngine& layer)
{
  ConfigurePlainPatch(layer);
  layer.SetVco1Wave(1);
  layer.SetVco2Wave(2);
  layer.SetVcoMix(0.5);
  layer.SetCrossMod(0.4);
  layer.SetCrossModEnv1(0.3);
  layer.SetVcoModLfo(0.5);
  layer.SetPwmAmount(0.6);
  layer.SetPulseWidth(20.0);
  layer.SetVcfCutoff(1200.0);
  layer.SetVcfResonance(0.8);
  layer.SetVcfEnvAmount(40.0);
  layer.SetVcfLfoAmount(1.0);
  layer.SetVcfKeyFollow(0.5);
  layer.SetVcaLfoAmount(0.3);
  layer.SetLfo1Rate(6.0);
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
  {
    auto& v = layer.GetVoice(i);
    v.Env1().SetSustain(0.3);
    v.Env1Vcf().SetSustain(0.3);
    v.Env1().SetDecay(300.0);
    v.Env1Vcf().SetDecay(300.0);
  }
}

class LayerRender : public ::testing::TestWithParam<RateCase>
{
protected:
  // As a member, it flushes denormals from fixture construction until the test ends.
  ScopedFlushDenormals mFlush;
};

TEST_P(LayerRender, ANoteSoundsAtItsPitch)
{
  const double rate = GetParam().EngineHz();
  LayerEngine layer;
  layer.Prepare(rate);
  ConfigurePlainPatch(layer);
  layer.SetVco1Wave(0); // triangle through a low cutoff: nearly a sine
  layer.SetVcfCutoff(900.0);
  layer.NoteOn(69, 1.0);
  // The first 0.1 s is thrown away so that the attack does not bias the pitch measurement.
  const int settle = static_cast<int>(0.1 * rate);
  for (int i = 0; i < settle; ++i)
    layer.RenderSample(0.0);
  // Half a second is measured, e.g. 22050 samples at 44100 Hz.
  std::vector<double> out(static_cast<std::size_t>(0.5 * rate));
  double peak = 0.0;
  double energy = 0.0;
  for (double& y : out)
  {
    y = layer.RenderSample(0.0);
    ASSERT_TRUE(std::isfinite(y));
    peak = std::max(peak, std::fabs(y));
    energy += y * y;
  }
  // MIDI note 69 must measure within one cent of 440 Hz.
  EXPECT_NEAR(Cents(MeasureFrequencyHz(out, rate), 440.0), 0.0, 1.0);
  EXPECT_LT(peak, 2.0);
  // An RMS above 0.05 proves the note really sounded and is not just below the peak limit.
  EXPECT_GT(std::sqrt(energy / static_cast<double>(out.size())), 0.05);
}

TEST_P(LayerRender, ABusyChordStaysFiniteAndBoundedAndEndsInSilence)
{
  const double rate = GetParam().EngineHz();
  LayerEngine layer;
  layer.Prepare(rate);
  ConfigureBusyPatch(layer);
  layer.SetPolyphony(8);
  // The notes reach from low up to the top MIDI note 127, so extreme key-follow cutoffs are
  // exercised.
  for (int note : {24, 48, 60, 67, 84, 108, 127})
    layer.NoteOn(note, 0.9);
  double peak = 0.0;
  const int held = static_cast<int>(0.5 * rate);
  for (int i = 0; i < held; ++i)
  {
    const double y = layer.RenderSample(0.0);
    ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
    peak = std::max(peak, std::fabs(y));
  }
  for (int note : {24, 48, 60, 67, 84, 108, 127})
    layer.NoteOff(note);
  const int tail = static_cast<int>(0.5 * rate);
  // Starts well away from zero, so only rendered output can pass the final check against 1e-6.
  double last = 1.0;
  for (int i = 0; i < tail; ++i)
  {
    last = layer.RenderSample(0.0);
    ASSERT_TRUE(std::isfinite(last));
    peak = std::max(peak, std::fabs(last));
  }
  // The upper bound allows for seven summed voices; the lower bound shows the chord was heard.
  EXPECT_LT(peak, 8.0);
  EXPECT_GT(peak, 0.05);
  // Every voice slot is checked, not just the eight allowed by polyphony.
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
    EXPECT_FALSE(layer.GetVoice(i).IsActive()) << i;
  EXPECT_LT(std::fabs(last), 1e-6);
}

TEST_P(LayerRender, Vco2InTheHiRangeStaysStable)
{
  const double rate = GetParam().EngineHz();
  LayerEngine layer;
  layer.Prepare(rate);
  ConfigurePlainPatch(layer);
  layer.SetVcoMix(1.0);
  layer.SetVco2Range(6);
  layer.SetVco2Fine(-50.0);
  layer.NoteOn(36, 1.0);
  double peak = 0.0;
  for (int i = 0; i < static_cast<int>(0.25 * rate); ++i)
  {
    const double y = layer.RenderSample(0.0);
    ASSERT_TRUE(std::isfinite(y));
    peak = std::max(peak, std::fabs(y));
  }
  EXPECT_LT(peak, 4.0);
}

TEST_P(LayerRender, NoiseOnVco2IsBoundedAndRequested)
{
  const double rate = GetParam().EngineHz();
  LayerEngine layer;
  layer.Prepare(rate);
  ConfigurePlainPatch(layer);
  layer.SetVcoMix(1.0);
  // This wave value must make NeedsNoise report true, since noise reaches the layer only through
  // RenderSample's argument.
  layer.SetVco2Wave(4);
  EXPECT_TRUE(layer.NeedsNoise());
  layer.NoteOn(60, 1.0);
  double peak = 0.0;
  unsigned state = 12345u;
  for (int i = 0; i < static_cast<int>(0.1 * rate); ++i)
  {
    // A fixed-seed linear congruential generator makes the noise repeatable. Dividing the unsigned
    // state by 4294967295 maps it to [0, 1], and the scaling then moves it to [-1, 1].
    state = state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(state) / 4294967295.0 * 2.0 - 1.0;
    const double y = layer.RenderSample(noise);
    ASSERT_TRUE(std::isfinite(y));
    peak = std::max(peak, std::fabs(y));
  }
  EXPECT_LT(peak, 4.0);
  // A peak above 0.01 shows that the noise input reaches the output.
  EXPECT_GT(peak, 0.01);
}

TEST_P(LayerRender, ExtremeSettingsStayFiniteAndBounded)
{
  const double rate = GetParam().EngineHz();
  LayerEngine layer;
  layer.Prepare(rate);
  ConfigureBusyPatch(layer);
  layer.SetVcfResonance(1.0);
  // 30000 Hz is above Nyquist at the lower engine rates, e.g. 11025 Hz at 22050.
  layer.SetVcfCutoff(30000.0);
  layer.SetVcfEnvAmount(82.34);
  layer.SetVcfLfoAmount(5.73);
  layer.SetVcfKeyFollow(1.0);
  layer.SetCrossMod(1.0);
  layer.SetVcoModLfo(61.0);
  layer.SetVcoModEnv1(24.06);
  layer.SetVco2Range(6);
  layer.SetVcoSync(2);
  layer.SetPwmAmount(1.0);
  layer.SetPulseWidth(0.0);
  layer.SetBendRange(12.5);
  layer.SetPitchBend(1.0);
  layer.SetLfo1Rate(64.0);
  layer.SetLfo1Wave(3);
  layer.SetAfterTouch(1.0);
  layer.SetAfterTouchSens(1.0);
  layer.SetPolyphony(32);
  // Notes 0, 4, ..., 124 make 32 notes, one for each voice allowed above.
  for (int note = 0; note < 128; note += 4)
    layer.NoteOn(note, 1.0);
  double peak = 0.0;
  for (int i = 0; i < static_cast<int>(0.2 * rate); ++i)
  {
    const double y = layer.RenderSample(0.0);
    ASSERT_TRUE(std::isfinite(y)) << "sample " << i;
    peak = std::max(peak, std::fabs(y));
  }
  EXPECT_LT(peak, 16.0); // 32 full-level voices
}

// One instance per AllRates case, named by RateName.
INSTANTIATE_TEST_SUITE_P(Rates, LayerRender, ::testing::ValuesIn(AllRates()), RateName);

TEST(LayerReset, ResetLayerPlaysExactlyAsAFreshlyPreparedOne)
{
  ScopedFlushDenormals flush;
  // Both layers get the same setup, so the only difference between them is the history wiped by
  // Reset.
  auto configure = [](LayerEngine& layer)
  {
    layer.Prepare(48000.0);
    ConfigureBusyPatch(layer);
    layer.SetVcfResonance(0.5); // below the range where the filter jitters
  };
  LayerEngine used;
  configure(used);
  used.NoteOn(50, 0.7);
  used.NoteOn(57, 0.4);
  // 3000 samples of a two-note chord build up filter, envelope and oscillator state before Reset.
  for (int i = 0; i < 3000; ++i)
    used.RenderSample(0.0);
  used.Reset();

  LayerEngine fresh;
  configure(fresh);
  for (LayerEngine* layer : {&used, &fresh})
  {
    layer->NoteOn(60, 1.0);
    layer->NoteOn(64, 0.8);
  }
  // 0.2 s at 48000 Hz must match exactly, so any state Reset leaves behind shows up as a
  // difference.
  for (int i = 0; i < 9600; ++i)
    ASSERT_EQ(used.RenderSample(0.0), fresh.RenderSample(0.0)) << "sample " << i;
}

TEST(LayerReset, SilencesEverySoundingVoice)
{
  LayerEngine layer;
  layer.Prepare(48000.0);
  ConfigurePlainPatch(layer);
  layer.NoteOn(60, 1.0);
  layer.NoteOn(64, 1.0);
  for (int i = 0; i < 100; ++i)
    layer.RenderSample(0.0);
  layer.Reset();
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
  {
    EXPECT_FALSE(layer.GetVoice(i).IsActive());
    // A free voice slot reports note -1.
    EXPECT_EQ(layer.VoiceNote(i), -1);
  }
  EXPECT_EQ(layer.RenderSample(0.0), 0.0);
}

TEST(LayerRender, SilentLayerOutputsExactZero)
{
  LayerEngine layer;
  layer.Prepare(44100.0);
  ConfigureBusyPatch(layer);
  // With no note played, the output must be exactly 0.0 even though the busy patch has LFOs
  // running.
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(layer.RenderSample(0.0), 0.0);
}

TEST(LayerRender, SettersGuardAgainstNotANumber)
{
  ScopedFlushDenormals flush;
  LayerEngine layer;
  layer.Prepare(48000.0);
  ConfigurePlainPatch(layer);
  // NaN goes into many setters and into the NoteOn velocity, and 0.1 s of output must still be
  // finite.
  const double nan = std::nan("");
  layer.SetVcfCutoff(nan);
  layer.SetVcfResonance(nan);
  layer.SetVcaLevel(nan);
  layer.SetVcoModLfo(nan);
  layer.SetTune(nan);
  layer.SetPortamento(nan);
  layer.SetPitchBend(nan);
  layer.SetVcoMix(nan);
  layer.SetLfo1Rate(nan);
  layer.NoteOn(60, nan);
  for (int i = 0; i < 4800; ++i)
    ASSERT_TRUE(std::isfinite(layer.RenderSample(0.0)));
}

} // namespace
