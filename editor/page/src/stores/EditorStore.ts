import { createStore } from "zustand/vanilla";
import { PerformanceSet, ToneSet, counterpart } from "../params/ParamIndex";

// A loaded patch or tone: a library path, "builtin:init" or an "embedded:"
// reference, or null for an unsaved one.
export interface FileRef {
  name: string;
  path: string | null;
}

// index (decimal text in JSON) -> normalized value
export type Snapshot = Record<string, number>;

export type EditTarget = "upperTone" | "lowerTone";
export type ToneSlot = "upper" | "lower";

export interface ToneBadge {
  name: string;
  source: string;
  seq: number;
}

export interface EditorData {
  patch: FileRef;
  upperTone: FileRef;
  lowerTone: FileRef;
  loadedPerfParams: Snapshot;
  loadedPatchUpperToneParams: Snapshot;
  loadedPatchLowerToneParams: Snapshot;
  loadedUpperToneParams: Snapshot;
  loadedLowerToneParams: Snapshot;
  patchUpperTonePath: string | null;
  patchLowerTonePath: string | null;
  editTarget: EditTarget;
  linkEnabled: boolean;
  expandedTones: boolean;
  // view only
  renderedLower: boolean;
  upperHidden: boolean;
  isLoadingPreset: boolean;
  toneBadgeUpper: ToneBadge | null;
  toneBadgeLower: ToneBadge | null;
  toneNavCursorUpper: number;
  toneNavCursorLower: number;
}

export interface EditorState extends EditorData {
  setEditTarget(target: EditTarget): void;
  toggleLink(): void;
  setExpandedTones(expanded: boolean): void;
  setLoadingPreset(loading: boolean): void;
  markPatchSaved(ref: FileRef, values: Record<number, number>): void;
  markPatchLoaded(patch: FileRef, upper: FileRef, lower: FileRef, values: Record<number, number>): void;
  markToneLoaded(slot: ToneSlot, ref: FileRef, values: Record<number, number>): void;
  // The baseline taken after the schema when no snapshot exists yet.
  takeBaseline(values: Record<number, number>): void;
  flashToneBadge(slot: ToneSlot, name: string, source: string): void;
  setToneNavCursor(slot: ToneSlot, index: number): void;
  restore(bankState: unknown, screenHeight: number | undefined): void;
  isRestoring(): boolean;
}

// The keys of BankState, in the order they are sent.
export const BankStateKeys = [
  "patch",
  "upperTone",
  "lowerTone",
  "editTarget",
  "linkEnabled",
  "expandedTones",
  "loadedPerfParams",
  "loadedPatchUpperToneParams",
  "loadedPatchLowerToneParams",
  "loadedUpperToneParams",
  "loadedLowerToneParams",
  "patchUpperTonePath",
  "patchLowerTonePath",
] as const;

// Keys whose change sends BankState (editTarget travels with the next one).
const SentOnChange = BankStateKeys.filter((k) => k !== "editTarget");

export const ToneBadgeMs = 6200;
export const MinExpandedScreenHeight = 1000;

export function serializeBankState(s: EditorData): string {
  const out: Record<string, unknown> = {};
  for (const key of BankStateKeys) out[key] = s[key];
  return JSON.stringify(out);
}

export function bankStateChanged(next: EditorData, prev: EditorData): boolean {
  return SentOnChange.some((k) => next[k] !== prev[k]);
}

// A screen shorter than 1000 px cannot hold both tones.
export const screenAllowsExpand = (height: number | undefined) =>
  !(typeof height === "number" && Number.isFinite(height) && height > 0 && height < MinExpandedScreenHeight);

function snap(values: Record<number, number>, indices: readonly number[], toLower = false): Snapshot {
  const out: Snapshot = {};
  for (const i of indices) {
    const at = toLower ? (counterpart(i) ?? i) : i;
    out[String(i)] = values[at] ?? 0;
  }
  return out;
}

const get0 = (m: Snapshot | Record<number, number>, k: number | string) => (m as Record<string, number>)[k] ?? 0;
const Epsilon = 1e-6;

// The patch's modified mark.
export function isPatchModified(s: EditorData, values: Record<number, number>): boolean {
  if (s.isLoadingPreset || Object.keys(s.loadedPerfParams).length === 0) return false;
  for (const i of PerformanceSet) if (Math.abs(get0(values, i) - get0(s.loadedPerfParams, i)) > Epsilon) return true;
  for (const i of ToneSet) {
    if (Math.abs(get0(values, i) - get0(s.loadedPatchUpperToneParams, i)) > Epsilon) return true;
    const lower = counterpart(i) as number;
    if (Math.abs(get0(values, lower) - get0(s.loadedPatchLowerToneParams, i)) > Epsilon) return true;
  }
  return false;
}

