import { createStore } from "zustand/vanilla";

// What the plug-in last sent in its JSON messages, kept as received. The
// panels that show each of these read them from here.
export interface HostDataState {
  bankState: unknown;
  presetLibrary: unknown;
  lastPresetActionResult: unknown;
  midiPortList: unknown;
  uiPrefs: unknown;
  midiLearnState: unknown;
  lastMidiLearnActionResult: unknown;
  set(partial: Partial<Omit<HostDataState, "set">>): void;
}

export const createHostDataStore = () =>
  createStore<HostDataState>()((set) => ({
    bankState: null,
    presetLibrary: null,
    lastPresetActionResult: null,
    midiPortList: null,
    uiPrefs: null,
    midiLearnState: null,
    lastMidiLearnActionResult: null,
    set: (partial) => set(partial),
  }));

export type HostDataStore = ReturnType<typeof createHostDataStore>;
