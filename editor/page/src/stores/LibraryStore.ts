import { createStore } from "zustand/vanilla";

// One patch file of the library as the plug-in lists it (PresetLibrary).
export interface LibraryEntry {
  path: string;
  name: string;
  isBuiltin?: boolean;
  isExternal?: boolean;
  isWhole?: boolean;
}

export const InitPath = "builtin:init";

// The page's own entry for the built-in initial patch; always listed last.
export const InitEntry: LibraryEntry = Object.freeze({ name: "Init", path: InitPath, isBuiltin: true });

export interface LibraryState {
  presetRoot: string;
  patches: LibraryEntry[];
  // PresetLibrary: {"presetRoot", "patches"}.
  applyLibrary(message: unknown): void;
}

function toEntry(v: unknown): LibraryEntry | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  if (typeof o.path !== "string" || o.path === "" || o.path === InitPath) return null;
  const entry: LibraryEntry = { path: o.path, name: typeof o.name === "string" ? o.name : "" };
  if (o.isBuiltin === true) entry.isBuiltin = true;
  if (o.isExternal === true) entry.isExternal = true;
  if (o.isWhole === true) entry.isWhole = true;
  return entry;
}

// The library as it was last sent: the plug-in's entries without its own
// Init entry, then the page's Init entry.
export function libraryFromMessage(message: unknown): { presetRoot: string; patches: LibraryEntry[] } | null {
  if (typeof message !== "object" || message === null || Array.isArray(message)) return null;
  const o = message as Record<string, unknown>;
  const sent = Array.isArray(o.patches) ? o.patches : [];
  const patches = sent.map(toEntry).filter((e): e is LibraryEntry => e !== null);
  return { presetRoot: typeof o.presetRoot === "string" ? o.presetRoot : "", patches: [...patches, InitEntry] };
}

export const createLibraryStore = () =>
  createStore<LibraryState>()((set) => ({
    presetRoot: "",
    patches: [InitEntry],
    applyLibrary(message) {
      const library = libraryFromMessage(message);
      if (library) set(library);
    },
  }));

export type LibraryStore = ReturnType<typeof createLibraryStore>;
