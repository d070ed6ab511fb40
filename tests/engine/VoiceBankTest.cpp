#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>

#include "engine/LayerEngine.h"
#include "engine/VoiceBank.h"
#include "tests/support/AllocationCounter.h"
#include "tests/engine/VoiceTestSupport.h"

using odl::dsp::Envelope;
using odl::dsp::LayerEngine;
using odl::dsp::Voice;
using odl::dsp::VoiceBank;
using odl::dsp::VoicePath;
using odl::dsp::testing::Bits;
using odl::dsp::testing::ScopedFlushDenormals;

namespace
{

struct LaneCase
{
  VoicePath path;
  int oversampling;
  bool lower;
};

void PrintTo(const LaneCase& c, std::ostream* os)
{
  *os << (c.path == VoicePath::Avx2 ? "AVX2" : "SSE2") << " x" << c.oversampling << (c.lower ? " lower" : " upper");
}

std::string LaneCaseName(const ::testing::TestParamInfo<LaneCase>& info)
{
  return std::string(info.param.path == VoicePath::Avx2 ? "Avx2" : "Sse2") + "_x" +
         std::to_string(info.param.oversampling) + (info.param.lower ? "_lower" : "_upper");
}

// One random change of a performance: notes, pedal, wheels and the patch
// settings whose code paths differ (waveforms, sync, cross-mod, portamento,
// filter envelope polarity and selection, resonance up to self-oscillation,
// the VCO-2 "HI" range with its shelf, tremolo, after-touch modes, envelopes).
void RandomEvent(LayerEngine& layer, std::mt19937& rng)
{
  std::uniform_int_distribution<int> pick(0, 29);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> key(30, 96);
  switch (pick(rng))
  {
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
    layer.NoteOn(key(rng), unit(rng));
    break;
  case 5:
  case 6:
  case 7:
    layer.NoteOff(key(rng));
    break;
  case 8:
    layer.SetSustainPedal(unit(rng) < 0.5);
    break;
  case 9:
    layer.SetPitchBend(2.0 * unit(rng) - 1.0);
    break;
  case 10:
    layer.SetAfterTouch(unit(rng));
    layer.SetAfterTouchMode(unit(rng) < 0.5 ? 0 : 1);
    layer.SetAfterTouchSens(unit(rng));
    break;
  case 11:
    layer.SetVco1Wave(static_cast<int>(unit(rng) * 4.0));
    layer.SetVco2Wave(static_cast<int>(unit(rng) * 5.0));
    break;
  case 12:
    layer.SetVcoSync(static_cast<int>(unit(rng) * 3.0));
    break;
  case 13:
    layer.SetCrossMod(unit(rng));
    layer.SetCrossModEnv1(unit(rng));
    layer.SetCrossModPolarity(unit(rng) < 0.5);
    break;
  case 14:
    layer.SetPortamento(unit(rng) < 0.3 ? 0.0 : 400.0 * unit(rng));
    break;
  case 15:
    layer.SetVcfCutoff(20.0 + 20000.0 * unit(rng) * unit(rng));
    break;
  case 16:
    layer.SetVcfResonance(unit(rng) < 0.3 ? 1.0 : unit(rng));
    break;
  case 17:
    layer.SetVcfEnvAmount(100.0 * unit(rng));
    layer.SetVcfEnvPolarity(unit(rng) < 0.3);
    layer.SetVcfEnvSelect(unit(rng) < 0.5 ? 0 : 1);
    break;
  case 18:
    layer.SetVcfLfoAmount(4.0 * unit(rng) - 2.0);
    layer.SetVcfKeyFollow(unit(rng));
    break;
  case 19:
    layer.SetVco2Range(static_cast<int>(unit(rng) * 7.0));
    layer.SetVco2Fine(100.0 * unit(rng) - 50.0);
    layer.SetVco1Range(static_cast<int>(unit(rng) * 5.0) - 2);
    break;
  case 20:
    layer.SetPulseWidth(50.0 * unit(rng));
    layer.SetPwmAmount(unit(rng));
    layer.SetPwmSource(static_cast<int>(unit(rng) * 3.0));
    layer.SetPwmPolarity(unit(rng) < 0.5);
    break;
  case 21:
    layer.SetVcaLfoAmount(unit(rng) < 0.5 ? 0.0 : unit(rng));
    layer.SetLfo1Rate(0.1 + 20.0 * unit(rng));
    layer.SetLfo1Wave(static_cast<int>(unit(rng) * 5.0));
    break;
  case 22:
    layer.SetVcoModLfo(unit(rng) < 0.5 ? 0.0 : 2.0 * unit(rng));
    layer.SetVcoModEnv1(unit(rng) < 0.5 ? 0.0 : 12.0 * unit(rng) - 6.0);
    layer.SetVco1Mod(static_cast<int>(unit(rng) * 3.0));
    layer.SetVco2Mod(static_cast<int>(unit(rng) * 3.0));
    break;
  case 23:
    layer.SetUnisonDetune(unit(rng));
    layer.SetPolyphony(1 + static_cast<int>(unit(rng) * 32.0));
    break;
  case 24:
    for (int i = 0; i < LayerEngine::kNumVoices; ++i)
    {
      Voice& v = layer.GetVoice(i);
      v.Env1().SetAttack(2.0 + 300.0 * unit(rng));
      v.Env1Vcf().SetDecay(1.0 + 500.0 * unit(rng));
      v.Env2().SetSustain(unit(rng));
      v.Env2().SetRelease(1.0 + 400.0 * unit(rng));
      v.Env2Vcf().SetEnvReset(unit(rng) < 0.5);
    }
    break;
  case 25:
    layer.SetHpfCutoff(5.0 + 2000.0 * unit(rng) * unit(rng));
    layer.SetVcoMix(unit(rng));
    break;
  case 26:
    layer.SetHoldMode(static_cast<int>(unit(rng) * 3.0));
    break;
  case 27:
    layer.SetLfo1Delay(unit(rng) < 0.5 ? 0.0 : 500.0 * unit(rng));
    layer.SetDynamicsSens(unit(rng));
    break;
  case 28:
    layer.SetTune(200.0 * unit(rng) - 100.0);
    layer.SetOctaveShift(static_cast<int>(unit(rng) * 5.0) - 2);
    break;
  default:
    layer.AllNotesOff();
    break;
  }
}

// A layer rendering with the scalar voices and one rendering on the lanes of
// path, both prepared for rate and then set up alike.
std::pair<std::unique_ptr<LayerEngine>, std::unique_ptr<LayerEngine>>
MakeLayerPair(VoicePath path, double rate, const std::function<void(LayerEngine&)>& setup)
{
  auto scalar = std::make_unique<LayerEngine>();
  auto lanes = std::make_unique<LayerEngine>();
  scalar->SetVoicePath(VoicePath::Scalar);
  lanes->SetVoicePath(path);
  for (LayerEngine* layer : {scalar.get(), lanes.get()})
  {
    layer->Prepare(rate);
    setup(*layer);
  }
  return {std::move(scalar), std::move(lanes)};
}

class VoiceBankLanes : public ::testing::TestWithParam<LaneCase>
{
};

// One long performance through all five assign modes, rendered by the scalar
// voices and by the lanes, compared sample by sample to the last bit. Events
// fall between blocks of 1 to 4096 samples.
TEST_P(VoiceBankLanes, RenderTheScalarVoicesSamplesBitForBit)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  const double rate = 48000.0 * c.oversampling;
  auto scalar = std::make_unique<LayerEngine>();
  auto lanes = std::make_unique<LayerEngine>();
  scalar->SetVoicePath(VoicePath::Scalar);
  lanes->SetVoicePath(c.path);
  ASSERT_EQ(lanes->GetVoicePath(), c.path);
  for (LayerEngine* layer : {scalar.get(), lanes.get()})
  {
    layer->SetIsLower(c.lower);
    layer->Prepare(rate);
    layer->SetPolyphony(32);
    layer->SetVcaLevel(0.5);
  }

