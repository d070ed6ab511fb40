import { createStore } from "zustand/vanilla";

// The last control value the plug-in sent for each control tag (meters in
// dB, performance controls 0..1, host tempo / 1000).
export interface MeterState {
  levels: Record<number, number>;
  setLevel(ctrlTag: number, value: number): void;
}

export const createMeterStore = () =>
  createStore<MeterState>()((set) => ({
    levels: {},
    setLevel(ctrlTag, value) {
      set((s) => ({ levels: { ...s.levels, [ctrlTag]: value } }));
    },
  }));

export type MeterStore = ReturnType<typeof createMeterStore>;