const stripFragment = (path: string) => path.replace(/#.*$/, "");

// Both slots hold one and the same tone.
export function isSameToneInBothSlots(s: EditorData): boolean {
  const a = s.upperTone.path;
  const b = s.lowerTone.path;
  if (a !== null && a === b) return true;
  if (a === null || b === null || !a.startsWith("embedded:") || !b.startsWith("embedded:")) return false;
  if (stripFragment(a) !== stripFragment(b)) return false;
  const ka = Object.keys(s.loadedUpperToneParams);
  const kb = Object.keys(s.loadedLowerToneParams);
  if (ka.length !== kb.length) return false;
  return ka.every(
    (k) =>
      k in s.loadedLowerToneParams &&
      Math.abs(get0(s.loadedUpperToneParams, k) - get0(s.loadedLowerToneParams, k)) <= 1e-9,
  );
}

const initialData = (): EditorData => ({
  patch: { name: "Init", path: null },
  upperTone: { name: "Init", path: null },
  lowerTone: { name: "Init", path: null },
  loadedPerfParams: {},
  loadedPatchUpperToneParams: {},
  loadedPatchLowerToneParams: {},
  loadedUpperToneParams: {},
  loadedLowerToneParams: {},
  patchUpperTonePath: null,
  patchLowerTonePath: null,
  editTarget: "upperTone",
  linkEnabled: true,
  expandedTones: false,
  renderedLower: false,
  upperHidden: false,
  isLoadingPreset: false,
  toneBadgeUpper: null,
  toneBadgeLower: null,
  toneNavCursorUpper: -1,
  toneNavCursorLower: -1,
});

function isFileRef(v: unknown): v is FileRef {
  const r = v as FileRef;
  return (
    typeof r === "object" && r !== null && typeof r.name === "string" && (r.path === null || typeof r.path === "string")
  );
}
const isSnapshot = (v: unknown): v is Snapshot =>
  typeof v === "object" && v !== null && !Array.isArray(v) && Object.values(v).every((x) => typeof x === "number");
const pathOrNull = (v: unknown) => (typeof v === "string" ? v : null);

// Timers of the expand animation; injectable for tests.
export interface Scheduler {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  requestAnimationFrame(fn: () => void): unknown;
}

const browserScheduler: Scheduler = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  requestAnimationFrame: (fn) =>
    typeof requestAnimationFrame === "function" ? requestAnimationFrame(() => fn()) : setTimeout(fn, 16),
};

let badgeSeq = 0;