  constexpr std::array<int, 12> kBlocks{1, 4096, 2, 3, 17, 64, 1, 511, 512, 1000, 5, 2048};
  std::mt19937 script(1234u + static_cast<unsigned>(c.oversampling));
  std::mt19937 noise(99u);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  long sounding = 0;
  long total = 0;
  for (int mode : {3, 4, 2, 1, 0, 3})
  {
    for (LayerEngine* layer : {scalar.get(), lanes.get()})
      layer->SetAssignMode(mode);
    for (int round = 0; round < 10; ++round)
    {
      // The same events for both layers: one copy of the generator each.
      const int events = 1 + static_cast<int>(script() % 4u);
      std::mt19937 forLanes = script;
      for (int e = 0; e < events; ++e)
        RandomEvent(*scalar, script);
      for (int e = 0; e < events; ++e)
        RandomEvent(*lanes, forLanes);
      const int block = kBlocks[static_cast<std::size_t>(round + mode) % kBlocks.size()];
      for (int n = 0; n < block * c.oversampling; ++n)
      {
        const double x = white(noise);
        const double a = scalar->RenderSample(x);
        const double b = lanes->RenderSample(x);
        ASSERT_EQ(Bits(a), Bits(b)) << "mode " << mode << " round " << round << " sample " << n << ": " << a << " vs "
                                    << b;
        ++total;
        if (a != 0.0)
          ++sounding;
      }
    }
  }
  // The comparison means something only if the voices played.
  EXPECT_GT(sounding, total / 2);
}

