// A listing that the plug-in split into pieces (each small enough for one
// script call) becomes the library again once its last piece has come.
import { describe, expect, it } from "vitest";
import { InitEntry, createLibraryStore, createPresetLibraryJoin } from "../../../src/stores/LibraryStore";

const Root = "/home/me/Documents/Ondrel";
const entries = (from: number, to: number) =>
  Array.from({ length: to - from }, (_, i) => ({
    name: `P${from + i}`,
    path: `Bank ${Math.floor((from + i) / 100)}/P${from + i}.onp`,
  }));
const piece = (part: unknown, parts: unknown, patches: object[]) => ({ part, parts, presetRoot: Root, patches });

describe("joining the pieces of a library listing", () => {
  it.each<[string, unknown[], number | null]>([
    ["a whole listing at once", [{ presetRoot: Root, patches: entries(0, 3) }], 3],
    ["three pieces in order", [piece(0, 3, entries(0, 2)), piece(1, 3, entries(2, 4)), piece(2, 3, entries(4, 5))], 5],
    ["one piece of one", [piece(0, 1, entries(0, 4))], 4],
    ["a piece missing", [piece(0, 3, entries(0, 2)), piece(2, 3, entries(4, 5))], null],
    ["pieces of two listings mixed", [piece(0, 2, entries(0, 2)), piece(1, 3, entries(2, 4))], null],
    [
      "a fresh listing after an unfinished one",
      [piece(0, 3, entries(0, 2)), piece(0, 2, entries(10, 12)), piece(1, 2, entries(12, 13))],
      3,
    ],
    ["a part past the count", [piece(1, 1, entries(0, 2))], null],
    ["a part that is not a whole number", [piece(0.5, 2, entries(0, 2)), piece(1, 2, entries(2, 3))], null],
    ["a count written as text", [piece(0, "1", entries(0, 2))], null],
    [
      "a whole listing drops the pieces before it",
      [piece(0, 2, entries(0, 2)), { presetRoot: Root, patches: [] }, piece(1, 2, entries(2, 3))],
      null,
    ],
  ])("%s", (_name, messages, joinedCount) => {
    const join = createPresetLibraryJoin();
    const results = messages.map((m) => join(m));
    const last = results.at(-1) as { presetRoot: string; patches: unknown[] } | null;
    if (joinedCount === null) {
      expect(last).toBeNull();
      return;
    }
    expect(results.slice(0, -1).every((r) => r === null)).toBe(true);
    expect(last?.presetRoot).toBe(Root);
    expect(last?.patches).toHaveLength(joinedCount);
  });

  it("keeps the entries' order across pieces, and the store shows all 5,000 of them", () => {
    const store = createLibraryStore();
    const all = entries(0, 5000);
    const parts = [
      all.slice(0, 1700),
      all.slice(1700, 3400),
      [...all.slice(3400), { name: "Init", path: "builtin:init", isBuiltin: true }],
    ];
    store.getState().applyLibrary(piece(0, 3, parts[0]));
    store.getState().applyLibrary(piece(1, 3, parts[1]));
    expect(store.getState().patches).toEqual([InitEntry]);
    store.getState().applyLibrary(piece(2, 3, parts[2]));
    expect(store.getState().presetRoot).toBe(Root);
    expect(store.getState().patches).toEqual([...all, InitEntry]);
  });
});

// Until a whole listing has come the menus say the library is being read:
// the Init entry alone cannot tell a library not read yet from an empty one.
describe("the library being read", () => {
  it.each<[string, unknown[], boolean]>([
    ["no listing yet", [], true],
    ["two of three pieces", [piece(0, 3, entries(0, 2)), piece(1, 3, entries(2, 4))], true],
    ["all three pieces", [piece(0, 3, entries(0, 2)), piece(1, 3, entries(2, 4)), piece(2, 3, entries(4, 5))], false],
    ["an empty library, Init alone", [{ presetRoot: Root, patches: [InitEntry] }], false],
    ["a piece missing", [piece(0, 3, entries(0, 2)), piece(2, 3, entries(4, 5))], true],
    ["something that is no listing", [null, "patches", [entries(0, 2)]], true],
  ])("%s", (_name, messages, reading) => {
    const store = createLibraryStore();
    for (const m of messages) store.getState().applyLibrary(m);
    expect(store.getState().reading).toBe(reading);
  });

  it("a later listing leaves it read, and a page without a plug-in is never reading", () => {
    const store = createLibraryStore();
    store.getState().applyLibrary({ presetRoot: Root, patches: entries(0, 2) });
    store.getState().applyLibrary(piece(0, 2, entries(0, 2)));
    expect(store.getState().reading).toBe(false);
    expect(createLibraryStore(false).getState().reading).toBe(false);
  });
});
