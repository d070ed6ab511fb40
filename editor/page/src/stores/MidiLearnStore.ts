import { createStore } from "zustand/vanilla";

// MIDI learn on the page: whether learning is on, the selected target, the
// plug-in's controller assignments and the outcome of the last map-file
// action. Every user action sends its MidiLearnRequest; the plug-in
// answers with MidiLearnState, which replaces what the page shows.

export interface MidiLearnPoster {
  sendMidiLearnRequest(request: object): void;
}

export type MidiLearnOp = "save" | "load" | "setDefault";

export interface MidiLearnActionResult {
  op: MidiLearnOp;
  status: "ok" | "error" | "cancel";
  message?: string;
  filePath?: string;
}

export interface MidiLearnState {
  active: boolean;
  selectedParamIdx: number | null;
  // parameter index -> controller 0..127
  assignments: Record<number, number>;
  lastResult: MidiLearnActionResult | null;

  // The plug-in's messages; false when the payload was not accepted.
  applyState(payload: unknown): boolean;
  applyActionResult(payload: unknown): boolean;

  startLearning(): void;
  close(): void;
  // Clicking the selected target again deselects it.
  clickTarget(paramIdx: number): void;
  // A typed controller number: rounded and clamped to 0..127.
  enterController(paramIdx: number, value: number): void;
  clearTarget(paramIdx: number): void;
  clearAll(): void;
  fileAction(op: MidiLearnOp): void;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// An accepted 219: a boolean "active", a "selectedParamIdx" that is null or a
// number, an object "assignments" whose values are all numbers. Only integer
// keys with values 0..127 are kept.
export function parseMidiLearnState(
  payload: unknown,
): Pick<MidiLearnState, "active" | "selectedParamIdx" | "assignments"> | null {
  if (!isObject(payload)) return null;
  const { active, selectedParamIdx, assignments } = payload;
  if (typeof active !== "boolean") return null;
  if (selectedParamIdx !== null && typeof selectedParamIdx !== "number") return null;
  if (!isObject(assignments)) return null;
  if (!Object.values(assignments).every((v) => typeof v === "number")) return null;
  const kept: Record<number, number> = {};
  for (const [key, value] of Object.entries(assignments)) {
    const idx = Number(key);
    if (key.trim() === "" || !Number.isInteger(idx)) continue;
    const cc = value as number;
    if (cc >= 0 && cc <= 127) kept[idx] = cc;
  }
  return { active, selectedParamIdx: selectedParamIdx as number | null, assignments: kept };
}

// An accepted 220: a known "op" and "status"; "message" and "filePath", when
// present, are texts.
export function parseMidiLearnActionResult(payload: unknown): MidiLearnActionResult | null {
  if (!isObject(payload)) return null;
  const { op, status, message, filePath } = payload;
  if (op !== "save" && op !== "load" && op !== "setDefault") return null;
  if (status !== "ok" && status !== "error" && status !== "cancel") return null;
  if (message !== undefined && typeof message !== "string") return null;
  if (filePath !== undefined && typeof filePath !== "string") return null;
  const result: MidiLearnActionResult = { op, status };
  if (message !== undefined) result.message = message;
  if (filePath !== undefined) result.filePath = filePath;
  return result;
}

export const controllerFromEntry = (value: number) => Math.min(127, Math.max(0, Math.round(value)));

export const createMidiLearnStore = (poster: MidiLearnPoster) =>
  createStore<MidiLearnState>()((set, get) => ({
    active: false,
    selectedParamIdx: null,
    assignments: {},
    lastResult: null,

    applyState: (payload) => {
      const state = parseMidiLearnState(payload);
      if (!state) return false;
      set(state);
      return true;
    },
    applyActionResult: (payload) => {
      const result = parseMidiLearnActionResult(payload);
      if (!result) return false;
      set({ lastResult: result });
      return true;
    },

    startLearning: () => {
      poster.sendMidiLearnRequest({ op: "setActive", active: true });
      set({ active: true });
    },
    close: () => {
      poster.sendMidiLearnRequest({ op: "setActive", active: false });
      set({ active: false, selectedParamIdx: null });
    },
    clickTarget: (paramIdx) => {
      const next = get().selectedParamIdx === paramIdx ? null : paramIdx;
      poster.sendMidiLearnRequest({ op: "selectTarget", paramIdx: next });
      set({ selectedParamIdx: next });
    },
    enterController: (paramIdx, value) => {
      if (!Number.isFinite(value)) return;
      const cc = controllerFromEntry(value);
      poster.sendMidiLearnRequest({ op: "assign", paramIdx, cc });
      set({ assignments: { ...get().assignments, [paramIdx]: cc }, selectedParamIdx: null });
    },
    clearTarget: (paramIdx) => poster.sendMidiLearnRequest({ op: "clearTarget", paramIdx }),
    clearAll: () => poster.sendMidiLearnRequest({ op: "clearAll" }),
    fileAction: (op) => poster.sendMidiLearnRequest({ op }),
  }));

export type MidiLearnStore = ReturnType<typeof createMidiLearnStore>;
