import { createStore } from "zustand/vanilla";

// The MIDI ports through which the plug-in talks to the MKS-80: the lists and
// the open ports of the last MidiPortList, and the page's choice, sent
// as MidiPortSelect and shown at once.

export interface MidiPortPoster {
  selectMidiPort(direction: "in" | "out", name: string): void;
  refreshMidiPorts(): void;
}

export interface MidiPortState {
  inputs: string[];
  outputs: string[];
  selectedIn: string;
  selectedOut: string;
  // Takes a port list; true when it reports a port that could not be opened.
  applyList(payload: unknown): boolean;
  select(direction: "in" | "out", name: string): void;
  refresh(): void;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const names = (v: unknown): string[] => (Array.isArray(v) ? v.filter((n): n is string => typeof n === "string") : []);
const text = (v: unknown): string => (typeof v === "string" ? v : "");

export const createMidiPortStore = (poster: MidiPortPoster) =>
  createStore<MidiPortState>()((set) => ({
    inputs: [],
    outputs: [],
    selectedIn: "",
    selectedOut: "",
    applyList: (payload) => {
      const list = isObject(payload) ? payload : {};
      set({
        inputs: names(list.inputs),
        outputs: names(list.outputs),
        selectedIn: text(list.selectedIn),
        selectedOut: text(list.selectedOut),
      });
      const failed = list.openFailed;
      return isObject(failed) && typeof failed.name === "string" && failed.name !== "";
    },
    select: (direction, name) => {
      poster.selectMidiPort(direction, name);
      set(direction === "in" ? { selectedIn: name } : { selectedOut: name });
    },
    refresh: () => poster.refreshMidiPorts(),
  }));

export type MidiPortStore = ReturnType<typeof createMidiPortStore>;
