import { ParamIndex as P, type ParamName } from "../params/ParamIndex";

// MIDI learn targets: every parameter control on screen registers under a
// module id, which maps back to the parameter it edits:
//   tone controls      "param:upper:vcf.cutoff", "param:lower:vcf.cutoff"
//   global controls    "param:oct-shift" (the lower patch section's copies
//                      register under the upper one's id)
//   effect controls    "effect:slot0:type", "effect:slot0:bypass", "effect:slot0:p3"

const ToneNames: Record<string, ParamName> = {
  "key-follow.amount": "VCOKeyFollow",
  "key-follow.sel": "VCOKeyFollowSel",
  "vco-1.rev": "RevSelect",
  "vco-mod.lfo-amount": "VCOModLFOAmount",
  "vco-mod.env-amount": "VCOModEnv1Amount",
  "vco-mod.vco1-mode": "VCO1ModMode",
  "vco-mod.vco2-mode": "VCO2ModMode",
  "vco-mod.xmod-manual": "XModManual",
  "vco-mod.xmod-env": "XModEnv1Amount",
  "vco-mod.xmod-polarity": "XModPolarity",
  "vco-1.range": "VCO1Range",
  "vco-1.wave": "VCO1Wave",
  "vco-1.sync": "VCOSync",
  "vco-2.range": "VCO2Range",
  "vco-2.wave": "VCO2Wave",
  "vco-2.fine-tune": "VCO2FineTune",
  "pwm.width": "PulseWidth",
  "pwm.amount": "PWMAmount",
  "pwm.source": "PWMSource",
  "pwm.polarity": "PWMPolarity",
  "mixer.balance": "VCOMix",
  "hpf.cutoff": "HPFCutoff",
  "vcf.cutoff": "VCFCutoff",
  "vcf.resonance": "VCFResonance",
  "vcf.env-sel": "VCFEnvSelect",
  "vcf.env-polarity": "VCFEnvPolarity",
  "vcf.env-amount": "VCFEnvAmount",
  "vcf.lfo-amount": "VCFLFOAmount",
  "vcf.key-follow": "VCFKeyFollow",
  "vca.level": "VCALevel",
  "vca.lfo-amount": "VCALFOAmount",
  "dynamics.time": "DynamicsTime",
  "dynamics.level": "DynamicsLevel",
  "dynamics.eg-reset": "EGReset",
  "env-1.attack": "Env1Attack",
  "env-1.decay": "Env1Decay",
  "env-1.sustain": "Env1Sustain",
  "env-1.release": "Env1Release",
  "env-1.key-follow": "Env1KeyFollow",
  "env-1.dynamics": "Env1DynamicsOn",
  "env-2.attack": "Env2Attack",
  "env-2.decay": "Env2Decay",
  "env-2.sustain": "Env2Sustain",
  "env-2.release": "Env2Release",
  "env-2.key-follow": "Env2KeyFollow",
  "env-2.dynamics": "Env2DynamicsOn",
  "lfo-1.rate": "LFO1Rate",
  "lfo-1.wave": "LFO1Wave",
  "lfo-1.delay": "LFO1Delay",
  "lfo-1.sync": "LFO1SyncOn",
  "lfo-1.sync-div": "LFO1SyncDiv",
};

const GlobalNames: Record<string, ParamName> = {
  "master-volume": "MasterVolume",
  "master-tune": "MasterTune",
  "master-dynamics-sens": "MasterDynamicsSens",
  "key-mode": "KeyMode",
  "split-point": "SplitPoint",
  balance: "Balance",
  "oct-shift": "OctaveShift",
  "assign-mode": "AssignMode",
  "unison-detune": "UnisonDetune",
  "hold-mode": "HoldMode",
  glide: "PortamentoTime",
  "bend-range": "BendRange",
  "vco1-bend-mode": "VCO1BendMode",
  "vco2-bend-mode": "VCO2BendMode",
  "after-touch-sens": "AftertouchSensitivity",
  "lfo-2-rate": "LFO2Rate",
  "lfo-2-mode": "LFO2Mode",
  "lfo-2-sync": "LFO2SyncOn",
  "lfo-2-sync-div": "LFO2SyncDiv",
  "patch-volume": "PatchVolume",
  "stereo-mode": "StereoMode",
  oversampling: "GlobalOversampling",
  polyphony: "GlobalPolyphony",
  "effect-chain-lock": "EffectChainLock",
};

const LowerToneOffset = 49;
const LowerSyncOffset = 2;
const LowerPerfOffset = 164;

// The parameter a target id edits, or null for an id that names none.
export function paramIndexOfTarget(id: string): number | null {
  const parts = id.split(":");
  if (parts[0] === "param" && parts.length === 3 && (parts[1] === "upper" || parts[1] === "lower")) {
    const name = ToneNames[parts[2]];
    if (name === undefined || !Object.hasOwn(ToneNames, parts[2])) return null;
    const upper = P[name];
    if (parts[1] === "upper") return upper;
    return upper === P.LFO1SyncOn || upper === P.LFO1SyncDiv ? upper + LowerSyncOffset : upper + LowerToneOffset;
  }
  if (parts[0] === "param" && parts.length === 2) {
    return Object.hasOwn(GlobalNames, parts[1]) ? P[GlobalNames[parts[1]]] : null;
  }
  const effect = /^effect:slot([0-4]):(type|bypass|p([0-7]))$/.exec(id);
  if (effect) {
    const n = Number(effect[1]);
    if (effect[2] === "type") return 117 + 9 * n;
    if (effect[2] === "bypass") return 163 + n;
    return 118 + 9 * n + Number(effect[3]);
  }
  return null;
}

const ToneIdOfUpper = new Map<number, string>(Object.entries(ToneNames).map(([id, name]) => [P[name], id]));
const GlobalIdOf = new Map<number, string>(Object.entries(GlobalNames).map(([id, name]) => [P[name], id]));

// The id under which the control of parameter `idx` registers (the lower
// patch section's performance controls share the upper one's), or null.
export function targetIdOfParam(idx: number): string | null {
  const upperTone = ToneIdOfUpper.get(idx);
  if (upperTone) return `param:upper:${upperTone}`;
  const lowerTone = ToneIdOfUpper.get(idx - LowerToneOffset);
  if (lowerTone && idx - LowerToneOffset !== P.LFO1SyncOn && idx - LowerToneOffset !== P.LFO1SyncDiv)
    return `param:lower:${lowerTone}`;
  if (idx === P.LowerLFO1SyncOn) return "param:lower:lfo-1.sync";
  if (idx === P.LowerLFO1SyncDiv) return "param:lower:lfo-1.sync-div";
  const lowerPerf = idx >= P.LowerOctaveShift && idx <= P.LowerLFO2Mode;
  const global = GlobalIdOf.get(idx) ?? (lowerPerf ? GlobalIdOf.get(idx - LowerPerfOffset) : undefined);
  if (global) return `param:${global}`;
  if (idx === P.LowerLFO2SyncOn) return "param:lfo-2-sync";
  if (idx === P.LowerLFO2SyncDiv) return "param:lfo-2-sync-div";
  if (idx >= 117 && idx <= 161) {
    const n = Math.floor((idx - 117) / 9);
    const k = (idx - 117) % 9;
    return k === 0 ? `effect:slot${n}:type` : `effect:slot${n}:p${k - 1}`;
  }
  if (idx >= 163 && idx <= 167) return `effect:slot${idx - 163}:bypass`;
  return null;
}