// Voices joining and leaving the lanes sample by sample (short notes, fast
// release) allocate nothing, and a voice that ends frees its slot.
TEST_P(VoiceBankLanes, VoicesJoinAndLeaveTheLanesWithoutAllocating)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  auto layer = std::make_unique<LayerEngine>();
  layer->SetVoicePath(c.path);
  layer->Prepare(48000.0 * c.oversampling);
  layer->SetPolyphony(32);
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
  {
    layer->GetVoice(i).Env2().SetAttack(2.0);
    layer->GetVoice(i).Env2().SetRelease(1.0);
  }
  long allocations = 0;
  {
    odl::test::AllocationCounter counter;
    for (int n = 0; n < 4000; ++n)
    {
      if (n % 37 == 0)
        layer->NoteOn(40 + (n / 37) % 40, 0.9);
      if (n % 37 == 20)
        layer->NoteOff(40 + (n / 37) % 40);
      layer->RenderSample(0.0);
    }
    allocations = counter.Count();
  }
  EXPECT_EQ(allocations, 0);
  layer->AllNotesOff();
  for (int n = 0; n < 48000 * c.oversampling; ++n)
    layer->RenderSample(0.0);
  for (int i = 0; i < LayerEngine::kNumVoices; ++i)
  {
    EXPECT_FALSE(layer->GetVoice(i).IsActive()) << i;
    EXPECT_FALSE(layer->VoiceAssigned(i)) << i;
    EXPECT_EQ(layer->VoiceNote(i), -1) << i;
  }
  EXPECT_EQ(layer->RenderSample(0.0), 0.0);
}

// Voices at another rate than the first active one (never within a layer)
// render on their own; the sum stays the scalar voices' sum.
TEST_P(VoiceBankLanes, VoicesAtTwoRatesStillMatchTheScalarVoices)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  auto lanes = std::make_unique<std::array<Voice, 7>>();
  auto scalar = std::make_unique<std::array<Voice, 7>>();
  for (auto* voices : {lanes.get(), scalar.get()})
    for (std::size_t i = 0; i < voices->size(); ++i)
    {
      Voice& v = (*voices)[i];
      v.Prepare(i % 3 == 1 ? 96000.0 : 48000.0 * c.oversampling);
      v.SetVcfResonance(0.7);
      v.SetVcfCutoff(2000.0);
      v.SetVcaLevel(1.0);
      v.NoteOn(40 + 5 * static_cast<int>(i), 0.8, false);
    }
  VoiceBank bank;
  for (int n = 0; n < 3000; ++n)
  {
    double expected = 0.0;
    for (Voice& v : *scalar)
      if (v.IsActive())
        expected += v.Render(0.0, 0.3, -0.2);
    const double got = bank.Render(lanes->data(), static_cast<int>(lanes->size()), 0.0, 0.3, -0.2, c.path);
    ASSERT_EQ(Bits(got), Bits(expected)) << n;
    if (n == 1500)
      for (std::size_t i = 0; i < 7; i += 2)
      {
        (*lanes)[i].Release();
        (*scalar)[i].Release();
      }
  }
}

