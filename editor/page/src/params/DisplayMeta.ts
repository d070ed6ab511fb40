import type { CurveName } from "./CurveTables";
import { ParamIndex as P, upperIndexOf } from "./ParamIndex";
import type { Curve } from "./ValueCurves";

// How the page shows one parameter, keyed by its upper index.
export interface DisplayMeta {
  unit?: string;
  decimals?: number;
  curve?: Curve;
  // Drawn from the centre.
  bipolar?: boolean;
  // Mouse-wheel steps in plain units (fine: with Ctrl, Cmd or Shift).
  wheelStep?: number;
  wheelFineStep?: number;
  valueEntryRawOnly?: boolean;
  // Shown as the normalized value 0..1.
  displayNormalized?: boolean;
  // Shown through another curve and range.
  displayAs?: { curve: CurveName; min: number; max: number };
  enumLabels?: readonly string[];
}

export const SyncDivisions = [
  "8/1", "4/1", "2/1", "1/1", "1/2.", "1/2", "1/4.", "1/2T", "1/4", "1/8.", "1/4T",
  "1/8", "1/16.", "1/8T", "1/16", "1/32.", "1/16T", "1/32", "1/64.", "1/32T", "1/64", "1/64T",
] as const; // prettier-ignore

// Length of each division in quarter notes.
export const SyncDivisionQuarters = [
  32,
  16,
  8,
  4,
  3,
  2,
  1.5,
  4 / 3,
  1,
  0.75,
  2 / 3,
  0.5,
  0.375,
  1 / 3,
  0.25,
  0.1875,
  1 / 6,
  0.125,
  0.09375,
  1 / 12,
  0.0625,
  1 / 24,
];

export const syncDivisionIndex = (v: number) => Math.min(21, Math.max(0, Math.round(21 * v)));

// A division's rate in Hz; hostTempoControl is the HostTempo control value
// (tempo / 1000), 120 BPM when it is not positive.
export function syncDivisionHz(v: number, hostTempoControl: number | undefined): number {
  const tempo = hostTempoControl !== undefined && hostTempoControl > 0 ? hostTempoControl * 1000 : 120;
  return tempo / 60 / SyncDivisionQuarters[syncDivisionIndex(v)];
}

export const EnumLabels = {
  keyFollowSel: ["VCO-1", "OFF", "VCO-2"],
  modMode: ["NRM", "OFF", "INV"],
  vco1Range: ["32'", "16'", "8'", "4'", "2'"],
  vco2Range: ["LOW", "32'", "16'", "8'", "4'", "2'", "HI"],
  vco1Wave: ["Triangle", "Sawtooth", "Pulse", "Square"],
  vco2Wave: ["Triangle", "Sawtooth", "Pulse", "Noise"],
  lfoWave: ["Triangle", "Saw Up", "Saw Down", "Square", "Random"],
  vcfEnv: ["ENV-1", "ENV-2"],
  polarity: ["NRM", "INV"],
  dynamics: ["On", "Off"],
  pwmSource: ["ENV-1", "LFO-1", "KBD"],
  sync: ["Off", "1→2", "2→1"],
  afterTouch: ["VCO", "VCF"],
  bendMode: ["Wide", "Norm", "Off"],
  keyMode: ["Whole", "Split-2", "Split-1", "Dual"],
  octaveShift: ["-2", "-1", "Norm", "+1", "+2"],
  assignMode: ["Solo", "Unison-1", "Unison-2", "Poly-1", "Poly-2"],
  hold: ["MIDI", "On", "Off"],
  oversampling: ["Off", "2x", "4x"],
  polyphony: ["8", "12", "16", "20", "24"],
  stereo: ["Mix", "Separate"],
} as const;

// The key mode buttons stand in the order Whole, Dual, Split-1, Split-2.
export const KeyModeDisplayOrder = [0, 3, 2, 1] as const;

const dec2: DisplayMeta = { decimals: 2 };
const enumOf = (labels: readonly string[]): DisplayMeta => ({ enumLabels: labels });
const syncDiv: DisplayMeta = { enumLabels: SyncDivisions, wheelStep: 1, wheelFineStep: 1 };

