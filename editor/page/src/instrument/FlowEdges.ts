import { ParamIndex as P, indexInSlot, type Slot } from "../params/ParamIndex";
import { enumIndex } from "../params/ValueDisplay";

export type FlowKind = "audio" | "mod" | "sync";

export interface FlowEdge {
  from: string;
  to: string;
  kind: FlowKind;
  label?: string;
  // Leaves the source downwards (the VCA into the effects).
  down?: boolean;
}

export const EffectsFlowId = "effects-slot-1";

// Modules that never start the highlighting (they are dimmed like others).
export const QuietModules = new Set(["master", "key-mode", "balance", "oct-shift", "assign-mode"]);

interface Rule extends FlowEdge {
  when?: (v: (upperIdx: number, n: number) => number) => boolean;
}

const rules: Rule[] = [
  { from: "vco-1", to: "mixer", kind: "audio" },
  { from: "vco-2", to: "mixer", kind: "audio" },
  { from: "mixer", to: "hpf", kind: "audio" },
  { from: "hpf", to: "vcf", kind: "audio" },
  { from: "vcf", to: "vca", kind: "audio" },
  { from: "vca", to: EffectsFlowId, kind: "audio", down: true },
  { from: "lfo-1", to: "vco-mod", kind: "mod", label: "LFO-1 amount" },
  { from: "lfo-1", to: "pwm", kind: "mod", label: "PWM source = LFO", when: (v) => v(P.PWMSource, 3) === 1 },
  { from: "lfo-1", to: "vcf", kind: "mod", label: "VCF LFO-1 amount" },
  { from: "lfo-1", to: "vca", kind: "mod", label: "VCA LFO-1 amount (tremolo)" },
  { from: "env-1", to: "vco-mod", kind: "mod", label: "ENV-1 amount" },
  { from: "env-1", to: "pwm", kind: "mod", label: "PWM source = ENV", when: (v) => v(P.PWMSource, 3) === 0 },
  { from: "env-1", to: "vcf", kind: "mod", label: "VCF env select = ENV-1", when: (v) => v(P.VCFEnvSelect, 2) === 0 },
  { from: "env-1", to: "vco-1", kind: "mod", label: "XMOD ENV depth" },
  { from: "env-2", to: "vcf", kind: "mod", label: "VCF env select = ENV-2", when: (v) => v(P.VCFEnvSelect, 2) === 1 },
  { from: "env-2", to: "vca", kind: "mod", label: "VCA envelope (fixed)" },
  { from: "vco-mod", to: "vco-1", kind: "mod", when: (v) => v(P.VCO1ModMode, 3) !== 1 },
  { from: "vco-mod", to: "vco-2", kind: "mod", when: (v) => v(P.VCO2ModMode, 3) !== 1 },
  { from: "pwm", to: "vco-1", kind: "mod", label: "pulse width" },
  { from: "pwm", to: "vco-2", kind: "mod", label: "pulse width" },
  { from: "key-follow", to: "vco-1", kind: "mod", label: "1V/oct", when: (v) => v(P.VCOKeyFollowSel, 3) !== 2 },
  { from: "key-follow", to: "vco-2", kind: "mod", label: "1V/oct", when: (v) => v(P.VCOKeyFollowSel, 3) !== 0 },
  { from: "key-follow", to: "pwm", kind: "mod", label: "PWM source = KBD", when: (v) => v(P.PWMSource, 3) === 2 },
  { from: "vco-2", to: "vco-1", kind: "mod", label: "cross modulation" },
  { from: "dynamics", to: "env-1", kind: "mod", when: (v) => v(P.Env1DynamicsOn, 2) === 0 },
  { from: "dynamics", to: "env-2", kind: "mod", when: (v) => v(P.Env2DynamicsOn, 2) === 0 },
  { from: "glide", to: "vco-1", kind: "mod", label: "portamento" },
  { from: "glide", to: "vco-2", kind: "mod", label: "portamento" },
  { from: "glide", to: "vcf", kind: "mod", label: "portamento (key follow)" },
  { from: "pitch-bend", to: "vco-1", kind: "mod" },
  { from: "pitch-bend", to: "vco-2", kind: "mod" },
  { from: "after-touch", to: "vco-1", kind: "mod", label: "LFO-2 vibrato", when: (v) => v(P.LFO2Mode, 2) === 0 },
  { from: "after-touch", to: "vco-2", kind: "mod", label: "LFO-2 vibrato", when: (v) => v(P.LFO2Mode, 2) === 0 },
  { from: "after-touch", to: "vcf", kind: "mod", label: "LFO-2 cutoff", when: (v) => v(P.LFO2Mode, 2) === 1 },
  { from: "vco-1", to: "vco-2", kind: "sync", label: "hard sync (1 → 2)", when: (v) => v(P.VCOSync, 3) === 1 },
  { from: "vco-2", to: "vco-1", kind: "sync", label: "hard sync (2 → 1)", when: (v) => v(P.VCOSync, 3) === 2 },
];

const flowId = (slot: Slot, module: string) => (module === EffectsFlowId ? module : `${slot}:${module}`);

// The active edges of a slot, as flow ids ("upper:vcf" and "effects-slot-1").
export function activeEdges(slot: Slot, values: Record<number, number>): FlowEdge[] {
  const v = (upperIdx: number, n: number) => enumIndex(values[indexInSlot(upperIdx, slot)] ?? 0, n);
  return rules
    .filter((r) => !r.when || r.when(v))
    .map(({ from, to, kind, label, down }) => ({ from: flowId(slot, from), to: flowId(slot, to), kind, label, down }));
}

// The active edges that touch a module.
export function edgesOf(flow: string, values: Record<number, number>): FlowEdge[] {
  const slots: Slot[] = flow === EffectsFlowId ? ["upper", "lower"] : [flow.startsWith("lower:") ? "lower" : "upper"];
  return slots.flatMap((slot) => activeEdges(slot, values)).filter((e) => e.from === flow || e.to === flow);
}