// The bank keeps the filters' states of the voices it renders. Switching a
// layer to the scalar voices and back, resetting it, stealing sounding voices
// mid-note and copying the layer hand those states over without a glitch: the
// samples stay those of a layer that rendered every sample with the scalar
// voices.
TEST_P(VoiceBankLanes, FilterStatesFollowPathSwitchesResetsAndSteals)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  auto [scalar, switching] = MakeLayerPair(c.path, 48000.0 * c.oversampling,
                                           [](LayerEngine& layer)
                                           {
                                             layer.SetPolyphony(4); // few voices, so new notes steal sounding ones
                                             layer.SetVcaLevel(0.5);
                                             layer.SetVcfResonance(0.9);
                                             layer.SetVcfCutoff(1500.0);
                                           });
  std::unique_ptr<LayerEngine> copy;
  long sounding = 0;
  for (int n = 0; n < 12000 * c.oversampling; ++n)
  {
    if (n == 9000) // while the lanes render
      copy = std::make_unique<LayerEngine>(*switching);
    for (LayerEngine* layer : {scalar.get(), switching.get(), copy.get()})
    {
      if (layer == nullptr)
        continue;
      if (n % 700 == 0)
        layer->NoteOn(48 + (n / 700) % 19, 0.8);
      if (n % 700 == 400)
        layer->NoteOff(48 + (n / 700 + 11) % 19);
      if (n == 5600)
      {
        // The same voices start again right after the reset.
        layer->Reset();
        for (int note : {60, 64, 67})
          layer->NoteOn(note, 0.7);
      }
    }
    if (n % 900 == 450)
      switching->SetVoicePath((n / 900) % 2 == 0 ? VoicePath::Scalar : c.path);
    const double a = scalar->RenderSample(0.0);
    const double b = switching->RenderSample(0.0);
    ASSERT_EQ(Bits(a), Bits(b)) << "sample " << n << ": " << a << " vs " << b;
    if (copy)
    {
      const double d = copy->RenderSample(0.0);
      ASSERT_EQ(Bits(a), Bits(d)) << "copy, sample " << n << ": " << a << " vs " << d;
    }
    if (a != 0.0)
      ++sounding;
  }
  EXPECT_GT(sounding, 6000L * c.oversampling);
}

// Settings whose values the lanes keep while the same voices play (the
// waveform and mixer gains, the input high-pass, the filter's coefficients),
// changed mid-note while nothing else changes: the lanes follow at once, as
// the scalar voices do.
TEST_P(VoiceBankLanes, SettingsChangedMidNoteReachTheLanesAtOnce)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  struct Change
  {
    const char* name;
    std::function<void(LayerEngine&)> apply;
  };
  const std::array<Change, 9> changes{{
      {"VCO-1 waveform", [](LayerEngine& l) { l.SetVco1Wave(2); }},
      {"VCO-2 waveform", [](LayerEngine& l) { l.SetVco2Wave(0); }},
      {"mix", [](LayerEngine& l) { l.SetVcoMix(0.15); }},
      {"high-pass cutoff", [](LayerEngine& l) { l.SetHpfCutoff(900.0); }},
      {"resonance", [](LayerEngine& l) { l.SetVcfResonance(0.95); }},
      {"cutoff", [](LayerEngine& l) { l.SetVcfCutoff(700.0); }},
      {"VCO-2 HI range", [](LayerEngine& l) { l.SetVco2Range(6); }},
      {"resonance off", [](LayerEngine& l) { l.SetVcfResonance(0.0); }},
      {"VCO-1 waveform back", [](LayerEngine& l) { l.SetVco1Wave(1); }},
  }};
  auto [scalar, lanes] = MakeLayerPair(c.path, 48000.0 * c.oversampling,
                                       [](LayerEngine& layer)
                                       {
                                         layer.SetPolyphony(32);
                                         layer.SetVcaLevel(0.5);
                                         layer.SetVcfResonance(0.5);
                                         layer.SetVcfCutoff(3000.0);
                                         for (int note : {48, 55, 60, 64, 67})
                                           layer.NoteOn(note, 0.8);
                                       });
  for (const Change& change : changes)
  {
    SCOPED_TRACE(change.name);
    for (int n = 0; n < 400 * c.oversampling; ++n)
    {
      if (n == 100 * c.oversampling)
      {
        change.apply(*scalar);
        change.apply(*lanes);
      }
      const double a = scalar->RenderSample(0.0);
      const double b = lanes->RenderSample(0.0);
      ASSERT_NE(a, 0.0) << "the notes stopped: sample " << n;
      ASSERT_EQ(Bits(a), Bits(b)) << "sample " << n << ": " << a << " vs " << b;
    }
  }
}

