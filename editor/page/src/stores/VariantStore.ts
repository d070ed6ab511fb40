import { createStore } from "zustand/vanilla";

export type PluginVariant = "synth" | "fx";

// Which edition the page serves; "resolved" once the plug-in has said so or
// the page has stopped waiting.
export interface VariantState {
  variant: PluginVariant;
  resolved: boolean;
  setVariant(variant: PluginVariant): void;
  markResolved(): void;
}

export const createVariantStore = () =>
  createStore<VariantState>()((set) => ({
    variant: "synth",
    resolved: false,
    setVariant: (variant) => set({ variant, resolved: true }),
    markResolved: () => set({ resolved: true }),
  }));

export type VariantStore = ReturnType<typeof createVariantStore>;
