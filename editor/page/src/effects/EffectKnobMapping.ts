import type { EffectKnob } from "./EffectTypes";

const clamp = (x: number, lo: number, hi: number) => (x < lo ? lo : x > hi ? hi : x);

// Index of a selector knob at a normalized value.
export function optionIndex(knob: EffectKnob, v: number): number {
  const n = knob.enumOptions?.length ?? 1;
  return clamp(Math.round(v * (n - 1)), 0, n - 1);
}

// Normalized value of a selector's index.
export function optionValue(knob: EffectKnob, index: number): number {
  const n = knob.enumOptions?.length ?? 1;
  return n <= 1 ? 0 : index / (n - 1);
}

// Plain value of a knob at a normalized value.
export function effectPlainValue(knob: EffectKnob, v: number): number {
  if (knob.enumOptions) return optionIndex(knob, v);
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  const c = knob.bipolarCenter;
  if (c !== undefined) return v < 0.5 ? min + (c - min) * 2 * v : c + (max - c) * (2 * v - 1);
  if (knob.curve === "log" && min > 0 && max > min) return min * Math.pow(max / min, v);
  if (knob.curve === "cube") return min + (max - min) * v * v * v;
  if (knob.curve === "square") return min + (max - min) * v * v;
  return min + (max - min) * v;
}

// Normalized value of a plain one (clamped to 0..1).
export function effectNormalized(knob: EffectKnob, x: number): number {
  if (knob.enumOptions) return optionValue(knob, clamp(Math.round(x), 0, knob.enumOptions.length - 1));
  const min = knob.min ?? 0;
  const max = knob.max ?? 1;
  const c = knob.bipolarCenter;
  if (c !== undefined) {
    if (x <= c) return c > min ? clamp((0.5 * (x - min)) / (c - min), 0, 0.5) : 0;
    return max > c ? clamp(0.5 + (0.5 * (x - c)) / (max - c), 0.5, 1) : 1;
  }
  if (max <= min) return 0;
  if (knob.curve === "log" && min > 0 && x > 0) return clamp(Math.log(x / min) / Math.log(max / min), 0, 1);
  const f = clamp((x - min) / (max - min), 0, 1);
  if (knob.curve === "cube") return Math.cbrt(f);
  if (knob.curve === "square") return Math.sqrt(f);
  return f;
}

// The knob's readout: the option name, or the value with its decimals and
// unit.
export function effectReadout(knob: EffectKnob, v: number): string {
  if (knob.enumOptions) return knob.enumOptions[optionIndex(knob, v)];
  const text = effectPlainValue(knob, v).toFixed(knob.precision ?? 2);
  return knob.unit ? `${text} ${knob.unit}` : text;
}

// Whether a knob is shown for the slot's parameters P0..P7.
export function knobVisible(knob: EffectKnob, params: number[], all: EffectKnob[]): boolean {
  const when = knob.visibleWhen;
  if (!when) return true;
  const selector = all.find((k) => k.paramOffset === when.paramOffset && k.enumOptions);
  if (!selector) return true;
  return optionIndex(selector, params[when.paramOffset] ?? 0) === when.enumIdx;
}
