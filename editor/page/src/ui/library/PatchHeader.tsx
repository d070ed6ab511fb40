import { useMemo, useState } from "react";
import { buildMenuTree } from "../../library/LibraryTree";
import { folderCaption, stepPatch } from "../../library/PresetNavigation";
import { isPatchModified } from "../../stores/EditorStore";
import { HelpLabel } from "../instrument/HelpLabel";
import { useText } from "../instrument/Lang";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { CascadingMenu } from "./CascadingMenu";

export const headerButton = (size: number, enabled = true): React.CSSProperties => ({
  width: size,
  height: size,
  padding: 0,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  flex: "0 0 auto",
  borderRadius: 3,
  cursor: enabled ? "pointer" : "default",
  border: "1px solid rgba(255,255,255,0.12)",
  background: "rgba(255,255,255,0.04)",
  color: enabled ? Colours.text : "rgba(255,255,255,0.25)",
  font: "inherit",
  fontSize: Math.round(size * 0.55),
  lineHeight: 1,
});

export function Chevron({ direction }: { direction: "left" | "right" | "down" }) {
  const d = direction === "left" ? "M6 1L2 5l4 4" : direction === "right" ? "M2 1l4 4-4 4" : "M1 3l4 4 4-4";
  return (
    <svg width="8" height="10" viewBox="0 0 8 10" aria-hidden>
      <path d={d} fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function SaveIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden>
      <path d="M1.5 1.5h7l2 2v7h-9z" fill="none" stroke="currentColor" strokeWidth="1.1" />
      <path d="M3.5 1.5v3h4v-3M3.5 10.5v-3.5h5v3.5" fill="none" stroke="currentColor" strokeWidth="1.1" />
    </svg>
  );
}

// What follows the patch's name while the patch is modified (the PATCH help
// text names it).
export const ModifiedMark = "*";

// The patch part of the header: the patch's name (with "*" while it is
// modified) and its folder, the patch menu, stepping through the folder and
// saving.
export function PatchHeader({ height }: { height: number }) {
  const { editorStore, paramStore, libraryStore, presetActions } = usePage();
  const t = useText();
  const patch = useSelected(editorStore, (s) => s.patch);
  const editor = useSelected(editorStore, (s) => s);
  const values = useSelected(paramStore, (s) => s.values);
  const modified = isPatchModified(editor, values);
  const patches = useSelected(libraryStore, (s) => s.patches);
  const reading = useSelected(libraryStore, (s) => s.reading);
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  const tree = useMemo(() => (menuAnchor ? buildMenuTree(patches) : []), [menuAnchor, patches]);
  const previous = stepPatch(patch.path, patches, -1);
  const next = stepPatch(patch.path, patches, 1);
  const caption = folderCaption(patch.path);
  const button = Math.max(16, Math.round(height * 0.62));
  // A short header puts the folder beside the name instead of under it.
  const twoLines = height >= 26;
  const nameFont = twoLines ? Math.round(height * 0.4) : Math.max(11, Math.round(height * 0.62));
  const step = (target: typeof next) => target && presetActions.loadPatch(target.path);

  return (
    <div data-testid="patch-header" style={{ display: "flex", alignItems: "center", gap: 6, minWidth: 0, height }}>
      <HelpLabel helpKey="patch" style={{ letterSpacing: "0.16em", color: Colours.textDim, fontSize: 10 }}>
        PATCH
      </HelpLabel>
      <button
        type="button"
        title={t("presetPrevInFolder")}
        aria-label={t("presetPrevInFolder")}
        data-testid="patch-prev"
        disabled={!previous}
        onClick={() => step(previous)}
        style={headerButton(button, !!previous)}
      >
        <Chevron direction="left" />
      </button>
      <button
        type="button"
        data-testid="patch-name"
        aria-label={`Open patch menu, current: ${patch.name}`}
        aria-haspopup="menu"
        title={t("presetLoad")}
        onClick={(e) => {
          presetActions.refreshLibrary();
          setMenuAnchor(e.currentTarget);
        }}
        style={{
          display: "flex",
          flexDirection: twoLines ? "column" : "row",
          justifyContent: twoLines ? "center" : "flex-start",
          alignItems: twoLines ? "flex-start" : "baseline",
          gap: twoLines ? 0 : 8,
          width: "clamp(150px, 22vw, 300px)",
          height,
          padding: "0 10px",
          borderRadius: 4,
          cursor: "pointer",
          border: `1px solid ${menuAnchor ? "rgba(64,196,255,0.6)" : Colours.panelEdge}`,
          background: Colours.inset,
          boxShadow: "inset 0 1px 3px rgba(0,0,0,0.5)",
          textAlign: "left",
          font: "inherit",
          minWidth: 0,
        }}
      >
        <span
          data-fit=""
          style={{
            display: "block",
            maxWidth: "100%",
            minWidth: 0,
            flex: twoLines ? undefined : "0 1 auto",
            color: Colours.readout,
            font: `${nameFont}px ${ReadoutFont}`,
            lineHeight: 1.15,
            whiteSpace: "nowrap",
            overflow: "hidden",
            textOverflow: "ellipsis",
          }}
        >
          {patch.name}
          {modified && <span data-testid="patch-modified">{ModifiedMark}</span>}
        </span>
        {caption !== "" && (
          <span
            data-testid="patch-folder"
            style={{
              display: "block",
              maxWidth: "100%",
              minWidth: 0,
              flex: twoLines ? undefined : "0 1000 auto",
              fontSize: twoLines ? Math.max(9, Math.round(height * 0.27)) : 10,
              lineHeight: 1.1,
              letterSpacing: "0.06em",
              color: Colours.textDim,
              whiteSpace: "nowrap",
              overflow: "hidden",
              textOverflow: "ellipsis",
            }}
          >
            {caption}
          </span>
        )}
      </button>
      <button
        type="button"
        title={t("presetNextInFolder")}
        aria-label={t("presetNextInFolder")}
        data-testid="patch-next"
        disabled={!next}
        onClick={() => step(next)}
        style={headerButton(button, !!next)}
      >
        <Chevron direction="right" />
      </button>
      <button
        type="button"
        title={t("presetSaveAs")}
        aria-label="Save patch"
        data-testid="patch-save"
        onClick={() => presetActions.savePatch(patch.name)}
        style={{
          ...headerButton(button),
          opacity: modified ? 1 : 0.45,
          color: modified ? Colours.accent : Colours.text,
        }}
      >
        <SaveIcon />
      </button>
      {menuAnchor && (
        <CascadingMenu
          anchor={menuAnchor}
          tree={tree}
          mode="patch"
          currentPath={patch.path}
          reading={reading}
          onChoose={(entry) => presetActions.loadPatch(entry.path)}
          onClose={() => setMenuAnchor(null)}
        />
      )}
    </div>
  );
}
