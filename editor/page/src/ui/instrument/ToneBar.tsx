import { useRef } from "react";
import { isPatchModified, isSameToneInBothSlots, screenAllowsExpand, type EditTarget } from "../../stores/EditorStore";
import { usePage, useSelected } from "../PageContext";
import { Colours } from "../theme";
import { HelpLabel } from "./HelpLabel";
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

function PatchName() {
  const { editorStore, paramStore } = usePage();
  const name = useSelected(editorStore, (s) => s.patch.name);
  const editor = useSelected(editorStore, (s) => s);
  const values = useSelected(paramStore, (s) => s.values);
  const modified = isPatchModified(editor, values);
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6, minWidth: 0 }}>
      <HelpLabel helpKey="patch" style={{ letterSpacing: "0.14em", color: Colours.textDim, fontSize: "0.85em" }}>
        PATCH
      </HelpLabel>
      <span
        data-fit=""
        data-testid="patch-name"
        style={{ color: Colours.text, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
      >
        {name}
      </span>
      {modified && (
        <span
          data-testid="patch-modified"
          title="modified"
          style={{ width: 6, height: 6, borderRadius: "50%", background: "#ffb74d" }}
        />
      )}
    </div>
  );
}

// The tone tabs over the panels: which tone the collapsed view edits, the
// patch's name and modified mark, the link and the expand switches. In the
// expanded view the lower tone gets a header of its own ("lowerOnly").
export function ToneBar({ lowerOnly = false }: { lowerOnly?: boolean }) {
  const ui = useUiScale();
  const { editorStore, uiPrefsStore } = usePage();
  const expanded = useSelected(editorStore, (s) => s.renderedLower);
  const target = useSelected(editorStore, (s) => s.editTarget);
  const order = useSelected(uiPrefsStore, (s) => s.toneTabOrder);
  const upperName = useSelected(editorStore, (s) => s.upperTone.name);
  const lowerName = useSelected(editorStore, (s) => s.lowerTone.name);
  const tab = (slot: "upper" | "lower") => {
    const t: EditTarget = slot === "upper" ? "upperTone" : "lowerTone";
    const active = expanded ? true : target === t;
    return (
      <button
        key={slot}
        type="button"
        role="tab"
        aria-selected={active}
        data-tab={slot}
        onClick={() => editorStore.getState().setEditTarget(t)}
        style={{
          display: "flex",
          alignItems: "baseline",
          gap: 8,
          font: "inherit",
          padding: `3px 12px`,
          borderRadius: "4px 4px 0 0",
          cursor: "pointer",
          border: `1px solid ${active ? Colours.panelEdge : "transparent"}`,
          borderBottom: "none",
          background: active ? Colours.panel : "rgba(0,0,0,0.18)",
          color: active ? Colours.text : Colours.textDim,
          whiteSpace: "nowrap",
        }}
      >
        <span style={{ letterSpacing: "0.16em", fontSize: "0.9em" }}>
          {slot === "upper" ? "UPPER TONE" : "LOWER TONE"}
        </span>
        <span data-fit="" style={{ color: Colours.readout, fontSize: "0.95em" }}>
          {slot === "upper" ? upperName : lowerName}
        </span>
      </button>
    );
  };
  const tabs = lowerOnly ? ["lower" as const] : expanded ? ["upper" as const] : order;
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
      <div role="tablist" style={{ display: "flex", gap: 2, alignSelf: "stretch", alignItems: "flex-end" }}>
        {tabs.map(tab)}
      </div>
      <div style={{ flex: 1 }} />
      {lowerOnly ? (
        <div style={{ paddingBottom: 3 }}>
          <LinkButton label="Link" />
        </div>
      ) : (
        <div style={{ display: "flex", alignItems: "center", gap: 8, paddingBottom: 3, minWidth: 0 }}>
          <PatchName />
          {!expanded && <LinkButton />}
          <ExpandButton />
        </div>
      )}
    </div>
  );
}
