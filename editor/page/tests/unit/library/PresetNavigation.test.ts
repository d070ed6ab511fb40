import { describe, expect, it } from "vitest";
import { buildMenuTree, flatToneList } from "../../../src/library/LibraryTree";
import { folderCaption, stepPatch, stepToneIndex, toneIndexOf } from "../../../src/library/PresetNavigation";
import { InitEntry, type LibraryEntry } from "../../../src/stores/LibraryStore";

const entry = (path: string, name: string): LibraryEntry => ({ path, name });
const patches = [
  entry("Bass/b.onp", "Beta"),
  entry("Bass/a.onp", "Alpha"),
  entry("Bass/c.onp", "Gamma"),
  entry("Lead/solo.onp", "Solo"),
  entry("root.onp", "Root"),
  InitEntry,
];

describe("folder caption", () => {
  it.each([
    ["Bass/Sub.onp", "Bass"],
    ["Keys\\EP\\Rhodes.onp", "EP"],
    ["- Factory/Strings.onp", "Factory"],
    ["Keys/- Old/Piano.onp", "- Old"],
    ["root.onp", ""],
    ["builtin:init", ""],
    [null, ""],
  ])("%s is shown under the folder name %j", (path, caption) => {
    expect(folderCaption(path)).toBe(caption);
  });
});

describe("patch stepping", () => {
  it.each([
    ["Bass/a.onp", 1, "Bass/b.onp"],
    ["Bass/c.onp", 1, "Bass/a.onp"],
    ["Bass/a.onp", -1, "Bass/c.onp"],
    ["root.onp", 1, "builtin:init"],
    ["builtin:init", 1, "root.onp"],
  ] as const)("from %s by %i goes to %s", (from, delta, to) => {
    expect(stepPatch(from, patches, delta)?.path).toBe(to);
  });

  it.each([
    ["a patch without a path", null, patches],
    ["an empty library", "Bass/a.onp", []],
    ["a patch saved outside the library", "Elsewhere/x.onp", patches],
    ["a patch alone in its folder", "Lead/solo.onp", patches],
  ])("is disabled for %s", (_, path, list) => {
    expect(stepPatch(path, list, 1)).toBeNull();
    expect(stepPatch(path, list, -1)).toBeNull();
  });
});

describe("tone stepping", () => {
  const list = flatToneList(buildMenuTree(patches));
  const last = list.length - 1;
  const initUpper = toneIndexOf(list, "builtin:init", "upper");

  it("starts from the Init entry for an Init tone", () => {
    expect(list[initUpper].entry).toBe(InitEntry);
    expect(stepToneIndex(list, -1, "builtin:init", 1)).toBe(initUpper + 1);
    expect(stepToneIndex(list, -1, "builtin:init", -1)).toBe(initUpper - 1);
  });

  it("without a match goes to the first entry on next and the last on previous", () => {
    expect(stepToneIndex(list, -1, "embedded:scratch#upper", 1)).toBe(0);
    expect(stepToneIndex(list, -1, null, -1)).toBe(last);
  });

  it("moves from the cursor, wrapping at both ends", () => {
    expect(stepToneIndex(list, last, "Bass/a.onp", 1)).toBe(0);
    expect(stepToneIndex(list, 0, "builtin:init", -1)).toBe(last);
    expect(stepToneIndex(list, 3, null, 1)).toBe(4);
  });

  it("has nowhere to go in an empty list", () => {
    expect(stepToneIndex([], -1, null, 1)).toBe(-1);
  });
});
