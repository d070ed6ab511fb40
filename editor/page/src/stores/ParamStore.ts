import { createStore } from "zustand/vanilla";
import { displayMetaOf } from "../params/DisplayMeta";
import { normalizedDefault, pagePlainValue } from "../params/ValueDisplay";

// One parameter as the plug-in describes it in its parameter schema.
export interface ParamMeta {
  id: number;
  name: string;
  type: string;
  min: number;
  max: number;
  default: number;
  display_type?: string;
  [key: string]: unknown;
}

export type ChangeSource = "host" | "user" | string;

export interface ParamState {
  metas: Record<number, ParamMeta>;
  // index -> normalized value 0..1
  values: Record<number, number>;
  // index -> plain value in the parameter's own units
  realValues: Record<number, number>;
  isInitialized: boolean;
  lastChangeSource: ChangeSource;
  registerParams(schema: ParamMeta[]): void;
  setFromHost(paramIdx: number, value: number): void;
  setManyFromHost(values: Record<number, number>): void;
  setRealValueFromHost(paramIdx: number, value: number): void;
  setManyRealValuesFromHost(values: Record<number, number>): void;
  // A change made on the page: stored, then sent to the plug-in.
  setFromUIRaw(paramIdx: number, value: number, source?: ChangeSource): void;
  // The same, then the edit hook (which mirrors edits between the tones).
  setFromUI(paramIdx: number, value: number, source?: ChangeSource): void;
  setEditHook(hook: EditHook | null): void;
  beginGesture(paramIdx: number): void;
  endGesture(paramIdx: number): void;
}

// Runs after every setFromUI; its own writes use setFromUIRaw.
export type EditHook = (paramIdx: number, value: number, source: ChangeSource) => void;

// The part of the host bridge the store talks to.
export interface ParamPoster {
  beginParamChange(paramIdx: number): void;
  setParamValue(paramIdx: number, value: number): void;
  endParamChange(paramIdx: number): void;
}

// The plain value of a normalized one through the page's curve.
export function plainOf(meta: ParamMeta, value: number): number {
  return pagePlainValue(value, meta, displayMetaOf(meta.id)?.curve);
}

function isParamMeta(entry: unknown): entry is ParamMeta {
  const m = entry as ParamMeta;
  return (
    typeof m === "object" &&
    m !== null &&
    Number.isInteger(m.id) &&
    typeof m.min === "number" &&
    typeof m.max === "number" &&
    typeof m.default === "number"
  );
}

const clamp01 = (v: number) => (v > 1 ? 1 : v > 0 ? v : 0);

export const createParamStore = (poster: ParamPoster | null = null) => {
  let editHook: EditHook | null = null;
  return createStore<ParamState>()((set, get) => {
    const withReal = (s: ParamState, paramIdx: number, value: number) => {
      const meta = s.metas[paramIdx];
      return meta ? { ...s.realValues, [paramIdx]: plainOf(meta, value) } : s.realValues;
    };
    const storeValue = (paramIdx: number, value: number, source: ChangeSource) =>
      set((s) => ({
        values: { ...s.values, [paramIdx]: value },
        realValues: withReal(s, paramIdx, value),
        lastChangeSource: source,
      }));
    return {
      metas: {},
      values: {},
      realValues: {},
      isInitialized: false,
      lastChangeSource: "host",
      registerParams(schema) {
        const metas: Record<number, ParamMeta> = {};
        const values: Record<number, number> = {};
        const realValues: Record<number, number> = {};
        for (const entry of schema) {
          if (!isParamMeta(entry)) continue;
          metas[entry.id] = entry;
          values[entry.id] = normalizedDefault(entry.id, entry);
          realValues[entry.id] = entry.default;
        }
        set({ metas, values, realValues, isInitialized: true, lastChangeSource: "host" });
      },
      setFromHost(paramIdx, value) {
        storeValue(paramIdx, value, "host");
      },
      setManyFromHost(values) {
        set((s) => {
          const realValues = { ...s.realValues };
          for (const [key, value] of Object.entries(values)) {
            const meta = s.metas[Number(key)];
            if (meta) realValues[Number(key)] = plainOf(meta, value);
          }
          return { values: { ...s.values, ...values }, realValues, lastChangeSource: "host" };
        });
      },
      setRealValueFromHost(paramIdx, value) {
        set((s) => ({ realValues: { ...s.realValues, [paramIdx]: value }, lastChangeSource: "host" }));
      },
      setManyRealValuesFromHost(values) {
        set((s) => ({ realValues: { ...s.realValues, ...values }, lastChangeSource: "host" }));
      },
      setFromUIRaw(paramIdx, value, source = "user") {
        const normalized = clamp01(value);
        storeValue(paramIdx, normalized, source);
        poster?.setParamValue(paramIdx, normalized);
      },
      setFromUI(paramIdx, value, source = "user") {
        get().setFromUIRaw(paramIdx, value, source);
        editHook?.(paramIdx, clamp01(value), source);
      },
      setEditHook(hook) {
        editHook = hook;
      },
      beginGesture(paramIdx) {
        poster?.beginParamChange(paramIdx);
      },
      endGesture(paramIdx) {
        poster?.endParamChange(paramIdx);
      },
    };
  });
};

export type ParamStore = ReturnType<typeof createParamStore>;
