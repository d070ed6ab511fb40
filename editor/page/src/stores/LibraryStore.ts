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
  // The plug-in is still reading the library: no whole listing has arrived
  // since the page loaded, so the Init entry alone says nothing of it (a
  // first scan of a large library takes a while). Always false on a page
  // without a plug-in, which never gets a listing.
  reading: boolean;
  // PresetLibrary: {"presetRoot", "patches"}, or one of its pieces.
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

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// The plug-in's SplitPresetLibraryMessage, undone: a listing too large for
// one script call arrives as pieces {"part": k, "parts": n, "presetRoot",
// "patches": the k-th run of entries}, k = 0..n-1 in order. Fed every 204
// message, the join returns the whole message once its last piece has come
// (a message without "part" and "parts" at once), else null. A piece out of
// order drops the pieces gathered so far; the next part 0 starts afresh.
export function createPresetLibraryJoin() {
  let pending: { parts: number; next: number; patches: unknown[] } | null = null;
  return (message: unknown): unknown => {
    if (!isObject(message)) return null;
    const { part, parts } = message;
    if (part === undefined && parts === undefined) {
      pending = null;
      return message;
    }
    const valid =
      typeof parts === "number" &&
      Number.isInteger(parts) &&
      parts >= 1 &&
      typeof part === "number" &&
      Number.isInteger(part) &&
      part >= 0 &&
      part < parts;
    if (!valid) {
      pending = null;
      return null;
    }
    if (part === 0) pending = { parts, next: 0, patches: [] };
    if (!pending || pending.parts !== parts || pending.next !== part) {
      pending = null;
      return null;
    }
    if (Array.isArray(message.patches)) for (const entry of message.patches) pending.patches.push(entry);
    pending.next += 1;
    if (pending.next < parts) return null;
    const whole = { presetRoot: message.presetRoot, patches: pending.patches };
    pending = null;
    return whole;
  };
}

// awaitsListing: a plug-in will send the listing (a page without a host
// gets none, and has only Init).
export const createLibraryStore = (awaitsListing = true) => {
  const join = createPresetLibraryJoin();
  return createStore<LibraryState>()((set) => ({
    presetRoot: "",
    patches: [InitEntry],
    reading: awaitsListing,
    applyLibrary(message) {
      const library = libraryFromMessage(join(message));
      if (library) set({ ...library, reading: false });
    },
  }));
};

export type LibraryStore = ReturnType<typeof createLibraryStore>;
