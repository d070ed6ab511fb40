import { createStore } from "zustand/vanilla";

// The elements of the parameter controls on screen, by learn target id. A
// control registers its element while it is mounted; the MIDI learn overlay
// draws one box per id (for the first of its elements that is displayed).
export interface LearnTargetRegistryState {
  targets: ReadonlyMap<string, readonly HTMLElement[]>;
  // Returns the function that takes the registration back.
  register(id: string, element: HTMLElement): () => void;
}

export const createLearnTargetRegistry = () =>
  createStore<LearnTargetRegistryState>()((set, get) => ({
    targets: new Map(),
    register: (id, element) => {
      const next = new Map(get().targets);
      next.set(id, [...(next.get(id) ?? []), element]);
      set({ targets: next });
      return () => {
        const after = new Map(get().targets);
        const left = (after.get(id) ?? []).filter((e) => e !== element);
        if (left.length > 0) after.set(id, left);
        else after.delete(id);
        set({ targets: after });
      };
    },
  }));

export type LearnTargetRegistry = ReturnType<typeof createLearnTargetRegistry>;
