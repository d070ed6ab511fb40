// The rows of the bank builder: 32 chosen patches (slots "11".."48"), each
// filling two tone slots, and 32 dummy patches ("51".."88").

import { setName } from "../mks80/toneCodec";
import type { LibraryEntry } from "../stores/LibraryStore";

export const BankPatchSlots = 32;
export const BankRows = 64;

export interface BankToneCell {
  slot: string;
  text: string;
}

export type BankRow =
  | { kind: "patch"; index: number; slot: string; name: string; empty: boolean; tones: [BankToneCell, BankToneCell] }
  | { kind: "dummy"; index: number; slot: string };

// `emptyName` is the label of an empty slot ("Init").
export function bankRows(selection: readonly (LibraryEntry | null)[], emptyName: string): BankRow[] {
  return Array.from({ length: BankRows }, (_, n): BankRow => {
    if (n >= BankPatchSlots) return { kind: "dummy", index: n, slot: setName(n) };
    const entry = selection[n] ?? null;
    const name = entry ? entry.name : emptyName;
    return {
      kind: "patch",
      index: n,
      slot: setName(n),
      name,
      empty: entry === null,
      tones: [
        { slot: setName(2 * n), text: `${name} (U)` },
        { slot: setName(2 * n + 1), text: `${name} (L)` },
      ],
    };
  });
}

// What the bank export receives: 32 library paths, null for an empty slot.
export const bankSelectionPaths = (selection: readonly (LibraryEntry | null)[]) =>
  Array.from({ length: BankPatchSlots }, (_, n) => selection[n]?.path ?? null);
