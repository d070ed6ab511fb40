import { createStore } from "zustand/vanilla";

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
  beginGesture(paramIdx: number): void;
  endGesture(paramIdx: number): void;
}

// The part of the host bridge the store talks to.
export interface ParamPoster {
  beginParamChange(paramIdx: number): void;
  setParamValue(paramIdx: number, value: number): void;
  endParamChange(paramIdx: number): void;
}

// Until the page has its own value curves, a registered parameter's
// normalized start value is its default's place in its range.
function normalizedDefault(meta: ParamMeta): number {
  const span = meta.max - meta.min;
  if (!(span > 0)) return 0;
  return Math.min(1, Math.max(0, (meta.default - meta.min) / span));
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

export const createParamStore = (poster: ParamPoster | null = null) =>
  createStore<ParamState>()((set) => ({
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
        values[entry.id] = normalizedDefault(entry);
        realValues[entry.id] = entry.default;
      }
      set({ metas, values, realValues, isInitialized: true, lastChangeSource: "host" });
    },
    setFromHost(paramIdx, value) {
      set((s) => ({ values: { ...s.values, [paramIdx]: value }, lastChangeSource: "host" }));
    },
    setManyFromHost(values) {
      set((s) => ({ values: { ...s.values, ...values }, lastChangeSource: "host" }));
    },
    setRealValueFromHost(paramIdx, value) {
      set((s) => ({ realValues: { ...s.realValues, [paramIdx]: value }, lastChangeSource: "host" }));
    },
    setManyRealValuesFromHost(values) {
      set((s) => ({ realValues: { ...s.realValues, ...values }, lastChangeSource: "host" }));
    },
    setFromUIRaw(paramIdx, value, source = "user") {
      const normalized = clamp01(value);
      set((s) => ({ values: { ...s.values, [paramIdx]: normalized }, lastChangeSource: source }));
      poster?.setParamValue(paramIdx, normalized);
    },
    beginGesture(paramIdx) {
      poster?.beginParamChange(paramIdx);
    },
    endGesture(paramIdx) {
      poster?.endParamChange(paramIdx);
    },
  }));

export type ParamStore = ReturnType<typeof createParamStore>;
