// "Copy from UPPER" / "Copy from LOWER": the other slot's tone, its
// performance values and both LFO sync pairs are written into this slot,
// and this slot's tone reference becomes a copy of the other's.

import { ParamIndex as P, PerfFirst, PerfLast, UpperToneFirst, UpperToneLast, counterpart } from "../params/ParamIndex";
import type { EditorStore, ToneSlot } from "../stores/EditorStore";
import type { ParamStore } from "../stores/ParamStore";

// The upper indices copied: the 49 tone parameters with the LFO-1 sync
// pair, the eleven performance parameters and the LFO-2 sync pair.
export const CopiedUpperIndices: readonly number[] = [
  ...Array.from({ length: UpperToneLast - UpperToneFirst + 1 }, (_, k) => UpperToneFirst + k),
  P.LFO1SyncOn,
  P.LFO1SyncDiv,
  ...Array.from({ length: PerfLast - PerfFirst + 1 }, (_, k) => PerfFirst + k),
  P.LFO2SyncOn,
  P.LFO2SyncDiv,
];

// Copies into `slot` from the other slot; only values that differ are sent.
export function copyToneFromOtherSlot(slot: ToneSlot, params: ParamStore, editor: EditorStore): void {
  const values = params.getState().values;
  for (const upper of CopiedUpperIndices) {
    const lower = counterpart(upper) as number;
    const [from, to] = slot === "lower" ? [upper, lower] : [lower, upper];
    const value = values[from] ?? 0;
    if (values[to] !== value) params.getState().setFromUIRaw(to, value);
  }
  const e = editor.getState();
  const source = slot === "lower" ? e.upperTone : e.lowerTone;
  editor.setState(slot === "lower" ? { lowerTone: { ...source } } : { upperTone: { ...source } });
}
