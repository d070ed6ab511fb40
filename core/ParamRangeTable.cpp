/*
 * Holds one ParamRange record per host parameter plus a trailing fallback record, which is never
 * filled. BuildParamRangeTable fills the table once, and after that the table is only read.
 * Continuous and Discrete build the records and Set stores them. FillParamRangeTable covers every
 * index from 0 to kLastParamIndex, using one patch list and one tone list for both the Upper and
 * Lower layers so that the two copies match. GetParamRange and ParamValueFromNormalized read the
 * table, and the getter functions pass the plug-in's current normalized values on in the
 * ParamValueGetter form.
 */
#include "core/ParamRangeTable.h"

#include <array>
#include <cmath>
#include <mutex>

#include "core/ParamIndex.h"
#include "platform/IPlugAPIBase.h"

namespace odl
{

namespace
{
// The records of all parameters, then the fallback record (all zero).
std::array<ParamRange, kNumParamIndices + 1> gParamRangeTable{};
// Shared by every call of BuildParamRangeTable, so when constructors run at the same time the
// table is filled once and the other callers wait until that fill has finished.
std::once_flag gParamRangeTableOnce;

// An exponent of 1 makes the plain mapping linear. When a curve is given, ParamValueFromNormalized
// calls the curve instead, passing the minimum and maximum as its arguments.
ParamRange Continuous(double minimum, double maximum, double defaultValue, ParamCurve curve = nullptr)
{
  ParamRange r;
  r.minimum = minimum;
  r.maximum = maximum;
  r.defaultValue = defaultValue;
  r.exponent = 1.0;
  r.curve = curve;
  return r;
}

// Values run from 0 to valueCount-1, so Discrete(5, 2) gives minimum 0, maximum 4, default 2 and
// five steps. The default is a value number, not a normalized position.
ParamRange Discrete(int32_t valueCount, int32_t defaultValue)
{
  ParamRange r;
  r.minimum = 0.0;
  r.maximum = static_cast<double>(valueCount - 1);
  r.defaultValue = static_cast<double>(defaultValue);
  r.exponent = 1.0;
  r.discrete = true;
  r.stepCount = valueCount;
  return r;
}

// The index is not checked here; callers pass only indices from ParamIndex, all of which are below
// the array size.
void Set(int index, const ParamRange& range)
{
  gParamRangeTable[static_cast<size_t>(index)] = range;
}

// Offsets are taken relative to kUpperPatch, so one list serves both layers: kHold lands at 6 + 9
// - 6 = 9 for first = kUpperPatch and at 173 for first = kLowerPatch.
void FillPatchParamRanges(int first)
{
  Set(first + kOctaveShift - kUpperPatch, Discrete(5, 2));
  Set(first + kAssignMode - kUpperPatch, Discrete(5, 3));
  Set(first + kUnisonDetune - kUpperPatch, Continuous(0.0, 1.0, 0.0));
  Set(first + kHold - kUpperPatch, Discrete(3, 0));
  // The maximum 2645 equals the last point of the glide-time breakpoint table.
  Set(first + kPortamento - kUpperPatch, Continuous(0.0, 2645.0, 0.0, GlideTimeCurve));
  Set(first + kBendRange - kUpperPatch, Continuous(0.0, 12.5, 2.0));
  Set(first + kVco1Bend - kUpperPatch, Discrete(3, 1));
  Set(first + kVco2Bend - kUpperPatch, Discrete(3, 1));
  Set(first + kAtSens - kUpperPatch, Continuous(0.0, 1.0, 0.0));
  Set(first + kLfo2Rate - kUpperPatch, Continuous(0.016, 16.0, 1.0, Lfo2RateCurve));
  Set(first + kAtMode - kUpperPatch, Discrete(2, 0));
}

void FillToneParamRanges(int first)
{
  // Adds the tone offset to the block start, so kToneVcfCutoff (12) goes to 29 in the Upper block
  // and to 78 in the Lower one.
  const auto tone = [first](int offset, const ParamRange& range) { Set(first + offset, range); };
  tone(kToneReserved, Discrete(2, 0));
  tone(kToneVcoKeyFollow, Continuous(0.0, 1.0, 1.0));
  tone(kToneVcoKeyFollowSel, Discrete(3, 1));
  tone(kToneVco1Mod, Discrete(3, 0));
  tone(kToneVco1Range, Discrete(5, 2));
  tone(kToneVco1Wave, Discrete(4, 1));
  tone(kToneVco2Mod, Discrete(3, 0));
  tone(kToneVco2Range, Discrete(7, 3));
  tone(kToneVco2Wave, Discrete(4, 1));
  tone(kToneVco2Fine, Continuous(-50.0, 50.0, 0.0, Vco2FineCurve));
  tone(kToneVcoMix, Continuous(0.0, 1.0, 0.5));
  tone(kToneHpfCutoff, Continuous(20.0, 1550.0, 30.0, HpfCutoffCurve));
  tone(kToneVcfCutoff, Continuous(5.0, 30000.0, 4000.0, VcfCutoffCurve));
  tone(kToneVcfResonance, Continuous(0.0, 1.0, 0.1));
  tone(kToneVcfEnvSelect, Discrete(2, 0));
  tone(kToneVcfEnvPolarity, Discrete(2, 0));
  tone(kToneVcfEnvAmount, Continuous(0.0, 9.1168, 0.0, VcfEnvAmountCurve));
  tone(kToneVcfLfoAmount, Continuous(0.0, 5.73, 0.0, VcfLfoAmountCurve));
  tone(kToneVcfKeyFollow, Continuous(0.0, 1.0, 0.0));
  tone(kToneVcaLevel, Continuous(0.0, 1.0, 1.0, VcaLevelCurve));
  tone(kToneVcaLfoAmount, Continuous(0.0, 1.0, 0.0, VcaLfoAmountCurve));
  tone(kToneEnv1Attack, Continuous(2.0, 20352.1, 10.0, EnvAttackCurve));
  tone(kToneEnv1Decay, Continuous(0.1, 10000.0, 200.0, Env1DecayCurve));
  tone(kToneEnv1Sustain, Continuous(0.0, 1.0, 0.7, EnvSustainCurve));
  tone(kToneEnv1Release, Continuous(0.1, 10000.0, 300.0, Env1ReleaseCurve));
  tone(kToneEnv1KeyFollow, Continuous(0.0, 1.0, 0.0));
  tone(kToneEnv1Dynamics, Discrete(2, 0));
  tone(kToneEnv2Attack, Continuous(2.0, 20352.1, 10.0, EnvAttackCurve));
  tone(kToneEnv2Decay, Continuous(0.1, 20000.0, 200.0, Env2DecayCurve));
  tone(kToneEnv2Sustain, Continuous(0.0, 1.0, 0.7, EnvSustainCurve));
  tone(kToneEnv2Release, Continuous(0.1, 20000.0, 300.0, Env2ReleaseCurve));
  tone(kToneEnv2KeyFollow, Continuous(0.0, 1.0, 0.0));
  tone(kToneEnv2Dynamics, Discrete(2, 0));
  tone(kToneLfoRate, Continuous(0.02, 65.11, 5.0, Lfo1RateCurve));
  tone(kToneLfoWave, Discrete(5, 0));
  tone(kToneLfoDelay, Continuous(0.0, 3955.0, 0.0, Lfo1DelayCurve));
  tone(kToneVcoModLfo, Continuous(0.0, 61.0, 0.0, VcoModLfoCurve));
  tone(kToneVcoModEnv1, Continuous(0.0, 24.06, 0.0, VcoModEnvCurve));
  tone(kTonePulseWidth, Continuous(0.0, 50.0, 50.0, PulseWidthCurve));
  tone(kTonePwmAmount, Continuous(0.0, 1.0, 0.0, PwmAmountCurve));
  tone(kTonePwmSource, Discrete(3, 1));
  tone(kTonePwmPolarity, Discrete(2, 0));
  tone(kToneCrossMod, Continuous(0.0, 1.0, 0.0));
  tone(kToneCrossModEnv1, Continuous(0.0, 1.0, 0.0));
  tone(kToneCrossModPolarity, Discrete(2, 0));
  tone(kToneVcoSync, Discrete(3, 0));
  tone(kToneDynamicsTime, Continuous(0.0, 1.0, 0.0, DynamicsTimeCurve));
  tone(kToneDynamicsLevel, Continuous(0.0, 1.0, 0.7));
  tone(kToneEnvReset, Discrete(2, 0));
}

void FillParamRangeTable()
{
  Set(kMaster, Continuous(-30.0, 0.0, -12.0));
  Set(kTune, Continuous(-100.0, 100.0, 0.0));
  Set(kDynamicsSens, Continuous(0.0, 1.0, 1.0));
  Set(kKeyMode, Discrete(4, 0));
  // Continuous on purpose: the platform rounds its own value by the step.
  Set(kSplitPoint, Continuous(21.0, 108.0, 60.0));
  Set(kBalance, Continuous(0.0, 1.0, 0.5, BalanceCurve));

  FillPatchParamRanges(kUpperPatch);
  FillPatchParamRanges(kLowerPatch);
  FillToneParamRanges(kUpperTone);
  FillToneParamRanges(kLowerTone);

  Set(kOversampling, Discrete(3, 0));
  Set(kPolyphony, Discrete(5, 0));
  // Slot n's type sits at 117 + 9n with 16 choices, and its eight values follow it in the range
  // 0..1. Slot 4 ends at 161, just before kFxChainLock.
  for (int slot = 0; slot < kNumFxSlots; ++slot)
  {
    Set(FxSlotTypeIndex(slot), Discrete(16, 0));
    for (int k = 0; k < kNumFxSlotValues; ++k)
      Set(FxSlotValueIndex(slot, k), Continuous(0.0, 1.0, 0.0));
  }
  Set(kFxChainLock, Discrete(2, 0));
  for (int slot = 0; slot < kNumFxSlots; ++slot)
    Set(kFxBypassBase + slot, Discrete(2, 0));
  Set(kPatchVolume, Continuous(-12.0, 12.0, 0.0));
  Set(kStereo, Discrete(2, 0));

  for (int index : {kUpperLfoSync, kLowerLfoSync, kLfo2Sync, kLowerLfo2Sync})
    Set(index, Discrete(2, 0));
  for (int index : {kUpperLfoSyncDiv, kLowerLfoSyncDiv, kLfo2SyncDiv, kLowerLfo2SyncDiv})
    Set(index, Discrete(22, 8));

  // The controller map 189..377 is continuous with no curve, so ParamValueFromNormalized returns
  // -1 + 128x without rounding: x = 0.5 gives 63, and x = 0 gives the default -1.
  for (int index = kCcMapBase; index <= kLastParamIndex; ++index)
    Set(index, Continuous(-1.0, 127.0, -1.0));
}

bool IsParamIndex(int index)
{
  return index >= 0 && index <= kLastParamIndex;
}
} // namespace

// std::call_once lets every constructor call this freely; calls after the first completed one
// return at once.
void BuildParamRangeTable()
{
  std::call_once(gParamRangeTableOnce, FillParamRangeTable);
}

const ParamRange& GetParamRange(int index)
{
  // Index 378, the extra element, is never passed to Set, so it stays all zero.
  if (!IsParamIndex(index))
    return gParamRangeTable[kNumParamIndices];
  return gParamRangeTable[static_cast<size_t>(index)];
}

double ParamValueFromNormalized(int index, double normalized)
{
  if (!IsParamIndex(index))
    return 0.0;
  const ParamRange& r = gParamRangeTable[static_cast<size_t>(index)];
  // A value that is not a number never reaches the engine.
  if (std::isnan(normalized))
    return r.defaultValue;
  const double x = normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized);
  // Rounds (stepCount - 1) * x to a value number, so with five steps x = 0.6 gives round(2.4) = 2.
  // The minimum is not used here, because Discrete always sets it to 0.
  if (r.discrete)
    return std::round(static_cast<double>(r.stepCount - 1) * x);
  if (r.curve)
    return r.curve(x, r.minimum, r.maximum);
  // No record built in this file sets logarithmic.
  if (r.logarithmic && r.minimum > 0.0 && r.maximum > 0.0)
    return r.minimum * std::pow(r.maximum / r.minimum, x);
  // With an exponent of 1 this is linear, so Master (-30..0) at x = 0.5 gives -15.
  return r.minimum + (r.maximum - r.minimum) * std::pow(x, r.exponent);
}

double GetParamNormalized(const iplug::IPluginBase& plug, int32_t index)
{
  const iplug::IParam* param = plug.GetParam(index);
  if (!param)
    return 0.0;
  const double n = param->GetNormalized();
  return n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
}

double PluginParamValueGetter(int32_t index, void* plug)
{
  if (!plug)
    return 0.0;
  return GetParamNormalized(*static_cast<const iplug::IPluginBase*>(plug), index);
}

double ToneParamValueGetter(int32_t index, void* context)
{
  const auto* ctx = static_cast<const ToneParamGetterContext*>(context);
  if (!ctx || !ctx->plug)
    return 0.0;
  // With lowerTone set, an Upper tone index moves by 49 into the Lower block, so 29 becomes 78.
  return GetParamNormalized(*ctx->plug, ctx->lowerTone ? index + kLowerToneOffset : index);
}

} // namespace odl