export const createEditorStore = (scheduler: Scheduler = browserScheduler) => {
  let restoring = false;
  let timers: unknown[] = [];
  let generation = 0;
  const badgeTimers: Partial<Record<ToneSlot, unknown>> = {};
  const cancelTimers = () => {
    for (const t of timers) scheduler.clearTimeout(t);
    timers = [];
    generation++;
  };
  const later = (ms: number, fn: () => void) => {
    const gen = generation;
    timers.push(scheduler.setTimeout(() => gen === generation && fn(), ms));
  };
  const twoFrames = (fn: () => void) => {
    const gen = generation;
    scheduler.requestAnimationFrame(() =>
      scheduler.requestAnimationFrame(() => {
        if (gen === generation) fn();
      }),
    );
  };

  return createStore<EditorState>()((set, get) => {
    const takeAll = (values: Record<number, number>) => ({
      loadedPerfParams: snap(values, PerformanceSet),
      loadedPatchUpperToneParams: snap(values, ToneSet),
      loadedPatchLowerToneParams: snap(values, ToneSet, true),
      loadedUpperToneParams: snap(values, ToneSet),
      loadedLowerToneParams: snap(values, ToneSet, true),
    });
    return {
      ...initialData(),
      setEditTarget: (editTarget) => set({ editTarget }),
      toggleLink: () => set((s) => ({ linkEnabled: !s.linkEnabled })),
      setLoadingPreset: (isLoadingPreset) => set({ isLoadingPreset }),
      setExpandedTones(expanded) {
        cancelTimers();
        if (expanded) {
          if (get().renderedLower) {
            set({ expandedTones: true, upperHidden: false });
            return;
          }
          set({ upperHidden: true });
          later(180, () => {
            set({ renderedLower: true });
            twoFrames(() => set({ expandedTones: true, upperHidden: false }));
          });
        } else {
          set({ expandedTones: false });
          later(200, () => {
            set({ upperHidden: true });
            later(180, () => {
              set({ renderedLower: false });
              twoFrames(() => set({ upperHidden: false }));
            });
          });
        }
      },
      markPatchSaved(ref, values) {
        const s = get();
        set({
          patch: ref,
          ...takeAll(values),
          patchUpperTonePath: s.upperTone.path,
          patchLowerTonePath: s.lowerTone.path,
        });
      },
      markPatchLoaded(patch, upper, lower, values) {
        set({
          patch,
          upperTone: upper,
          lowerTone: lower,
          ...takeAll(values),
          patchUpperTonePath: upper.path,
          patchLowerTonePath: lower.path,
          toneNavCursorUpper: -1,
          toneNavCursorLower: -1,
        });
      },
      markToneLoaded(slot, ref, values) {
        if (slot === "upper") set({ upperTone: ref, loadedUpperToneParams: snap(values, ToneSet) });
        else set({ lowerTone: ref, loadedLowerToneParams: snap(values, ToneSet, true) });
      },
      takeBaseline(values) {
        if (Object.keys(get().loadedPerfParams).length > 0) return;
        set(takeAll(values));
      },
      flashToneBadge(slot, name, source) {
        const key = slot === "upper" ? "toneBadgeUpper" : "toneBadgeLower";
        if (badgeTimers[slot] !== undefined) scheduler.clearTimeout(badgeTimers[slot]);
        set({ [key]: { name, source, seq: ++badgeSeq } } as Partial<EditorData>);
        badgeTimers[slot] = scheduler.setTimeout(() => {
          badgeTimers[slot] = undefined;
          set({ [key]: null } as Partial<EditorData>);
        }, ToneBadgeMs);
      },
      setToneNavCursor(slot, index) {
        set(slot === "upper" ? { toneNavCursorUpper: index } : { toneNavCursorLower: index });
      },
      restore(bankState, screenHeight) {
        const b = bankState as Record<string, unknown>;
        if (typeof b !== "object" || b === null || Array.isArray(b)) throw new Error("BankState is not an object");
        restoring = true;
        try {
          cancelTimers();
          const expanded = b.expandedTones === true && screenAllowsExpand(screenHeight);
          const s = get();
          const upperTone = isSnapshot(b.loadedUpperToneParams) ? b.loadedUpperToneParams : s.loadedUpperToneParams;
          const lowerTone = isSnapshot(b.loadedLowerToneParams) ? b.loadedLowerToneParams : s.loadedLowerToneParams;
          set({
            expandedTones: expanded,
            renderedLower: expanded,
            upperHidden: false,
            patch: isFileRef(b.patch) ? b.patch : s.patch,
            upperTone: isFileRef(b.upperTone) ? b.upperTone : s.upperTone,
            lowerTone: isFileRef(b.lowerTone) ? b.lowerTone : s.lowerTone,
            editTarget: b.editTarget === "lowerTone" ? "lowerTone" : "upperTone",
            linkEnabled: typeof b.linkEnabled === "boolean" ? b.linkEnabled : s.linkEnabled,
            loadedPerfParams: isSnapshot(b.loadedPerfParams) ? b.loadedPerfParams : s.loadedPerfParams,
            loadedUpperToneParams: upperTone,
            loadedLowerToneParams: lowerTone,
            loadedPatchUpperToneParams: isSnapshot(b.loadedPatchUpperToneParams)
              ? b.loadedPatchUpperToneParams
              : upperTone,
            loadedPatchLowerToneParams: isSnapshot(b.loadedPatchLowerToneParams)
              ? b.loadedPatchLowerToneParams
              : lowerTone,
            patchUpperTonePath: pathOrNull(b.patchUpperTonePath),
            patchLowerTonePath: pathOrNull(b.patchLowerTonePath),
          });
        } finally {
          restoring = false;
        }
      },
      isRestoring: () => restoring,
    };
  });
};

export type EditorStore = ReturnType<typeof createEditorStore>;

// Sends BankState after every change that matters, except while restoring.
export function sendBankStateOnChange(store: EditorStore, send: (json: string) => void): () => void {
  return store.subscribe((next, prev) => {
    if (store.getState().isRestoring()) return;
    if (bankStateChanged(next, prev)) send(serializeBankState(next));
  });
}
