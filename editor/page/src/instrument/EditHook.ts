import {
  ParamIndex as P,
  PerfFirst,
  PerfLast,
  PerfOffset,
  SyncOffset,
  counterpart,
  isLfo2Sync,
  isLowerPerf,
  isLowerTone,
  isLowerSync,
  isUpperPerf,
  isUpperSync,
  isUpperTone,
} from "../params/ParamIndex";
import type { ChangeSource, ParamStore } from "../stores/ParamStore";
import { isSameToneInBothSlots, type EditorStore } from "../stores/EditorStore";

const Whole = 0;
export const keyModeOf = (v: number) => Math.round(3 * v);

// Mirrors edits between the layers after every page edit: in Whole mode the
// patch section always edits both copies; the tones follow each other only
// while linked to one and the same tone. Its own writes do not run it again.
export function createEditHook(params: ParamStore, editor: EditorStore) {
  const write = (idx: number, value: number, source: ChangeSource) => {
    if (params.getState().values[idx] !== value) params.getState().setFromUIRaw(idx, value, source);
  };
  return (paramIdx: number, value: number, source: ChangeSource) => {
    const values = params.getState().values;
    const wholeMode = keyModeOf(values[P.KeyMode] ?? 0) === Whole;
    if (paramIdx === P.KeyMode) {
      if (keyModeOf(value) !== Whole) return;
      for (let i = PerfFirst; i <= PerfLast; i++) write(i + PerfOffset, values[i] ?? 0, source);
      write(P.LFO2SyncOn + SyncOffset, values[P.LFO2SyncOn] ?? 0, source);
      write(P.LFO2SyncDiv + SyncOffset, values[P.LFO2SyncDiv] ?? 0, source);
      return;
    }
    const perf = isUpperPerf(paramIdx) || isLowerPerf(paramIdx) || isLfo2Sync(paramIdx);
    const mirrored =
      perf || isUpperTone(paramIdx) || isLowerTone(paramIdx) || isUpperSync(paramIdx) || isLowerSync(paramIdx);
    if (!mirrored) return;
    const other = counterpart(paramIdx);
    if (other === null) return;
    if (perf && wholeMode) {
      write(other, value, source);
      return;
    }
    const e = editor.getState();
    if (e.linkEnabled && isSameToneInBothSlots(e)) write(other, value, source);
  };
}
