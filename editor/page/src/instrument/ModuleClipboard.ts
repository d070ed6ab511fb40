import { ParamIndex as P, indexInSlot, type Slot } from "../params/ParamIndex";
import { displayMetaOf } from "../params/DisplayMeta";
import { pageNormalized, pagePlainValue } from "../params/ValueDisplay";
import type { ParamStore } from "../stores/ParamStore";

export const ModuleClipboardFormat = "ondrel-module";

// The parameters each kind of module copies, by upper index, in order.
export const ModuleParams: Record<string, readonly number[]> = {
  "lfo-1": [P.LFO1Rate, P.LFO1Delay, P.LFO1Wave, P.LFO1SyncOn, P.LFO1SyncDiv],
  "vco-mod": [P.VCOModLFOAmount, P.VCOModEnv1Amount],
  pwm: [P.PulseWidth, P.PWMAmount, P.PWMSource, P.PWMPolarity],
  "key-follow": [P.VCOKeyFollow, P.VCOKeyFollowSel],
  "vco-1": [P.XModManual, P.XModEnv1Amount, P.XModPolarity, P.VCO1ModMode, P.VCO1Range, P.VCO1Wave],
  "vco-2": [P.VCO2ModMode, P.VCO2Range, P.VCO2FineTune, P.VCO2Wave],
  mixer: [P.VCOMix],
  hpf: [P.HPFCutoff],
  vcf: [P.VCFCutoff, P.VCFResonance, P.VCFEnvSelect, P.VCFEnvPolarity, P.VCFEnvAmount, P.VCFLFOAmount, P.VCFKeyFollow],
  vca: [P.VCALevel, P.VCALFOAmount],
  dynamics: [P.DynamicsTime, P.DynamicsLevel, P.EGReset],
  "env-1": [P.Env1Attack, P.Env1Decay, P.Env1Sustain, P.Env1Release, P.Env1KeyFollow, P.Env1DynamicsOn],
  "env-2": [P.Env2Attack, P.Env2Decay, P.Env2Sustain, P.Env2Release, P.Env2KeyFollow, P.Env2DynamicsOn],
  master: [P.MasterTune, P.MasterDynamicsSens, P.StereoMode],
  "key-mode": [P.KeyMode, P.SplitPoint],
  balance: [P.Balance],
  "oct-shift": [P.OctaveShift],
  "assign-mode": [P.AssignMode, P.UnisonDetune, P.HoldMode],
  glide: [P.PortamentoTime],
  "pitch-bend": [P.BendRange, P.VCO1BendMode, P.VCO2BendMode],
  "after-touch": [P.AftertouchSensitivity, P.LFO2Mode, P.LFO2Rate, P.LFO2SyncOn, P.LFO2SyncDiv],
};

// The kind a module's copy carries: both envelopes are of kind "env".
export const moduleKind = (module: string) => (module === "env-1" || module === "env-2" ? "env" : module);

export interface ModuleCopy {
  format: typeof ModuleClipboardFormat;
  version: 1;
  kind: string;
  params: { id: number; value: number }[];
}

export function copyModule(module: string, slot: Slot, values: Record<number, number>): string {
  const copy: ModuleCopy = {
    format: ModuleClipboardFormat,
    version: 1,
    kind: moduleKind(module),
    params: ModuleParams[module].map((id) => ({ id, value: values[indexInSlot(id, slot)] ?? 0 })),
  };
  return JSON.stringify(copy, null, 2);
}

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const clamp01 = (v: number) => (v > 1 ? 1 : v > 0 ? v : 0);

// A clipboard text read as a copy for this module, or null when it is none.
export function parseModuleCopy(text: string, module: string): { id: number; value: number }[] | null {
  let o: Record<string, unknown>;
  try {
    o = JSON.parse(text) as Record<string, unknown>;
  } catch {
    return null;
  }
  if (typeof o !== "object" || o === null || Array.isArray(o)) return null;
  if (o.format !== ModuleClipboardFormat || typeof o.kind !== "string" || o.kind === "") return null;
  if (!Array.isArray(o.params)) return null;
  const params: { id: number; value: number }[] = [];
  for (const item of o.params as unknown[]) {
    if (typeof item !== "object" || item === null) return null;
    const p = item as Record<string, unknown>;
    if (!finite(p.id)) return null;
    params.push({ id: Math.round(p.id), value: finite(p.value) ? clamp01(p.value) : 0 });
  }
  if (o.kind !== moduleKind(module) || params.length !== ModuleParams[module].length) return null;
  return params;
}

// A value copied from one parameter, made to mean the same plain value for
// another (ENV-1 decay 175.35 ms becomes ENV-2's normalized value of 175.35 ms).
export function convertThroughRealValue(value: number, fromIdx: number, toIdx: number, params: ParamStore): number {
  if (fromIdx === toIdx) return value;
  const metas = params.getState().metas;
  const from = metas[fromIdx];
  const to = metas[toIdx];
  if (!from || !to) return value;
  const plain = pagePlainValue(value, from, displayMetaOf(fromIdx)?.curve);
  return pageNormalized(plain, to, displayMetaOf(toIdx)?.curve);
}

// Writes a parsed copy into the module's slot: begin, set (through the edit
// hook), end for each parameter.
export function pasteModule(
  module: string,
  slot: Slot,
  copied: { id: number; value: number }[],
  params: ParamStore,
): void {
  const targets = ModuleParams[module];
  targets.forEach((target, k) => {
    const idx = indexInSlot(target, slot);
    const value = convertThroughRealValue(copied[k].value, copied[k].id, target, params);
    const store = params.getState();
    store.beginGesture(idx);
    store.setFromUI(idx, value);
    store.endGesture(idx);
  });
}
