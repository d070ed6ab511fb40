import { useCallback, useRef } from "react";
import { isSameToneInBothSlots, screenAllowsExpand, type ToneSlot } from "../../stores/EditorStore";
import type { ToneTabOrder } from "../../stores/UIPrefsStore";
import { ToneHeader, useTabDrag } from "../library/ToneHeader";
import { usePage, useSelected } from "../PageContext";
import { Colours } from "../theme";
import { useText } from "./Lang";
import { useUiScale } from "./UiScale";

export const ExpandResizeDelayMs = 180;
export const CollapseResizeDelayMs = 380;
const MinHeight = 650;
const MinHeightExpanded = 1000;
const MaxHeight = 100000;
const CollapsedHeight = 760;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function ExpandButton() {
  const { editorStore, bridge } = usePage();
  const t = useText();
  const expanded = useSelected(editorStore, (s) => s.expandedTones);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const allowed = screenAllowsExpand(window.screen?.height);
  const title = expanded ? t("collapseTones") : allowed ? t("expandTones") : t("expandTonesUnavailable");
  const toggle = () => {
    if (!expanded && !allowed) return;
    const next = !expanded;
    editorStore.getState().setExpandedTones(next);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(
      () => {
        const h = next
          ? clamp(window.innerHeight + 240, MinHeightExpanded, MaxHeight)
          : clamp(CollapsedHeight, MinHeight, MaxHeight);
        bridge.requestEditorResize(window.innerWidth, h);
      },
      next ? ExpandResizeDelayMs : CollapseResizeDelayMs,
    );
  };
  return (
    <span title={title}>
      <button
        type="button"
        data-testid="expand-tones"
        aria-pressed={expanded}
        aria-label={title}
        disabled={!expanded && !allowed}
        onClick={toggle}
        style={barButton(expanded)}
      >
        {expanded ? "▲▼ COLLAPSE" : "▼▲ EXPAND"}
      </button>
    </span>
  );
}

const barButton = (active: boolean): React.CSSProperties => ({
  font: "inherit",
  fontSize: "0.92em",
  letterSpacing: "0.08em",
  padding: "2px 8px",
  borderRadius: 3,
  cursor: "pointer",
  border: `1px solid ${active ? "rgba(64,196,255,0.6)" : "rgba(255,255,255,0.14)"}`,
  background: active ? "rgba(64,196,255,0.16)" : "rgba(255,255,255,0.04)",
  color: active ? Colours.text : Colours.textDim,
  whiteSpace: "nowrap",
});

function LinkButton({ label }: { label?: string }) {
  const { editorStore } = usePage();
  const t = useText();
  const linked = useSelected(editorStore, (s) => s.linkEnabled);
  const same = useSelected(editorStore, (s) => isSameToneInBothSlots(s));
  if (!same) return null;
  return (
    <button
      type="button"
      title={linked ? t("toneLinked") : t("toneUnlinked")}
      aria-label={linked ? "Unlink Upper/Lower" : "Link Upper/Lower"}
      aria-pressed={linked}
      onClick={() => editorStore.getState().toggleLink()}
      style={barButton(linked)}
    >
      {label ?? (linked ? "⛓ LINKED" : "⛓ LINK")}
    </button>
  );
}

// The tone headers over the panels: in the collapsed view two tabs (which
// tone is edited; dragged to swap their order), in the expanded view the
// upper header and, over the lower panel, the lower one ("lowerOnly"); the
// link and the expand switches.
export function ToneBar({ lowerOnly = false }: { lowerOnly?: boolean }) {
  const ui = useUiScale();
  const { editorStore, uiPrefsStore } = usePage();
  const expanded = useSelected(editorStore, (s) => s.renderedLower);
  const target = useSelected(editorStore, (s) => s.editTarget);
  const order = useSelected(uiPrefsStore, (s) => s.toneTabOrder);
  const swap = useCallback(() => {
    const [first, second] = uiPrefsStore.getState().toneTabOrder;
    uiPrefsStore.getState().setToneTabOrder([second, first] as ToneTabOrder);
  }, [uiPrefsStore]);
  const drag = useTabDrag(swap);
  const tabs: ToneSlot[] = lowerOnly ? ["lower"] : expanded ? ["upper"] : [...order];
  return (
    <div
      data-testid={lowerOnly ? "tone-bar-lower" : "tone-bar"}
      style={{
        display: "flex",
        alignItems: "flex-end",
        gap: 6,
        fontSize: ui.px(10, 12),
        height: ui.compact ? ui.px(18, 21) : ui.px(22, 27),
        flex: "0 0 auto",
        borderBottom: `1px solid ${Colours.panelEdge}`,
      }}
    >
      <div
        role="tablist"
        style={{ display: "flex", gap: 2, alignSelf: "stretch", alignItems: "flex-end", minWidth: 0 }}
      >
        {tabs.map((slot, k) => (
          <ToneHeader
            key={slot}
            slot={slot}
            tab={!expanded}
            active={expanded || target === (slot === "upper" ? "upperTone" : "lowerTone")}
            expanded={expanded}
            menuOpensLeft={!expanded && k === 1}
            dragging={drag.dragging === slot}
            onPointerDown={drag.onPointerDown}
            clickAllowed={drag.clickAllowed}
          />
        ))}
      </div>
      <div style={{ flex: 1 }} />
      {lowerOnly ? (
        <div style={{ paddingBottom: 3 }}>
          <LinkButton label="Link" />
        </div>
      ) : (
        <div style={{ display: "flex", alignItems: "center", gap: 8, paddingBottom: 3, minWidth: 0 }}>
          {!expanded && <LinkButton />}
          <ExpandButton />
        </div>
      )}
    </div>
  );
}
