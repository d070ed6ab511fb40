import { useEffect, useRef, useState } from "react";
import { buildMenuTree, flatToneList, type ToneSource } from "../../library/LibraryTree";
import { stepToneIndex, toneIndexOf } from "../../library/PresetNavigation";
import { copyToneFromOtherSlot } from "../../library/ToneCopy";
import { ParamIndex as P } from "../../params/ParamIndex";
import { enumIndex } from "../../params/ValueDisplay";
import type { EditTarget, ToneBadge, ToneSlot } from "../../stores/EditorStore";
import type { LibraryEntry } from "../../stores/LibraryStore";
import { useText } from "../instrument/Lang";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { CascadingMenu } from "./CascadingMenu";
import { Chevron, headerButton } from "./PatchHeader";

// The badge is fully visible this long, then fades out.
export const BadgeVisibleMs = 5000;
export const BadgeFadeMs = 1200;
// Pointer travel that turns a press on a tab into a drag.
export const TabDragStartPx = 5;

function Badge({ badge }: { badge: ToneBadge | null }) {
  const [fading, setFading] = useState(false);
  useEffect(() => {
    setFading(false);
    if (!badge) return;
    const timer = setTimeout(() => setFading(true), BadgeVisibleMs);
    return () => clearTimeout(timer);
  }, [badge]);
  if (!badge) return null;
  return (
    <span
      data-testid="tone-badge"
      style={{
        display: "inline-flex",
        alignItems: "center",
        gap: 5,
        minWidth: 0,
        padding: "0 6px",
        borderRadius: 8,
        background: "rgba(242,200,121,0.14)",
        border: "1px solid rgba(242,200,121,0.45)",
        color: Colours.readout,
        font: `0.92em ${ReadoutFont}`,
        lineHeight: 1.35,
        whiteSpace: "nowrap",
        opacity: fading ? 0 : 1,
        transition: fading ? `opacity ${BadgeFadeMs}ms linear` : "none",
      }}
    >
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", maxWidth: 150 }}>{badge.name}</span>
      <span style={{ fontSize: "0.85em", color: Colours.textDim }}>{badge.source === "lower" ? "L" : "U"}</span>
    </span>
  );
}

