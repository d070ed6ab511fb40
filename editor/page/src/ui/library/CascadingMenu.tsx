import { useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import CircularProgress from "@mui/material/CircularProgress";
import {
  MaxMenuHeightShare,
  levelLayout,
  type MenuFolder,
  type MenuNode,
  type ToneSource,
} from "../../library/LibraryTree";
import { placeMenuLevel, type LevelPlacement } from "../../library/MenuPlacement";
import type { LibraryEntry } from "../../stores/LibraryStore";
import { useText } from "../instrument/Lang";
import { Colours, ReadoutFont } from "../theme";

export const MenuRowPx = 24;
export const HoverDelayMs = 120;
const DividerPx = 9;

export interface MenuAction {
  label: string;
  onClick(): void;
}

export interface CascadingMenuProps {
  anchor: HTMLElement;
  tree: MenuNode[];
  // "patch": a row loads the patch; "tone": a row loads a tone, with "U"/"L".
  mode: "patch" | "tone";
  // Submenus open towards the left (the menu of the right-hand slot).
  openLeft?: boolean;
  // The path shown as the current one.
  currentPath?: string | null;
  // The library is still being read (the tree holds Init only): level 0
  // says so above its rows, until the listing arrives.
  reading?: boolean;
  // Level 0 only, after a divider.
  action?: MenuAction;
  onChoose(entry: LibraryEntry, source: ToneSource): void;
  onClose(): void;
}

function findFolder(nodes: MenuNode[], key: string): MenuFolder | null {
  for (const n of nodes) {
    if (n.kind !== "folder") continue;
    if (n.key === key) return n;
    if (key.startsWith(`${n.key}/`)) return findFolder(n.children, key);
  }
  return null;
}

interface OpenLevel {
  folder: MenuFolder;
  // The row that opened it.
  row: DOMRect;
}

const estimatedHeight = (nodes: MenuNode[], columns: number, extra: number) => {
  const dividers = nodes.filter((n) => n.kind === "divider").length;
  const rows = Math.ceil(Math.max(1, nodes.length - dividers) / columns);
  return rows * MenuRowPx + dividers * DividerPx + extra + 10;
};

function placeLevel(
  level: number,
  nodes: MenuNode[],
  from: DOMRect,
  openLeft: boolean,
  extraPx: number,
): LevelPlacement & { columns: number; maxHeight: number } {
  const w = window.innerWidth;
  const h = window.innerHeight;
  const { columns, width } = levelLayout(nodes, w);
  const maxHeight = Math.round(MaxMenuHeightShare * h);
  const height = Math.min(maxHeight, estimatedHeight(nodes, columns, extraPx));
  return { ...placeMenuLevel(level, from, { width, height }, openLeft, w, h), columns, maxHeight };
}

function Row({
  node,
  mode,
  current,
  open,
  onHover,
  onOpen,
  onChoose,
}: {
  node: MenuNode;
  mode: "patch" | "tone";
  current: boolean;
  open: boolean;
  onHover(row: HTMLElement): void;
  onOpen(row: HTMLElement): void;
  onChoose(entry: LibraryEntry, source: ToneSource): void;
}) {
  const [hover, setHover] = useState(false);
  if (node.kind === "divider")
    return <div role="separator" style={{ height: 1, margin: "4px 8px", background: Colours.panelEdge }} />;
  const folder = node.kind === "folder";
  const highlight = open || hover;
  const toneButton = (source: ToneSource) => (
    <button
      type="button"
      data-tone-source={source}
      aria-label={`${source === "upper" ? "Upper" : "Lower"} tone of ${node.name}`}
      onClick={(e) => {
        e.stopPropagation();
        if (node.kind === "leaf") onChoose(node.preset, source);
      }}
      style={{
        font: `10px ${ReadoutFont}`,
        width: 20,
        height: 17,
        padding: 0,
        borderRadius: 3,
        cursor: "pointer",
        border: "1px solid rgba(255,255,255,0.16)",
        background: "rgba(255,255,255,0.05)",
        color: Colours.textDim,
      }}
    >
      {source === "upper" ? "U" : "L"}
    </button>
  );
  return (
    <div
      role="menuitem"
      aria-haspopup={folder ? "menu" : undefined}
      aria-expanded={folder ? open : undefined}
      data-menu-row={node.key}
      data-kind={node.kind}
      onPointerEnter={(e) => {
        setHover(true);
        onHover(e.currentTarget);
      }}
      onPointerLeave={() => setHover(false)}
      onClick={(e) => {
        if (node.kind === "folder") onOpen(e.currentTarget);
        else onChoose(node.preset, "upper");
      }}
      style={{
        height: MenuRowPx,
        display: "flex",
        alignItems: "center",
        gap: 6,
        padding: "0 6px 0 10px",
        fontSize: 12.5,
        cursor: "pointer",
        minWidth: 0,
        color: current ? Colours.accent : Colours.text,
        background: highlight ? "rgba(64,196,255,0.12)" : "transparent",
        borderRadius: 3,
      }}
    >
      {folder && (
        <svg width="13" height="11" viewBox="0 0 13 11" aria-hidden style={{ flex: "0 0 auto", opacity: 0.75 }}>
          <path d="M0.5 1.5h4l1.2 1.4h6.8v7.6h-12z" fill="none" stroke={Colours.readout} strokeWidth="1" />
        </svg>
      )}
      <span
        style={{ flex: "1 1 auto", minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
      >
        {node.name}
      </span>
      {folder && <span style={{ fontSize: 9, color: Colours.textDim }}>▶</span>}
      {!folder && mode === "tone" && (
        <span style={{ display: "flex", gap: 3, flex: "0 0 auto" }}>
          {toneButton("upper")}
          {node.kind === "leaf" && node.preset.isWhole !== true && toneButton("lower")}
        </span>
      )}
    </div>
  );
}

// The patch and tone menus: one paper per open level, each folder row
// opening the next level beside it. A choice closes every level; a press
// outside all of them closes the menu.
export function CascadingMenu({
  anchor,
  tree,
  mode,
  openLeft = false,
  currentPath,
  reading = false,
  action,
  onChoose,
  onClose,
}: CascadingMenuProps) {
  const t = useText();
  const [levels, setLevels] = useState<OpenLevel[]>([]);
  const anchorRect = useRef(anchor.getBoundingClientRect());
  const [, redraw] = useState(0);
  useLayoutEffect(() => {
    const onResize = () => {
      anchorRect.current = anchor.getBoundingClientRect();
      setLevels([]);
      redraw((n) => n + 1);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      // The menu takes the key before a dialog under it would.
      e.stopPropagation();
      onClose();
    };
    window.addEventListener("resize", onResize);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("resize", onResize);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [anchor, onClose]);

  const choose = (entry: LibraryEntry, source: ToneSource) => {
    onClose();
    onChoose(entry, source);
  };
  // Hovering changes the open levels after a short pause, so that a pointer
  // on its way into a submenu does not open the rows it passes over.
  const hoverTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancelHover = () => {
    if (hoverTimer.current) clearTimeout(hoverTimer.current);
    hoverTimer.current = null;
  };
  useLayoutEffect(() => cancelHover, []);
  const hoverAt = (level: number, folder: MenuFolder | null, row: HTMLElement) => {
    cancelHover();
    hoverTimer.current = setTimeout(() => openAt(level, folder, row), HoverDelayMs);
  };
  const openAt = (level: number, folder: MenuFolder | null, row: HTMLElement) =>
    setLevels((open) => {
      const kept = open.slice(0, level);
      if (!folder) return kept;
      if (open[level]?.folder.key === folder.key) return open.slice(0, level + 1);
      return [...kept, { folder, row: row.getBoundingClientRect() }];
    });
  const isCurrent = (node: MenuNode) =>
    !!currentPath &&
    ((node.kind === "leaf" && node.preset.path === currentPath) ||
      (node.kind === "folder" && currentPath.replace(/\\/g, "/").startsWith(`${node.key}/`)));

  const papers = [
    { nodes: tree, at: anchorRect.current },
    // A library that arrives while a level is open shows in it at once.
    ...levels.map((l) => ({ nodes: findFolder(tree, l.folder.key)?.children ?? l.folder.children, at: l.row })),
  ];
  return createPortal(
    <div data-testid="cascading-menu" style={{ position: "fixed", inset: 0, zIndex: 1400 }} onPointerDown={onClose}>
      {papers.map(({ nodes, at }, level) => {
        const withAction = level === 0 && action !== undefined;
        const withReading = level === 0 && reading;
        const extraRows = (withAction ? 1 : 0) + (withReading ? 1 : 0);
        const place = placeLevel(level, nodes, at, openLeft, extraRows * (MenuRowPx + DividerPx));
        const rowsPerColumn = Math.ceil(nodes.length / place.columns);
        return (
          <div
            key={level === 0 ? "root" : levels[level - 1].folder.key}
            role="menu"
            data-level={level}
            data-columns={place.columns}
            aria-busy={withReading || undefined}
            onPointerDown={(e) => e.stopPropagation()}
            onPointerEnter={level > 0 ? cancelHover : undefined}
            style={{
              position: "fixed",
              top: place.top,
              left: place.left,
              width: place.width,
              maxHeight: place.maxHeight,
              overflowY: "auto",
              boxSizing: "border-box",
              padding: 4,
              background: "#232b30",
              border: `1px solid ${Colours.panelEdge}`,
              borderRadius: 4,
              boxShadow: "0 8px 22px rgba(0,0,0,0.55)",
              color: Colours.text,
            }}
          >
            {withReading && (
              <>
                <div
                  role="menuitem"
                  aria-disabled="true"
                  data-testid="library-reading"
                  style={{
                    height: MenuRowPx,
                    display: "flex",
                    alignItems: "center",
                    gap: 8,
                    padding: "0 10px",
                    fontSize: 12.5,
                    color: Colours.textDim,
                    whiteSpace: "nowrap",
                  }}
                >
                  <CircularProgress
                    size={12}
                    thickness={5}
                    aria-hidden
                    style={{ flex: "0 0 auto", color: Colours.accent }}
                  />
                  {t("libraryReading")}
                </div>
                <div role="separator" style={{ height: 1, margin: "4px 8px", background: Colours.panelEdge }} />
              </>
            )}
            <div
              style={
                place.columns > 1
                  ? {
                      display: "grid",
                      gridAutoFlow: "column",
                      gridTemplateColumns: `repeat(${place.columns}, minmax(0, 1fr))`,
                      gridTemplateRows: `repeat(${rowsPerColumn}, ${MenuRowPx}px)`,
                      columnGap: 4,
                    }
                  : undefined
              }
            >
              {nodes.length === 0 && !withReading ? (
                <div
                  role="menuitem"
                  aria-disabled="true"
                  style={{
                    height: MenuRowPx,
                    display: "flex",
                    alignItems: "center",
                    padding: "0 10px",
                    fontSize: 12.5,
                    color: Colours.textDim,
                  }}
                >
                  No patches found
                </div>
              ) : (
                nodes.map((node) => (
                  <Row
                    key={node.key}
                    node={node}
                    mode={mode}
                    current={isCurrent(node)}
                    open={node.kind === "folder" && levels[level]?.folder.key === node.key}
                    onHover={(row) => hoverAt(level, node.kind === "folder" ? node : null, row)}
                    onOpen={(row) => {
                      cancelHover();
                      openAt(level, node.kind === "folder" ? node : null, row);
                    }}
                    onChoose={choose}
                  />
                ))
              )}
            </div>
            {withAction && (
              <>
                <div role="separator" style={{ height: 1, margin: "4px 8px", background: Colours.panelEdge }} />
                <div
                  role="menuitem"
                  data-menu-action=""
                  onPointerEnter={() => hoverAt(0, null, anchor)}
                  onClick={() => {
                    onClose();
                    action.onClick();
                  }}
                  style={{
                    height: MenuRowPx,
                    display: "flex",
                    alignItems: "center",
                    padding: "0 10px",
                    fontSize: 11.5,
                    letterSpacing: "0.08em",
                    cursor: "pointer",
                    color: Colours.readout,
                  }}
                >
                  {action.label}
                </div>
              </>
            )}
          </div>
        );
      })}
    </div>,
    document.body,
  );
}