export const DisplayMetas: Record<number, DisplayMeta> = {
  [P.MasterVolume]: { unit: "dB", decimals: 1, wheelStep: 1, wheelFineStep: 0.1 },
  [P.PatchVolume]: {
    unit: "dB",
    decimals: 1,
    bipolar: true,
    wheelStep: 1,
    wheelFineStep: 0.1,
    valueEntryRawOnly: true,
  },
  [P.MasterTune]: { unit: "cents", decimals: 1, bipolar: true, wheelStep: 1, wheelFineStep: 0.1 },
  [P.MasterDynamicsSens]: dec2,
  [P.UnisonDetune]: dec2,
  [P.AftertouchSensitivity]: dec2,
  [P.VCOKeyFollow]: dec2,
  [P.VCFResonance]: dec2,
  [P.VCFKeyFollow]: dec2,
  [P.Env1KeyFollow]: dec2,
  [P.Env2KeyFollow]: dec2,
  [P.XModManual]: dec2,
  [P.XModEnv1Amount]: dec2,
  [P.DynamicsLevel]: dec2,
  [P.SplitPoint]: { decimals: 0, valueEntryRawOnly: true },
  [P.Balance]: { decimals: 2, curve: "balance", bipolar: true },
  [P.PortamentoTime]: { unit: "ms", decimals: 0, curve: "glide" },
  [P.BendRange]: { unit: "st", decimals: 1 },
  [P.LFO2Rate]: { unit: "Hz", decimals: 2, curve: "lfo2Rate" },
  [P.VCO2FineTune]: { unit: "cents", decimals: 1, curve: "vco2Fine", bipolar: true, wheelStep: 1, wheelFineStep: 0.1 },
  [P.VCOMix]: { decimals: 2, bipolar: true },
  [P.HPFCutoff]: { unit: "Hz", decimals: 0, curve: "hpfCutoff" },
  [P.VCFCutoff]: { unit: "Hz", decimals: 0, curve: "vcfCutoff" },
  [P.VCFEnvAmount]: { decimals: 2, curve: "vcfEnvAmount", displayNormalized: true },
  [P.VCFLFOAmount]: { decimals: 2, curve: "vcfLfoAmount", displayNormalized: true },
  [P.VCALevel]: { decimals: 2, curve: "vcaLevel" },
  [P.VCALFOAmount]: { decimals: 2, curve: "vcaLfoAmount" },
  [P.Env1Attack]: { unit: "ms", decimals: 1, curve: "env1Attack" },
  [P.Env2Attack]: { unit: "ms", decimals: 1, curve: "env2Attack" },
  // ENV-1's decay and release read through ENV-2's tables and range, as the
  // panel of the instrument shows them.
  [P.Env1Decay]: {
    unit: "ms",
    decimals: 1,
    curve: "env1Decay",
    displayAs: { curve: "env2Decay", min: 0.1, max: 20000 },
  },
  [P.Env1Release]: {
    unit: "ms",
    decimals: 1,
    curve: "env1Release",
    displayAs: { curve: "env2Release", min: 0.1, max: 20000 },
  },
  [P.Env2Decay]: { unit: "ms", decimals: 1, curve: "env2Decay" },
  [P.Env2Release]: { unit: "ms", decimals: 1, curve: "env2Release" },
  [P.Env1Sustain]: { decimals: 2, curve: "envSustain" },
  [P.Env2Sustain]: { decimals: 2, curve: "envSustain" },
  [P.LFO1Rate]: { unit: "Hz", decimals: 2, curve: "lfo1Rate" },
  [P.LFO1SyncDiv]: syncDiv,
  [P.LFO2SyncDiv]: syncDiv,
  [P.LFO1Delay]: { unit: "ms", decimals: 0, curve: "lfo1Delay" },
  [P.VCOModLFOAmount]: { unit: "st", decimals: 2, curve: "vcoModLfo" },
  [P.VCOModEnv1Amount]: { unit: "st", decimals: 2, curve: "vcoModEnv" },
  [P.PulseWidth]: { unit: "%", decimals: 1, curve: "pulseWidth" },
  [P.PWMAmount]: { decimals: 2, curve: "pwmAmount" },
  [P.DynamicsTime]: { decimals: 2, curve: "dynamicsTime" },
  [P.VCOKeyFollowSel]: enumOf(EnumLabels.keyFollowSel),
  [P.VCO1ModMode]: enumOf(EnumLabels.modMode),
  [P.VCO2ModMode]: enumOf(EnumLabels.modMode),
  [P.VCO1Range]: enumOf(EnumLabels.vco1Range),
  [P.VCO2Range]: enumOf(EnumLabels.vco2Range),
  [P.VCO1Wave]: enumOf(EnumLabels.vco1Wave),
  [P.VCO2Wave]: enumOf(EnumLabels.vco2Wave),
  [P.LFO1Wave]: enumOf(EnumLabels.lfoWave),
  [P.VCFEnvSelect]: enumOf(EnumLabels.vcfEnv),
  [P.VCFEnvPolarity]: enumOf(EnumLabels.polarity),
  [P.PWMPolarity]: enumOf(EnumLabels.polarity),
  [P.XModPolarity]: enumOf(EnumLabels.polarity),
  [P.Env1DynamicsOn]: enumOf(EnumLabels.dynamics),
  [P.Env2DynamicsOn]: enumOf(EnumLabels.dynamics),
  [P.EGReset]: enumOf(EnumLabels.dynamics),
  [P.PWMSource]: enumOf(EnumLabels.pwmSource),
  [P.VCOSync]: enumOf(EnumLabels.sync),
  [P.LFO2Mode]: enumOf(EnumLabels.afterTouch),
  [P.VCO1BendMode]: enumOf(EnumLabels.bendMode),
  [P.VCO2BendMode]: enumOf(EnumLabels.bendMode),
  [P.KeyMode]: enumOf(EnumLabels.keyMode),
  [P.OctaveShift]: enumOf(EnumLabels.octaveShift),
  [P.AssignMode]: enumOf(EnumLabels.assignMode),
  [P.HoldMode]: enumOf(EnumLabels.hold),
  [P.GlobalOversampling]: enumOf(EnumLabels.oversampling),
  [P.GlobalPolyphony]: enumOf(EnumLabels.polyphony),
  [P.StereoMode]: enumOf(EnumLabels.stereo),
};

// The display entry of any index: lower tone, lower performance and lower
// sync indices use their upper counterpart's.
export function displayMetaOf(paramIdx: number): DisplayMeta | undefined {
  return DisplayMetas[upperIndexOf(paramIdx)];
}
