// The page's names for the plug-in's parameter indices. Tone parameters are
// named by their upper-tone index; the lower tone sits 49 higher.
export const ParamIndex = {
  MasterVolume: 0,
  MasterTune: 1,
  MasterDynamicsSens: 2,
  KeyMode: 3,
  SplitPoint: 4,
  Balance: 5,
  OctaveShift: 6,
  AssignMode: 7,
  UnisonDetune: 8,
  HoldMode: 9,
  PortamentoTime: 10,
  BendRange: 11,
  VCO1BendMode: 12,
  VCO2BendMode: 13,
  AftertouchSensitivity: 14,
  LFO2Rate: 15,
  LFO2Mode: 16,
  RevSelect: 17,
  VCOKeyFollow: 18,
  VCOKeyFollowSel: 19,
  VCO1ModMode: 20,
  VCO1Range: 21,
  VCO1Wave: 22,
  VCO2ModMode: 23,
  VCO2Range: 24,
  VCO2Wave: 25,
  VCO2FineTune: 26,
  VCOMix: 27,
  HPFCutoff: 28,
  VCFCutoff: 29,
  VCFResonance: 30,
  VCFEnvSelect: 31,
  VCFEnvPolarity: 32,
  VCFEnvAmount: 33,
  VCFLFOAmount: 34,
  VCFKeyFollow: 35,
  VCALevel: 36,
  VCALFOAmount: 37,
  Env1Attack: 38,
  Env1Decay: 39,
  Env1Sustain: 40,
  Env1Release: 41,
  Env1KeyFollow: 42,
  Env1DynamicsOn: 43,
  Env2Attack: 44,
  Env2Decay: 45,
  Env2Sustain: 46,
  Env2Release: 47,
  Env2KeyFollow: 48,
  Env2DynamicsOn: 49,
  LFO1Rate: 50,
  LFO1Wave: 51,
  LFO1Delay: 52,
  VCOModLFOAmount: 53,
  VCOModEnv1Amount: 54,
  PulseWidth: 55,
  PWMAmount: 56,
  PWMSource: 57,
  PWMPolarity: 58,
  XModManual: 59,
  XModEnv1Amount: 60,
  XModPolarity: 61,
  VCOSync: 62,
  DynamicsTime: 63,
  DynamicsLevel: 64,
  EGReset: 65,
  GlobalOversampling: 115,
  GlobalPolyphony: 116,
  Slot1Type: 117,
  EffectChainLock: 162,
  Slot1Bypass: 163,
  PatchVolume: 168,
  StereoMode: 169,
  LowerOctaveShift: 170,
  LowerAssignMode: 171,
  LowerUnisonDetune: 172,
  LowerHoldMode: 173,
  LowerPortamentoTime: 174,
  LowerBendRange: 175,
  LowerVCO1BendMode: 176,
  LowerVCO2BendMode: 177,
  LowerAftertouchSensitivity: 178,
  LowerLFO2Rate: 179,
  LowerLFO2Mode: 180,
  LFO1SyncOn: 181,
  LFO1SyncDiv: 182,
  LowerLFO1SyncOn: 183,
  LowerLFO1SyncDiv: 184,
  LFO2SyncOn: 185,
  LFO2SyncDiv: 186,
  LowerLFO2SyncOn: 187,
  LowerLFO2SyncDiv: 188,
} as const;
export type ParamName = keyof typeof ParamIndex;

export const NumParams = 378;
export const NumSynthParams = 189;
export const UpperToneFirst = 17;
export const UpperToneLast = 65;
export const ToneOffset = 49;
export const PerfFirst = 6;
export const PerfLast = 16;
export const PerfOffset = 164;
export const SyncOffset = 2;

// Effect slot n (1..5): its type, then its eight values.
export const slotTypeIndex = (n: number) => 117 + 9 * (n - 1);
export const slotParamIndex = (n: number, k: number) => 118 + 9 * (n - 1) + k;
export const slotBypassIndex = (n: number) => 162 + n;
export const effectTypeValue = (type: number) => type / 15;
export const effectTypeFromValue = (v: number) => Math.min(15, Math.max(0, Math.round(15 * v)));
export const isBypassOn = (v: number) => Math.round(v) >= 1;

export const isUpperTone = (i: number) => i >= UpperToneFirst && i <= UpperToneLast;
export const isLowerTone = (i: number) => i >= UpperToneFirst + ToneOffset && i <= UpperToneLast + ToneOffset;
export const isUpperPerf = (i: number) => i >= PerfFirst && i <= PerfLast;
export const isLowerPerf = (i: number) => i >= PerfFirst + PerfOffset && i <= PerfLast + PerfOffset;
const upperSync = [181, 182, 185, 186];
const lowerSync = [183, 184, 187, 188];
export const isUpperSync = (i: number) => upperSync.includes(i);
export const isLowerSync = (i: number) => lowerSync.includes(i);
export const isLfo2Sync = (i: number) => i === 185 || i === 186 || i === 187 || i === 188;

// The other tone's or layer's copy of a parameter, or null for a global one.
export function counterpart(i: number): number | null {
  if (isUpperTone(i)) return i + ToneOffset;
  if (isLowerTone(i)) return i - ToneOffset;
  if (isUpperPerf(i)) return i + PerfOffset;
  if (isLowerPerf(i)) return i - PerfOffset;
  if (isUpperSync(i)) return i + SyncOffset;
  if (isLowerSync(i)) return i - SyncOffset;
  return null;
}

// The upper index that names a parameter (its display entry, its help).
export function upperIndexOf(i: number): number {
  if (isLowerTone(i) || isLowerPerf(i) || isLowerSync(i)) return counterpart(i) as number;
  return i;
}

export type Slot = "upper" | "lower";

// The index a control naming an upper index edits in a slot.
export function indexInSlot(upperIdx: number, slot: Slot): number {
  if (slot === "upper") return upperIdx;
  const c = counterpart(upperIdx);
  return c !== null && c > upperIdx ? c : upperIdx;
}

const range = (first: number, last: number) => Array.from({ length: last - first + 1 }, (_, k) => first + k);

// The values against which the patch's modified mark is judged.
export const PerformanceSet: readonly number[] = [
  ParamIndex.KeyMode,
  ParamIndex.SplitPoint,
  ParamIndex.Balance,
  ...range(PerfFirst, PerfLast),
  ParamIndex.MasterTune,
  ParamIndex.MasterDynamicsSens,
  ParamIndex.PatchVolume,
  ParamIndex.StereoMode,
  ...range(170, 180),
  ParamIndex.LFO2SyncOn,
  ParamIndex.LFO2SyncDiv,
  ParamIndex.LowerLFO2SyncOn,
  ParamIndex.LowerLFO2SyncDiv,
  ...range(117, 161),
];

// A tone's values, keyed by the upper index.
export const ToneSet: readonly number[] = [
  ...range(UpperToneFirst, UpperToneLast),
  ParamIndex.LFO1SyncOn,
  ParamIndex.LFO1SyncDiv,
];
