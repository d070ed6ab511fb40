/*
 * Turns a PatchDesign into parameter values. PlainValues lists the design's values in physical
 * units, keyed by parameter index. NormalizedValues pushes those values through a plug-in
 * instance's own parameters and reads back normalized values, so it needs a live instance and
 * leaves that instance holding the design afterwards.
 */
#include "FactoryPresetValues.h"

#include <algorithm>
#include <cmath>

#include "core/ParamIndex.h"

namespace odl::factory
{

// Plain values of every synth parameter the design names.
std::map<int, double> PlainValues(const PatchDesign& d)
{
  // Keys are parameter indices, and the map keeps them in ascending order, which is the order
  // NormalizedValues sets them in.
  std::map<int, double> v;
  v[odl::kKeyMode] = d.keyMode;
  v[odl::kSplitPoint] = d.splitPoint;
  v[odl::kBalance] = d.balance;
  // The two layers share one set of patch parameters, with the lower layer offset by
  // kLowerPatchOffset. Octave and assign mode come per layer from the design, while the other
  // values take one design field for both layers.
  const int patchOffsets[2] = {0, odl::kLowerPatchOffset};
  for (int layer = 0; layer < 2; ++layer)
  {
    const int o = patchOffsets[layer];
    v[odl::kOctaveShift + o] = layer ? d.lowerOctave : d.octave;
    v[odl::kAssignMode + o] = layer ? d.lowerAssign : d.assign;
    v[odl::kUnisonDetune + o] = d.unisonDetune;
    // Hold is always written as 0, whatever else the design holds.
    v[odl::kHold + o] = 0;
    v[odl::kPortamento + o] = d.portamentoMs;
    v[odl::kBendRange + o] = d.bendSemis;
    v[odl::kAtSens + o] = d.atSens;
    v[odl::kLfo2Rate + o] = d.lfo2Hz;
  }
  for (int s = 0; s < 5; ++s)
  {
    const FxDesign& f = d.fx[static_cast<size_t>(s)];
    v[odl::FxSlotTypeIndex(s)] = f.type;
    // An empty slot (type 0) writes 0.0 into all eight values, so whatever its p array holds never
    // reaches the preset.
    for (int k = 0; k < 8; ++k)
      v[odl::FxSlotValueIndex(s, k)] = f.type ? f.p[static_cast<size_t>(k)] : 0.0;
  }
  for (int layer = 0; layer < 2; ++layer)
  {
    const ToneDesign& t = layer ? d.lower : d.upper;
    // Each tone block starts at kUpperTone or kLowerTone and uses the same kTone offsets, so the
    // upper design fills the first block and the lower design the second.
    const int b = layer ? odl::kLowerTone : odl::kUpperTone;
    v[b + odl::kToneVco1Range] = t.vco1Range;
    v[b + odl::kToneVco1Wave] = t.vco1Wave;
    v[b + odl::kToneVco2Range] = t.vco2Range;
    v[b + odl::kToneVco2Wave] = t.vco2Wave;
    v[b + odl::kToneVco2Fine] = t.vco2FineCents;
    v[b + odl::kToneVcoMix] = t.mix;
    v[b + odl::kToneVco1Mod] = t.vco1Mod;
    v[b + odl::kToneVco2Mod] = t.vco2Mod;
    v[b + odl::kToneHpfCutoff] = t.hpfHz;
    v[b + odl::kToneVcfCutoff] = t.cutoffHz;
    v[b + odl::kToneVcfResonance] = t.resonance;
    v[b + odl::kToneVcfEnvSelect] = t.envSelect;
    v[b + odl::kToneVcfEnvPolarity] = t.envInvert;
    v[b + odl::kToneVcfEnvAmount] = t.envOctaves;
    v[b + odl::kToneVcfLfoAmount] = t.lfoOctaves;
    v[b + odl::kToneVcfKeyFollow] = t.keyFollow;
    v[b + odl::kToneVcaLevel] = t.vcaLevel;
    v[b + odl::kToneVcaLfoAmount] = t.vcaLfo;
    v[b + odl::kToneEnv1Attack] = t.a1;
    v[b + odl::kToneEnv1Decay] = t.d1;
    v[b + odl::kToneEnv1Sustain] = t.s1;
    v[b + odl::kToneEnv1Release] = t.r1;
    v[b + odl::kToneEnv1KeyFollow] = t.env1KeyFollow;
    v[b + odl::kToneEnv2Attack] = t.a2;
    v[b + odl::kToneEnv2Decay] = t.d2;
    v[b + odl::kToneEnv2Sustain] = t.s2;
    v[b + odl::kToneEnv2Release] = t.r2;
    v[b + odl::kToneEnv2KeyFollow] = t.env2KeyFollow;
    v[b + odl::kToneLfoRate] = t.lfoHz;
    v[b + odl::kToneLfoWave] = t.lfoWave;
    v[b + odl::kToneLfoDelay] = t.lfoDelayMs;
    v[b + odl::kToneVcoModLfo] = t.vibratoSemis;
    v[b + odl::kToneVcoModEnv1] = t.pitchEnvSemis;
    v[b + odl::kTonePulseWidth] = t.pulsePercent;
    v[b + odl::kTonePwmAmount] = t.pwmAmount;
    v[b + odl::kTonePwmSource] = t.pwmSource;
    v[b + odl::kToneCrossMod] = t.xmod;
    v[b + odl::kToneCrossModEnv1] = t.xmodEnv;
    v[b + odl::kToneVcoSync] = t.sync;
    v[b + odl::kToneDynamicsLevel] = t.dynamicsLevel;
  }
  return v;
}

// Normalized values of all 189 synth parameters: defaults, then the design.
std::vector<double> NormalizedValues(iplug::IPluginBase& plug, const PatchDesign& d)
{
  // Resetting every parameter first gives the ones the design leaves out their defaults, not
  // values left from an earlier call on the same instance.
  for (int i = 0; i < odl::kNumSynthParams; ++i)
    plug.GetParam(i)->SetToDefault();
  // Set takes the plain value through the parameter's own shape, so the normalized value read
  // below is what that parameter stores for it.
  for (const auto& [index, plain] : PlainValues(d))
    plug.GetParam(index)->Set(plain);
  std::vector<double> n(odl::kNumSynthParams);
  for (int i = 0; i < odl::kNumSynthParams; ++i)
  {
    const iplug::IParam* p = plug.GetParam(i);
    double v = std::clamp(p->GetNormalized(), 0.0, 1.0);
    // Only continuous parameters are rounded, so 0.12345678 becomes 0.123457. Integer and
    // enumerated ones keep their exact steps.
    if (p->Type() == iplug::IParam::kTypeDouble)
      v = std::round(v * 1e6) / 1e6;
    n[static_cast<size_t>(i)] = v;
  }
  return n;
}

} // namespace odl::factory