// A voice that ends in the lanes and starts again before the next sample
// (its oscillators running on from where they were, or, in the lower layer,
// from the start phase) continues exactly as the scalar voice does.
TEST_P(VoiceBankLanes, AVoiceRestartedRightAfterItEndedContinuesAsTheScalarVoice)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  for (bool lower : {false, true})
  {
    auto scalar = std::make_unique<LayerEngine>();
    auto lanes = std::make_unique<LayerEngine>();
    scalar->SetVoicePath(VoicePath::Scalar);
    lanes->SetVoicePath(c.path);
    for (LayerEngine* layer : {scalar.get(), lanes.get()})
    {
      layer->SetIsLower(lower);
      layer->Prepare(48000.0 * c.oversampling);
      layer->SetPolyphony(3);
      layer->SetVcaLevel(0.5);
      for (int i = 0; i < LayerEngine::kNumVoices; ++i)
      {
        layer->GetVoice(i).Env2().SetAttack(2.0);
        layer->GetVoice(i).Env2().SetRelease(0.1);
      }
      // Two long notes keep the lanes filled; the third voice comes and goes.
      layer->NoteOn(48, 0.8);
      layer->NoteOn(55, 0.8);
    }
    int restarts = 0;
    int note = 60;
    for (int n = 0; n < 6000 * c.oversampling; ++n)
    {
      if (n % (300 * c.oversampling) == 0)
        for (LayerEngine* layer : {scalar.get(), lanes.get()})
          layer->NoteOn(note, 0.9);
      if (n % (300 * c.oversampling) == 100 * c.oversampling)
        for (LayerEngine* layer : {scalar.get(), lanes.get()})
          layer->NoteOff(note);
      int before = 0;
      for (int i = 0; i < LayerEngine::kNumVoices; ++i)
        before += lanes->GetVoice(i).IsActive() ? 1 : 0;
      const double a = scalar->RenderSample(0.0);
      const double b = lanes->RenderSample(0.0);
      ASSERT_EQ(Bits(a), Bits(b)) << (lower ? "lower" : "upper") << ", sample " << n;
      int after = 0;
      for (int i = 0; i < LayerEngine::kNumVoices; ++i)
        after += lanes->GetVoice(i).IsActive() ? 1 : 0;
      if (after < before)
      {
        // Ended this sample: the next note takes the same voice at once.
        note = note == 60 ? 64 : 60;
        for (LayerEngine* layer : {scalar.get(), lanes.get()})
          layer->NoteOn(note, 0.9);
        ++restarts;
      }
    }
    EXPECT_GT(restarts, 5) << (lower ? "lower" : "upper");
  }
}

// A layer prepared again (another rate) while the lanes hold its voices
// starts from the prepared voices: their filters reseeded and limited for
// the new rate, as the scalar voices are.
TEST_P(VoiceBankLanes, ALayerPreparedAgainStartsFromThePreparedVoices)
{
  const LaneCase c = GetParam();
  if (VoiceBank::Available(c.path) != c.path)
    GTEST_SKIP() << "this processor lacks the instruction set";
  ScopedFlushDenormals ftz;
  auto [scalar, lanes] = MakeLayerPair(c.path, 48000.0 * c.oversampling,
                                       [](LayerEngine& layer)
                                       {
                                         layer.SetPolyphony(8);
                                         layer.SetVcaLevel(0.5);
                                         // The tuning jitters: the noise generator matters.
                                         layer.SetVcfResonance(0.95);
                                         layer.SetVcfCutoff(18000.0);
                                       });
  long sounding = 0;
  for (int n = 0; n < 4000; ++n)
  {
    for (LayerEngine* layer : {scalar.get(), lanes.get()})
    {
      if (n % 500 == 0)
        for (int note : {48, 52, 55, 59})
          layer->NoteOn(note + (n / 500) % 5, 0.8);
      if (n == 2222)
        layer->Prepare(44100.0);
    }
    const double a = scalar->RenderSample(0.0);
    const double b = lanes->RenderSample(0.0);
    ASSERT_EQ(Bits(a), Bits(b)) << "sample " << n;
    if (a != 0.0)
      ++sounding;
  }
  EXPECT_GT(sounding, 3000L);
}

std::vector<LaneCase> LaneCases()
{
  std::vector<LaneCase> cases;
  for (VoicePath path : {VoicePath::Sse2, VoicePath::Avx2})
    for (int os : {1, 2, 4})
      cases.push_back({path, os, os == 2});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, VoiceBankLanes, ::testing::ValuesIn(LaneCases()), LaneCaseName);

} // namespace