// A press on a tab that becomes a drag once the pointer has moved 5 px; over
// the other tab the two swap places.
export function useTabDrag(onSwap: (over: ToneSlot) => void) {
  const press = useRef<{ slot: ToneSlot; x: number; y: number; dragging: boolean } | null>(null);
  const suppressClick = useRef(false);
  const [dragging, setDragging] = useState<ToneSlot | null>(null);
  useEffect(() => {
    const move = (e: PointerEvent) => {
      const p = press.current;
      if (!p) return;
      if (!p.dragging && Math.hypot(e.clientX - p.x, e.clientY - p.y) >= TabDragStartPx) {
        p.dragging = true;
        setDragging(p.slot);
      }
      if (!p.dragging) return;
      // Past the middle of the other tab, the two change places.
      const other: ToneSlot = p.slot === "upper" ? "lower" : "upper";
      const mine = document.querySelector(`[data-tab="${p.slot}"]`)?.getBoundingClientRect();
      const theirs = document.querySelector(`[data-tab="${other}"]`)?.getBoundingClientRect();
      if (!mine || !theirs) return;
      const middle = theirs.left + theirs.width / 2;
      if (mine.left < theirs.left ? e.clientX > middle : e.clientX < middle) onSwap(other);
    };
    const up = () => {
      const p = press.current;
      press.current = null;
      if (p?.dragging) {
        suppressClick.current = true;
        setTimeout(() => (suppressClick.current = false), 0);
      }
      setDragging(null);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
  }, [onSwap]);
  return {
    dragging,
    onPointerDown(slot: ToneSlot, e: React.PointerEvent) {
      if (e.button !== 0) return;
      press.current = { slot, x: e.clientX, y: e.clientY, dragging: false };
    },
    clickAllowed: () => !suppressClick.current,
  };
}

// The header of one tone: its label, why it is muted or that it is being
// edited, the loading badge, stepping through the library's tones and the
// tone menu. In the collapsed view it is a tab.
export function ToneHeader({
  slot,
  tab,
  active,
  expanded,
  menuOpensLeft,
  dragging,
  onPointerDown,
  clickAllowed,
}: {
  slot: ToneSlot;
  tab: boolean;
  active: boolean;
  expanded: boolean;
  menuOpensLeft: boolean;
  dragging?: boolean;
  onPointerDown?: (slot: ToneSlot, e: React.PointerEvent) => void;
  clickAllowed?: () => boolean;
}) {
  const { editorStore, paramStore, libraryStore, presetActions } = usePage();
  const t = useText();
  const target: EditTarget = slot === "upper" ? "upperTone" : "lowerTone";
  const editTarget = useSelected(editorStore, (s) => s.editTarget);
  const badge = useSelected(editorStore, (s) => (slot === "upper" ? s.toneBadgeUpper : s.toneBadgeLower));
  const tone = useSelected(editorStore, (s) => (slot === "upper" ? s.upperTone : s.lowerTone));
  const cursor = useSelected(editorStore, (s) => (slot === "upper" ? s.toneNavCursorUpper : s.toneNavCursorLower));
  const patches = useSelected(libraryStore, (s) => s.patches);
  const reading = useSelected(libraryStore, (s) => s.reading);
  const wholeMode = useSelected(paramStore, (s) => enumIndex(s.values[P.KeyMode] ?? 0, 4) === 0);
  const [menuAnchor, setMenuAnchor] = useState<HTMLElement | null>(null);
  const editor = () => editorStore.getState();

  const load = (entry: LibraryEntry, source: ToneSource, index: number) => {
    editor().setToneNavCursor(slot, index);
    editor().flashToneBadge(slot, entry.name, source);
    presetActions.loadTone(slot, entry.path, source);
  };
  const step = (delta: 1 | -1) => {
    const list = flatToneList(buildMenuTree(libraryStore.getState().patches));
    const at = stepToneIndex(list, cursor, tone.path, delta);
    if (at >= 0) load(list[at].entry, list[at].source, at);
  };
  const choose = (entry: LibraryEntry, source: ToneSource) => {
    const list = flatToneList(buildMenuTree(libraryStore.getState().patches));
    load(entry, source, toneIndexOf(list, entry.path, source));
  };

  const reason = slot === "lower" && wholeMode ? "WHOLE MODE" : expanded || editTarget === target ? "Edit" : null;
  const canStep = patches.length > 0;
  const small = 17;
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();

  return (
    <div
      role={tab ? "tab" : undefined}
      aria-selected={tab ? active : undefined}
      data-tab={tab ? slot : undefined}
      data-tone-header={slot}
      onPointerDown={tab && onPointerDown ? (e) => onPointerDown(slot, e) : undefined}
      onClick={() => {
        if (clickAllowed && !clickAllowed()) return;
        editor().setEditTarget(target);
      }}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 7,
        padding: "0 6px 0 12px",
        alignSelf: "stretch",
        borderRadius: "4px 4px 0 0",
        cursor: dragging ? "grabbing" : "pointer",
        border: `1px solid ${active ? Colours.panelEdge : "transparent"}`,
        borderBottom: "none",
        background: active ? Colours.panel : "rgba(0,0,0,0.18)",
        color: active ? Colours.text : Colours.textDim,
        whiteSpace: "nowrap",
        opacity: dragging ? 0.7 : 1,
        boxShadow: dragging ? "0 0 0 1px rgba(64,196,255,0.6)" : undefined,
        touchAction: "none",
        minWidth: 0,
      }}
    >
      <span style={{ letterSpacing: "0.16em", fontSize: "0.9em" }}>
        {slot === "upper" ? "UPPER TONE" : "LOWER TONE"}
      </span>
      {reason && (
        <span
          data-testid={`tone-reason-${slot}`}
          style={{
            fontSize: "0.72em",
            letterSpacing: "0.12em",
            color: reason === "Edit" ? Colours.accent : Colours.textDim,
            textTransform: reason === "Edit" ? "uppercase" : undefined,
          }}
        >
          {reason}
        </span>
      )}
      <Badge badge={badge} />
      <span style={{ display: "inline-flex", gap: 2 }} onPointerDown={stop}>
        <button
          type="button"
          title={t("toneNavPrev")}
          aria-label={`${t("toneNavPrev")} (${slot})`}
          disabled={!canStep}
          onClick={(e) => {
            stop(e);
            step(-1);
          }}
          style={headerButton(small, canStep)}
        >
          <Chevron direction="left" />
        </button>
        <button
          type="button"
          title={t("toneNavNext")}
          aria-label={`${t("toneNavNext")} (${slot})`}
          disabled={!canStep}
          onClick={(e) => {
            stop(e);
            step(1);
          }}
          style={headerButton(small, canStep)}
        >
          <Chevron direction="right" />
        </button>
        <button
          type="button"
          title="Load tone from a patch…"
          aria-label={`Load ${slot} tone from a patch`}
          aria-haspopup="menu"
          data-testid={`tone-menu-${slot}`}
          onClick={(e) => {
            stop(e);
            editor().setEditTarget(target);
            presetActions.refreshLibrary();
            setMenuAnchor(e.currentTarget);
          }}
          style={{ ...headerButton(small), color: menuAnchor ? Colours.accent : Colours.text }}
        >
          <Chevron direction="down" />
        </button>
      </span>
      {menuAnchor && (
        <span onPointerDown={stop} onClick={stop}>
          <CascadingMenu
            anchor={menuAnchor}
            tree={buildMenuTree(patches)}
            mode="tone"
            openLeft={menuOpensLeft}
            reading={reading}
            action={{
              label: slot === "lower" ? "Copy from UPPER" : "Copy from LOWER",
              onClick: () => copyToneFromOtherSlot(slot, paramStore, editorStore),
            }}
            onChoose={choose}
            onClose={() => setMenuAnchor(null)}
          />
        </span>
      )}
    </div>
  );
}
