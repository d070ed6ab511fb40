import type { ParamStore } from "../stores/ParamStore";
import { effectTypeOf } from "./EffectTypes";

export const SlotCount = 5;
export const EffectChainFormat = "ondrel-effect-chain";

// Parameter indices of slot n (0..4).
export const slotTypeParam = (n: number) => 117 + 9 * n;
export const slotParam = (n: number, k: number) => 117 + 9 * n + 1 + k;
export const slotBypassParam = (n: number) => 163 + n;

const clamp01 = (v: number) => (v > 1 ? 1 : v > 0 ? v : 0);
export const typeOfValue = (v: number) => Math.min(15, Math.max(0, Math.round(15 * v)));
export const bypassOfValue = (v: number) => Math.round(v) >= 1;

// One slot's content.
export interface SlotContent {
  type: number;
  bypass: boolean;
  params: number[];
}

export function readSlot(values: Record<number, number>, n: number): SlotContent {
  return {
    type: typeOfValue(values[slotTypeParam(n)] ?? 0),
    bypass: bypassOfValue(values[slotBypassParam(n)] ?? 0),
    params: Array.from({ length: 8 }, (_, k) => clamp01(values[slotParam(n, k)] ?? 0)),
  };
}

// A single-parameter edit as a gesture: begin, set, end.
export function commit(params: ParamStore, idx: number, value: number): void {
  const store = params.getState();
  store.beginGesture(idx);
  store.setFromUI(idx, value);
  store.endGesture(idx);
}

// Choosing a type (also the current one): the type, then every default of
// its knobs.
export function chooseType(params: ParamStore, n: number, type: number): void {
  commit(params, slotTypeParam(n), type / 15);
  for (const knob of effectTypeOf(type).knobs) {
    if (knob.defaultValue !== undefined) commit(params, slotParam(n, knob.paramOffset), knob.defaultValue);
  }
}

// Writes a slot's whole content: type, P0..P7, bypass.
function writeSlot(params: ParamStore, n: number, slot: SlotContent): void {
  commit(params, slotTypeParam(n), slot.type / 15);
  slot.params.forEach((v, k) => commit(params, slotParam(n, k), v));
  commit(params, slotBypassParam(n), slot.bypass ? 1 : 0);
}

// The slot order after moving the slot at `from` to `to` (as in a list).
export function moveOrder(from: number, to: number): number[] {
  const order = Array.from({ length: SlotCount }, (_, k) => k);
  const [moved] = order.splice(from, 1);
  order.splice(to, 0, moved);
  return order;
}

// Moves slot `from` to the place of slot `to`; rewrites, in slot order, each
// slot whose content now comes from another slot.
export function reorderSlots(params: ParamStore, from: number, to: number): void {
  if (from === to) return;
  const values = params.getState().values;
  const before = Array.from({ length: SlotCount }, (_, n) => readSlot(values, n));
  moveOrder(from, to).forEach((source, e) => {
    if (source !== e) writeSlot(params, e, before[source]);
  });
}

// Where a selected slot goes when `from` moves to `to`.
export function followSelection(selected: number, from: number, to: number): number {
  return moveOrder(from, to).indexOf(selected);
}

// The clipboard text of the whole chain.
export function copyChain(values: Record<number, number>): string {
  const slots = Array.from({ length: SlotCount }, (_, n) => readSlot(values, n));
  return JSON.stringify({ format: EffectChainFormat, version: 1, slots }, null, 2);
}

// The slots of a chain text, or null when the text is not one (any
// malformed item rejects the whole text).
export function parseChain(text: string): SlotContent[] | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof data !== "object" || data === null || Array.isArray(data)) return null;
  const chain = data as { format?: unknown; slots?: unknown };
  if (chain.format !== EffectChainFormat || !Array.isArray(chain.slots) || chain.slots.length === 0) return null;
  const slots: SlotContent[] = [];
  for (const item of chain.slots) {
    if (typeof item !== "object" || item === null || Array.isArray(item)) return null;
    const { type, params, bypass } = item as { type?: unknown; params?: unknown; bypass?: unknown };
    if (typeof type !== "number" || !Number.isFinite(type) || !Array.isArray(params)) return null;
    slots.push({
      type: Math.min(15, Math.max(0, Math.round(type))),
      bypass: bypass === true,
      params: Array.from({ length: 8 }, (_, k) => {
        const p = params[k];
        return typeof p === "number" && Number.isFinite(p) ? clamp01(p) : 0;
      }),
    });
  }
  return slots;
}

// Writes the first five slots of a parsed chain.
export function pasteChain(params: ParamStore, slots: SlotContent[]): void {
  slots.slice(0, SlotCount).forEach((slot, n) => writeSlot(params, n, slot));
}
