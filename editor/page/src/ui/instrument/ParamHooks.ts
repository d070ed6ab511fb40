import { createContext, useContext } from "react";
import { displayMetaOf } from "../../params/DisplayMeta";
import { indexInSlot, type Slot } from "../../params/ParamIndex";
import { formatReadout, normalizedDefault, type Readout } from "../../params/ValueDisplay";
import type { ParamMeta } from "../../stores/ParamStore";
import { usePage, useSelected } from "../PageContext";

// The tone a panel's controls edit.
export const SlotContext = createContext<Slot>("upper");
export const useSlot = () => useContext(SlotContext);

export interface ParamControl {
  idx: number;
  upperIdx: number;
  meta: ParamMeta | undefined;
  value: number;
  readout: Readout;
  defaultValue: number;
  // Number of values of an enumeration, else 0.
  steps: number;
  begin(): void;
  set(value: number): void;
  end(): void;
  // begin, set, end in one step.
  commit(value: number): void;
}

// One parameter as a control sees it, in the slot of its panel (or the
// given index for global parameters).
export function useParamControl(
  upperIdx: number,
  options: { inverted?: boolean; global?: boolean } = {},
): ParamControl {
  const { paramStore } = usePage();
  const slot = useSlot();
  const idx = options.global ? upperIdx : indexInSlot(upperIdx, slot);
  const meta = useSelected(paramStore, (s) => s.metas[idx]);
  const value = useSelected(paramStore, (s) => s.values[idx] ?? 0);
  const realValue = useSelected(paramStore, (s) => s.realValues[idx]);
  const readout = formatReadout({ paramIdx: idx, value, range: meta, realValue, inverted: options.inverted });
  const labels = displayMetaOf(idx)?.enumLabels;
  const store = () => paramStore.getState();
  return {
    idx,
    upperIdx,
    meta,
    value,
    readout,
    defaultValue: meta ? normalizedDefault(idx, meta) : 0,
    steps: labels ? labels.length : 0,
    begin: () => store().beginGesture(idx),
    set: (v) => store().setFromUI(idx, v),
    end: () => store().endGesture(idx),
    commit: (v) => {
      store().beginGesture(idx);
      store().setFromUI(idx, v);
      store().endGesture(idx);
    },
  };
}

// The mouse-wheel step of a parameter, in normalized units.
export function wheelStepOf(idx: number, meta: ParamMeta | undefined, fine: boolean): number {
  const d = displayMetaOf(idx);
  if (d?.enumLabels) return 1 / Math.max(1, d.enumLabels.length - 1);
  if (d?.wheelStep !== undefined && meta && meta.max > meta.min) {
    return (fine ? (d.wheelFineStep ?? d.wheelStep) : d.wheelStep) / (meta.max - meta.min);
  }
  return fine ? 0.004 : 0.02;
}

export const clamp01 = (v: number) => (v > 1 ? 1 : v > 0 ? v : 0);

// Snaps a value of an enumeration to its nearest step.
export function quantize(v: number, steps: number): number {
  if (steps < 2) return clamp01(v);
  return Math.round(clamp01(v) * (steps - 1)) / (steps - 1);
}
