// The library as the menus show it: a tree of folders and patch files built
// from the entries' paths, the flat list of tones that tone stepping walks,
// and the layout of a menu level. Pure functions; built on every opening.

import type { LibraryEntry } from "../stores/LibraryStore";

export interface MenuFolder {
  kind: "folder";
  key: string;
  name: string;
  children: MenuNode[];
}

export interface MenuLeaf {
  kind: "leaf";
  key: string;
  name: string;
  preset: LibraryEntry;
}

export interface MenuDivider {
  kind: "divider";
  key: string;
}

export type MenuNode = MenuFolder | MenuLeaf | MenuDivider;

export type ToneSource = "upper" | "lower";

export interface ToneListEntry {
  entry: LibraryEntry;
  source: ToneSource;
}

// The prefix that puts a top-level folder into the group after the others.
export const GroupPrefix = "- ";

export const splitPath = (path: string): string[] => path.split(/[/\\]/).filter((p) => p.length > 0);

const compareNames = (a: string, b: string) => a.localeCompare(b);

function sortLevel(nodes: MenuNode[]): MenuNode[] {
  const folders = nodes.filter((n): n is MenuFolder => n.kind === "folder");
  const leaves = nodes.filter((n): n is MenuLeaf => n.kind === "leaf");
  folders.sort((a, b) => compareNames(a.name, b.name));
  leaves.sort(
    (a, b) => Number(a.preset.isBuiltin === true) - Number(b.preset.isBuiltin === true) || compareNames(a.name, b.name),
  );
  for (const f of folders) f.children = sortLevel(f.children);
  return [...folders, ...leaves];
}

export function buildMenuTree(entries: readonly LibraryEntry[]): MenuNode[] {
  const root: MenuNode[] = [];
  const folders = new Map<string, MenuFolder>();
  for (const entry of entries) {
    const parts = splitPath(entry.path);
    let level = root;
    for (let k = 0; k < parts.length - 1; k++) {
      const key = parts.slice(0, k + 1).join("/");
      let folder = folders.get(key);
      if (!folder) {
        folder = { kind: "folder", key, name: parts[k], children: [] };
        folders.set(key, folder);
        level.push(folder);
      }
      level = folder.children;
    }
    level.push({ kind: "leaf", key: entry.path, name: entry.name, preset: entry });
  }
  const sorted = sortLevel(root);
  const isGroup = (n: MenuNode) => n.kind === "folder" && n.name.startsWith(GroupPrefix);
  const group = sorted.filter(isGroup) as MenuFolder[];
  if (group.length === 0) return sorted;
  const ordinary = sorted.filter((n) => n.kind === "folder" && !isGroup(n));
  const leaves = sorted.filter((n) => n.kind === "leaf");
  const shown = group
    .map((f) => ({ ...f, name: f.name.slice(GroupPrefix.length) }))
    .sort((a, b) => compareNames(a.name, b.name));
  return [
    ...ordinary,
    ...(ordinary.length > 0 ? [{ kind: "divider", key: "divider:folders" } as const] : []),
    ...shown,
    ...(leaves.length > 0 ? [{ kind: "divider", key: "divider:leaves" } as const] : []),
    ...leaves,
  ];
}

// Every leaf in display order gives its upper tone and, unless the patch is
// a Whole patch, its lower tone right after it.
export function flatToneList(tree: readonly MenuNode[]): ToneListEntry[] {
  const out: ToneListEntry[] = [];
  const walk = (nodes: readonly MenuNode[]) => {
    for (const n of nodes) {
      if (n.kind === "folder") walk(n.children);
      else if (n.kind === "leaf") {
        out.push({ entry: n.preset, source: "upper" });
        if (n.preset.isWhole !== true) out.push({ entry: n.preset, source: "lower" });
      }
    }
  };
  walk(tree);
  return out;
}

export interface LevelLayout {
  columns: 1 | 2 | 3;
  // The paper's width in CSS pixels.
  width: number;
}

export const SingleColumnWidth = 290;
export const MaxMenuHeightShare = 0.88;

// A level made only of patch files spreads over 2 columns above 14 rows and
// 3 above 28; a wide level takes at most 640 px or 90 % of the window.
export function levelLayout(nodes: readonly MenuNode[], windowWidth: number): LevelLayout {
  const allLeaves = nodes.length > 0 && nodes.every((n) => n.kind === "leaf");
  const columns = !allLeaves ? 1 : nodes.length > 28 ? 3 : nodes.length > 14 ? 2 : 1;
  return { columns, width: columns > 1 ? Math.min(640, 0.9 * windowWidth) : SingleColumnWidth };
}
