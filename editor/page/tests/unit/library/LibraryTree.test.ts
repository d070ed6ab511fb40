import { describe, expect, it } from "vitest";
import { buildMenuTree, flatToneList, levelLayout, type MenuNode } from "../../../src/library/LibraryTree";
import { InitEntry, createLibraryStore, type LibraryEntry } from "../../../src/stores/LibraryStore";

const entry = (path: string, extra: Partial<LibraryEntry> = {}): LibraryEntry => ({
  path,
  name: path
    .split(/[/\\]/)
    .at(-1)!
    .replace(/\.onp$/, ""),
  ...extra,
});

// What a level shows: folder names, "|" for a divider, leaf names.
const shown = (nodes: MenuNode[]) => nodes.map((n) => (n.kind === "divider" ? "|" : n.name));

// The library of a user with two folders, a "- " group and two loose files,
// listed in the plug-in's byte order (the group sorts first there).
const library: LibraryEntry[] = [
  entry("- Factory/Alpha One.onp"),
  entry("Bass/Sub.onp"),
  entry("Bass\\Acid.onp"),
  entry("Lead/Saw.onp", { isWhole: true }),
  entry("zeta.onp"),
  entry("Beta.onp"),
  InitEntry,
];

describe("menu tree", () => {
  it("shows the folders, a divider, the group without its prefix, a divider, the files and Init last", () => {
    const tree = buildMenuTree(library);
    expect(shown(tree)).toEqual(["Bass", "Lead", "|", "Factory", "|", "Beta", "zeta", "Init"]);
    const bass = tree[0] as Extract<MenuNode, { kind: "folder" }>;
    expect(bass.key).toBe("Bass");
    expect(shown(bass.children)).toEqual(["Acid", "Sub"]);
    expect(bass.children.map((n) => n.key)).toEqual(["Bass\\Acid.onp", "Bass/Sub.onp"]);
  });

  it("adds no divider without a group, and none where a side of the group is empty", () => {
    expect(shown(buildMenuTree([entry("B/x.onp"), entry("a.onp"), InitEntry]))).toEqual(["B", "a", "Init"]);
    expect(shown(buildMenuTree([entry("- G/x.onp"), InitEntry]))).toEqual(["G", "|", "Init"]);
    expect(shown(buildMenuTree([entry("A/x.onp"), entry("- G/x.onp")]))).toEqual(["A", "|", "G"]);
  });

  it("nests folders by every separator and keeps built-in entries after the others", () => {
    const tree = buildMenuTree([
      entry("Keys/EP/Rhodes.onp"),
      entry("Keys/Organ.onp"),
      { path: "Keys/Zed.onp", name: "Builtin", isBuiltin: true },
      entry("Keys/Aaa.onp"),
    ]);
    const keys = tree[0] as Extract<MenuNode, { kind: "folder" }>;
    expect(shown(keys.children)).toEqual(["EP", "Aaa", "Organ", "Builtin"]);
    expect(keys.children[0].key).toBe("Keys/EP");
  });

  it("lists each tone once per source, a Whole patch's upper tone only", () => {
    const list = flatToneList(buildMenuTree(library)).map((t) => `${t.entry.name}:${t.source[0]}`);
    expect(list).toEqual([
      "Acid:u", "Acid:l", "Sub:u", "Sub:l", "Saw:u", "Alpha One:u", "Alpha One:l",
      "Beta:u", "Beta:l", "zeta:u", "zeta:l", "Init:u", "Init:l",
    ]); // prettier-ignore
  });
});

describe("menu level layout", () => {
  const leaves = (n: number) => buildMenuTree(Array.from({ length: n }, (_, k) => entry(`F/p${k}.onp`)));
  it.each([
    [14, 1, 290],
    [15, 2, 640],
    [28, 2, 640],
    [29, 3, 640],
  ])("a level of %i patches has %i column(s), %i px wide in a 1180 px window", (n, columns, width) => {
    const folder = leaves(n)[0] as Extract<MenuNode, { kind: "folder" }>;
    expect(levelLayout(folder.children, 1180)).toEqual({ columns, width });
  });

  it("keeps one column when a level also holds folders, and a wide level within 90 % of a narrow window", () => {
    const mixed = buildMenuTree([...Array.from({ length: 20 }, (_, k) => entry(`p${k}.onp`)), entry("F/x.onp")]);
    expect(levelLayout(mixed, 1180).columns).toBe(1);
    expect(levelLayout((leaves(15)[0] as Extract<MenuNode, { kind: "folder" }>).children, 600).width).toBe(540);
  });
});

describe("library store", () => {
  it("starts with Init only and replaces the plug-in's Init entry by its own, last", () => {
    const store = createLibraryStore();
    expect(store.getState().patches).toEqual([InitEntry]);
    store.getState().applyLibrary({
      presetRoot: "C:\\Users\\me\\Documents\\Ondrel",
      patches: [
        { name: "Init", path: "builtin:init", isBuiltin: true },
        { name: "Pad", path: "Pad.onp", isWhole: true },
        "junk",
        { name: "no path" },
      ],
    });
    expect(store.getState().presetRoot).toBe("C:\\Users\\me\\Documents\\Ondrel");
    expect(store.getState().patches).toEqual([{ name: "Pad", path: "Pad.onp", isWhole: true }, InitEntry]);
  });
});
