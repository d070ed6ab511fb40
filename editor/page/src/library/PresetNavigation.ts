// Stepping through the library: a patch among the files of its folder, a
// tone through the flat tone list; and the folder caption of a patch.

import type { LibraryEntry } from "../stores/LibraryStore";
import { GroupPrefix, type ToneListEntry } from "./LibraryTree";

const lastSeparator = (path: string) => Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));

// The path up to its last separator ("" for a file in the root).
export const directoryOf = (path: string) => {
  const at = lastSeparator(path);
  return at < 0 ? "" : path.slice(0, at);
};

// The name of the folder that holds the patch file, as shown under its name.
export function folderCaption(path: string | null): string {
  if (!path) return "";
  const dir = directoryOf(path);
  if (dir === "") return "";
  const at = lastSeparator(dir);
  const name = at < 0 ? dir : dir.slice(at + 1);
  return at < 0 && name.startsWith(GroupPrefix) ? name.slice(GroupPrefix.length) : name;
}

// The files of the patch's folder in stepping order (built-in last, then by
// name), or null when the buttons are disabled: no path, an empty library,
// a path not in the library, or no other file beside it.
export function patchSiblings(path: string | null, patches: readonly LibraryEntry[]): LibraryEntry[] | null {
  if (!path || patches.length === 0) return null;
  const dir = directoryOf(path);
  const siblings = patches
    .filter((e) => directoryOf(e.path) === dir)
    .sort((a, b) => Number(a.isBuiltin === true) - Number(b.isBuiltin === true) || a.name.localeCompare(b.name));
  if (siblings.length < 2 || !siblings.some((e) => e.path === path)) return null;
  return siblings;
}

// The patch one step before (-1) or after (+1) the current one, wrapping.
export function stepPatch(path: string | null, patches: readonly LibraryEntry[], delta: 1 | -1): LibraryEntry | null {
  const siblings = patchSiblings(path, patches);
  if (!siblings) return null;
  const at = siblings.findIndex((e) => e.path === path);
  return siblings[(at + delta + siblings.length) % siblings.length];
}

// The index of the tone one step from the slot's position: its cursor, or
// when that is -1 the first entry with the slot's tone path. Without a
// position "next" goes to the first entry and "previous" to the last.
// -1 for an empty list.
export function stepToneIndex(
  list: readonly ToneListEntry[],
  cursor: number,
  tonePath: string | null,
  delta: 1 | -1,
): number {
  const n = list.length;
  if (n === 0) return -1;
  const at = cursor >= 0 && cursor < n ? cursor : list.findIndex((t) => t.entry.path === tonePath);
  if (at < 0) return delta > 0 ? 0 : n - 1;
  return (at + delta + n) % n;
}

// The position of a (path, source) pair in the flat tone list, or -1.
export const toneIndexOf = (list: readonly ToneListEntry[], path: string, source: string) =>
  list.findIndex((t) => t.entry.path === path && t.source === source);
