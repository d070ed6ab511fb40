#pragma once
// The indices of the 378 host parameters.
//
// 0..188 are the synth parameters; 189 + i holds the MIDI controller assigned
// to synth parameter i. The Upper and Lower tone blocks hold the same 49
// parameters in the same order (ToneParam offsets), as do the two copies of
// the patch performance parameters (Upper 6..16, Lower 170..180).

namespace odl
{

enum ParamIndex : int
{
  kMaster = 0,
  kTune = 1,
  kDynamicsSens = 2,
  kKeyMode = 3,
  kSplitPoint = 4,
  kBalance = 5,

  // Patch performance parameters of the upper layer (lower copy at + 164).
  kUpperPatch = 6,
  kOctaveShift = 6,
  kAssignMode = 7,
  kUnisonDetune = 8,
  kHold = 9,
  kPortamento = 10,
  kBendRange = 11,
  kVco1Bend = 12,
  kVco2Bend = 13,
  kAtSens = 14,
  kLfo2Rate = 15,
  kAtMode = 16,

  kUpperTone = 17,
  kLowerTone = 66,

  kOversampling = 115,
  kPolyphony = 116,

  // Slot n (0..4): its type at kFxSlotBase + 9n, its values P0..P7 right after.
  kFxSlotBase = 117,
  kFxChainLock = 162,
  kFxBypassBase = 163,

  kPatchVolume = 168,
  kStereo = 169,

  kLowerPatch = 170,
  kLowerOctaveShift = 170,
  kLowerAssignMode = 171,
  kLowerUnisonDetune = 172,
  kLowerHold = 173,
  kLowerPortamento = 174,
  kLowerBendRange = 175,
  kLowerVco1Bend = 176,
  kLowerVco2Bend = 177,
  kLowerAtSens = 178,
  kLowerLfo2Rate = 179,
  kLowerAtMode = 180,

  kUpperLfoSync = 181,
  kUpperLfoSyncDiv = 182,
  kLowerLfoSync = 183,
  kLowerLfoSyncDiv = 184,
  kLfo2Sync = 185,
  kLfo2SyncDiv = 186,
  kLowerLfo2Sync = 187,
  kLowerLfo2SyncDiv = 188,

  kNumSynthParams = 189,
  kCcMapBase = 189,
  kLastParamIndex = 377
};

// Offsets inside a tone block: the Upper parameter is kUpperTone + offset,
// the Lower one kLowerTone + offset.
constexpr int kToneReserved = 0;
constexpr int kToneVcoKeyFollow = 1;
constexpr int kToneVcoKeyFollowSel = 2;
constexpr int kToneVco1Mod = 3;
constexpr int kToneVco1Range = 4;
constexpr int kToneVco1Wave = 5;
constexpr int kToneVco2Mod = 6;
constexpr int kToneVco2Range = 7;
constexpr int kToneVco2Wave = 8;
constexpr int kToneVco2Fine = 9;
constexpr int kToneVcoMix = 10;
constexpr int kToneHpfCutoff = 11;
constexpr int kToneVcfCutoff = 12;
constexpr int kToneVcfResonance = 13;
constexpr int kToneVcfEnvSelect = 14;
constexpr int kToneVcfEnvPolarity = 15;
constexpr int kToneVcfEnvAmount = 16;
constexpr int kToneVcfLfoAmount = 17;
constexpr int kToneVcfKeyFollow = 18;
constexpr int kToneVcaLevel = 19;
constexpr int kToneVcaLfoAmount = 20;
constexpr int kToneEnv1Attack = 21;
constexpr int kToneEnv1Decay = 22;
constexpr int kToneEnv1Sustain = 23;
constexpr int kToneEnv1Release = 24;
constexpr int kToneEnv1KeyFollow = 25;
constexpr int kToneEnv1Dynamics = 26;
constexpr int kToneEnv2Attack = 27;
constexpr int kToneEnv2Decay = 28;
constexpr int kToneEnv2Sustain = 29;
constexpr int kToneEnv2Release = 30;
constexpr int kToneEnv2KeyFollow = 31;
constexpr int kToneEnv2Dynamics = 32;
constexpr int kToneLfoRate = 33;
constexpr int kToneLfoWave = 34;
constexpr int kToneLfoDelay = 35;
constexpr int kToneVcoModLfo = 36;
constexpr int kToneVcoModEnv1 = 37;
constexpr int kTonePulseWidth = 38;
constexpr int kTonePwmAmount = 39;
constexpr int kTonePwmSource = 40;
constexpr int kTonePwmPolarity = 41;
constexpr int kToneCrossMod = 42;
constexpr int kToneCrossModEnv1 = 43;
constexpr int kToneCrossModPolarity = 44;
constexpr int kToneVcoSync = 45;
constexpr int kToneDynamicsTime = 46;
constexpr int kToneDynamicsLevel = 47;
constexpr int kToneEnvReset = 48;
constexpr int kNumToneParams = 49;

constexpr int kNumFxSlots = 5;
constexpr int kFxSlotStride = 9;
constexpr int kNumFxSlotValues = 8;
constexpr int kNumPatchParams = 11;
// Lower patch index = upper patch index + kLowerPatchOffset.
constexpr int kLowerPatchOffset = kLowerPatch - kUpperPatch;
// Lower tone index = upper tone index + kLowerToneOffset.
constexpr int kLowerToneOffset = kLowerTone - kUpperTone;
constexpr int kNumParamIndices = kLastParamIndex + 1;

static_assert(kLowerTone == kUpperTone + kNumToneParams);
static_assert(kOversampling == kLowerTone + kNumToneParams);
static_assert(kFxChainLock == kFxSlotBase + kNumFxSlots * kFxSlotStride);
static_assert(kLowerAtMode == kLowerPatch + kNumPatchParams - 1);
static_assert(kNumParamIndices == 2 * kNumSynthParams);

constexpr int FxSlotTypeIndex(int slot)
{
  return kFxSlotBase + kFxSlotStride * slot;
}
constexpr int FxSlotValueIndex(int slot, int value)
{
  return FxSlotTypeIndex(slot) + 1 + value;
}
constexpr int CcMapIndex(int synthParam)
{
  return kCcMapBase + synthParam;
}

} // namespace odl
