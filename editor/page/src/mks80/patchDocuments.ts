// Patch documents made from decoded MKS-80 sets, and the values read back
// out of documents for encoding.

import {
  BLOCK_NAMES,
  QUARTER_NOTE_DIVISION,
  TONE_NAMES,
  type BlockName,
  type BlockValues,
  type PatchValues,
  type ToneName,
  type ToneValues,
} from "./toneCodec";

// The document keys of the tone parameters, in the order of TONE_NAMES.
export const TONE_KEYS = [
  "rev.select",
  "keyFollow.vco",
  "keyFollow.vcoTarget",
  "vco1.modMode",
  "vco1.range",
  "vco1.wave",
  "vco2.modMode",
  "vco2.range",
  "vco2.wave",
  "vco2.fineTune",
  "vco.mix",
  "hpf.cutoff",
  "vcf.cutoff",
  "vcf.resonance",
  "vcf.envSelect",
  "vcf.envPolarity",
  "vcf.envAmount",
  "vcf.lfoAmount",
  "vcf.keyFollow",
  "vca.level",
  "vca.lfoAmount",
  "env1.attack",
  "env1.decay",
  "env1.sustain",
  "env1.release",
  "env1.keyFollow",
  "env1.dynamics",
  "env2.attack",
  "env2.decay",
  "env2.sustain",
  "env2.release",
  "env2.keyFollow",
  "env2.dynamics",
  "lfo1.rate",
  "lfo1.wave",
  "lfo1.delay",
  "vcoMod.lfoAmount",
  "vcoMod.env1Amount",
  "pwm.pulseWidth",
  "pwm.amount",
  "pwm.source",
  "pwm.polarity",
  "xmod.manual",
  "xmod.env1Amount",
  "xmod.polarity",
  "sync.mode",
  "dynamics.time",
  "dynamics.level",
  "eg.reset",
] as const;

const BLOCK_KEYS: Record<BlockName, string> = {
  OctaveShift: "octaveShift",
  AssignMode: "assignMode",
  UnisonDetune: "unisonDetune",
  HoldMode: "holdMode",
  PortamentoTime: "portamentoTime",
  BendRange: "bendRange",
  VCO1BendMode: "vco1BendMode",
  VCO2BendMode: "vco2BendMode",
  AftertouchSensitivity: "aftertouchSensitivity",
  LFO2Rate: "lfo2Rate",
  LFO2Mode: "lfo2Mode",
};

export type Params = Record<string, number>;

export interface PatchDocument {
  format: "com.ondrel.patch";
  formatVersion: 1;
  kind: "patch";
  createdWith: { name: "Ondrel"; version: string };
  patch: {
    params: Params;
    toneA: { modelRevision: "rev4"; params: Params };
    toneB: { modelRevision: "rev4"; params: Params };
  };
}

export interface NamedPatch {
  name: string;
  document: PatchDocument;
}

function toneParams(t: ToneValues): Params {
  const out: Params = {};
  TONE_NAMES.forEach((name, k) => {
    const v = t[name];
    if (typeof v === "number" && Number.isFinite(v)) out[TONE_KEYS[k]] = v;
  });
  return out;
}

export function buildPatchDocument(patch: PatchValues, toneA: ToneValues, toneB: ToneValues): PatchDocument {
  const params: Params = {
    "patch.tune": 0.5,
    "patch.dynamicsSens": 1,
    "patch.volume": 0.5,
    "patch.stereoMode": 0,
    "patch.lfo2Sync": 0,
    "patch.lfo2SyncDiv": QUARTER_NOTE_DIVISION,
    "patch.lower.lfo2Sync": 0,
    "patch.lower.lfo2SyncDiv": QUARTER_NOTE_DIVISION,
  };
  for (let n = 1; n <= 5; n++) {
    params[`patch.fx${n}.type`] = 0;
    for (let p = 0; p < 8; p++) params[`patch.fx${n}.p${p}`] = 0;
  }
  params["patch.keyMode"] = patch.KeyMode ?? 0;
  params["patch.splitPoint"] = patch.SplitPoint ?? 0;
  params["patch.balance"] = patch.Balance ?? 0;
  for (const name of BLOCK_NAMES) params[`patch.${BLOCK_KEYS[name]}`] = patch.upper[name] ?? 0;
  for (const name of BLOCK_NAMES) params[`patch.lower.${BLOCK_KEYS[name]}`] = patch.lower[name] ?? 0;
  return {
    format: "com.ondrel.patch",
    formatVersion: 1,
    kind: "patch",
    createdWith: { name: "Ondrel", version: "1.0.16" },
    patch: {
      params,
      toneA: { modelRevision: "rev4", params: toneParams(toneA) },
      toneB: { modelRevision: "rev4", params: toneParams(toneB) },
    },
  };
}

const numberOr0 = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

function objectAt(value: unknown, key: string): Record<string, unknown> {
  const v = value && typeof value === "object" ? (value as Record<string, unknown>)[key] : undefined;
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

// The tone values of a document's "toneA" or "toneB" (missing keys read 0).
export function toneValuesOfDocument(document: unknown, tone: "toneA" | "toneB"): ToneValues {
  const params = objectAt(objectAt(objectAt(document, "patch"), tone), "params");
  const out: ToneValues = {};
  TONE_NAMES.forEach((name: ToneName, k) => (out[name] = numberOr0(params[TONE_KEYS[k]])));
  return out;
}

// The performance of a document's "patch"."params" with the given tone numbers.
export function patchValuesOfDocument(document: unknown, upperTone: number, lowerTone: number): PatchValues {
  const params = objectAt(objectAt(document, "patch"), "params");
  const block = (prefix: string): BlockValues => {
    const b: BlockValues = {};
    for (const name of BLOCK_NAMES) b[name] = numberOr0(params[`${prefix}${BLOCK_KEYS[name]}`]);
    return b;
  };
  return {
    KeyMode: numberOr0(params["patch.keyMode"]),
    SplitPoint: numberOr0(params["patch.splitPoint"]),
    Balance: numberOr0(params["patch.balance"]),
    upperToneNumber: upperTone,
    lowerToneNumber: lowerTone,
    upper: block("patch."),
    lower: block("patch.lower."),
  };
}
