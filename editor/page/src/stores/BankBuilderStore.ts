import { createStore } from "zustand/vanilla";

// The bank builder dialog: open, and busy while the bank is being built.
export interface BankBuilderState {
  open: boolean;
  building: boolean;
  openBuilder(): void;
  closeBuilder(): void;
  setBuilding(building: boolean): void;
}

export const createBankBuilderStore = () =>
  createStore<BankBuilderState>()((set) => ({
    open: false,
    building: false,
    openBuilder: () => set({ open: true, building: false }),
    closeBuilder: () => set({ open: false }),
    setBuilding: (building) => set({ building }),
  }));

export type BankBuilderStore = ReturnType<typeof createBankBuilderStore>;
