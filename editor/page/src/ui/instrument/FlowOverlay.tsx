import { useEffect, useRef, useState } from "react";
import { QuietModules, edgesOf, type FlowEdge } from "../../instrument/FlowEdges";
import { usePage, useSelected } from "../PageContext";

export const HighlightDelayMs = 90;
const AudioColour = "#64a8ff";
const ModColour = "#ff6b6b";
const SyncOffsetPx = 20;
const SpreadPx = 7;

interface Line {
  key: string;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  colour: string;
}

// A displayed module's box, or null when it is hidden.
function boxOf(flow: string): DOMRect | null {
  const el = document.querySelector(`[data-flow="${flow}"]`);
  if (!el || el.closest("[inert]") || el.closest('[aria-hidden="true"]')) return null;
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.height > 0 ? r : null;
}

type Side = "left" | "right" | "top" | "bottom";

function facingSides(a: DOMRect, b: DOMRect, down: boolean): [Side, Side] {
  if (down) return ["bottom", "top"];
  if (a.right <= b.left) return ["right", "left"];
  if (b.right <= a.left) return ["left", "right"];
  return a.bottom <= b.top ? ["bottom", "top"] : ["top", "bottom"];
}

function anchor(r: DOMRect, side: Side, offset: number): [number, number] {
  switch (side) {
    case "left":
      return [r.left, r.top + r.height / 2 + offset];
    case "right":
      return [r.right, r.top + r.height / 2 + offset];
    case "top":
      return [r.left + r.width / 2 + offset, r.top];
    default:
      return [r.left + r.width / 2 + offset, r.bottom];
  }
}

// The lines of the active edges between displayed modules; several lines on
// one side are spread apart in the order of their other ends.
export function layoutLines(edges: FlowEdge[]): Line[] {
  const placed = edges
    .map((e) => {
      const a = boxOf(e.from);
      const b = boxOf(e.to);
      if (!a || !b) return null;
      const [sa, sb] = facingSides(a, b, e.down === true);
      return { e, a, b, sa, sb };
    })
    .filter((p): p is NonNullable<typeof p> => p !== null);
  const groups = new Map<string, typeof placed>();
  for (const p of placed) {
    for (const key of [`${p.e.from}|${p.sa}`, `${p.e.to}|${p.sb}`]) {
      groups.set(key, [...(groups.get(key) ?? []), p]);
    }
  }
  const offsetOf = (key: string, p: (typeof placed)[number], other: DOMRect) => {
    const group = [...(groups.get(key) ?? [])].sort((x, y) => {
      const ox = x === p ? other : x.e.from === p.e.from ? x.b : x.a;
      const oy = y === p ? other : y.e.from === p.e.from ? y.b : y.a;
      return ox.top + ox.left - (oy.top + oy.left);
    });
    const k = group.indexOf(p);
    return (k - (group.length - 1) / 2) * SpreadPx;
  };
  return placed.map((p, n) => {
    const sync = p.e.kind === "sync" ? SyncOffsetPx * (p.e.from < p.e.to ? 1 : -1) : 0;
    const [x1, y1] = anchor(p.a, p.sa, offsetOf(`${p.e.from}|${p.sa}`, p, p.b) + sync);
    const [x2, y2] = anchor(p.b, p.sb, offsetOf(`${p.e.to}|${p.sb}`, p, p.a) + sync);
    return { key: `${n}`, x1, y1, x2, y2, colour: p.e.kind === "audio" ? AudioColour : ModColour };
  });
}

const popoverOpen = () => document.querySelector(".MuiPopover-root, .MuiMenu-root, .MuiModal-root") !== null;
const interactive = '[role="slider"], [role="radio"], button, input, [data-env-handle]';

// The signal-flow overlay: hovering a module draws its active connections;
// pointing at a control dims every module not connected to its own.
export function FlowOverlay() {
  const { uiPrefsStore, paramStore } = usePage();
  const enabled = useSelected(uiPrefsStore, (s) => s.flowOverlayEnabled);
  const values = useSelected(paramStore, (s) => s.values);
  const [hovered, setHovered] = useState<string | null>(null);
  const [focus, setFocus] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!enabled) {
      setHovered(null);
      setFocus(null);
      return;
    }
    const over = (e: PointerEvent) => {
      const target = e.target as Element | null;
      const flowEl = target?.closest?.("[data-flow]");
      const flow = flowEl?.getAttribute("data-flow") ?? null;
      setHovered(flow);
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      const module = flow?.split(":")[1] ?? flow;
      if (flow && target?.closest(interactive) && !QuietModules.has(module ?? "")) {
        timer.current = setTimeout(() => setFocus(flow), HighlightDelayMs);
      } else {
        setFocus(null);
      }
    };
    const leave = () => {
      setHovered(null);
      setFocus(null);
    };
    document.addEventListener("pointerover", over);
    document.documentElement.addEventListener("pointerleave", leave);
    return () => {
      document.removeEventListener("pointerover", over);
      document.documentElement.removeEventListener("pointerleave", leave);
      if (timer.current) clearTimeout(timer.current);
    };
  }, [enabled]);

  // Dimming: an attribute React does not manage, styled below.
  useEffect(() => {
    const all = document.querySelectorAll("[data-flow]");
    if (!enabled || !focus || popoverOpen()) {
      all.forEach((el) => el.removeAttribute("data-flow-dim"));
      return;
    }
    const keep = new Set([focus]);
    for (const e of edgesOf(focus, values)) keep.add(e.from === focus ? e.to : e.from);
    all.forEach((el) => {
      if (keep.has(el.getAttribute("data-flow") ?? "")) el.removeAttribute("data-flow-dim");
      else el.setAttribute("data-flow-dim", "");
    });
  }, [enabled, focus, values]);

  const quiet = hovered !== null && QuietModules.has(hovered.split(":")[1] ?? "");
  const lines = enabled && hovered && !quiet && !popoverOpen() ? layoutLines(edgesOf(hovered, values)) : [];
  return (
    <>
      <style>{`[data-flow-dim] { opacity: 0.35 !important; transition: opacity 120ms; }`}</style>
      {lines.length > 0 && (
        <svg
          data-testid="flow-overlay"
          style={{ position: "fixed", inset: 0, width: "100%", height: "100%", pointerEvents: "none", zIndex: 20 }}
        >
          <defs>
            {[AudioColour, ModColour].map((c) => (
              <marker
                key={c}
                id={`odl-arrow-${c.slice(1)}`}
                viewBox="0 0 10 10"
                refX="9"
                refY="5"
                markerWidth="7"
                markerHeight="7"
                orient="auto-start-reverse"
              >
                <path d="M0 0 L10 5 L0 10 z" fill={c} />
              </marker>
            ))}
          </defs>
          {lines.map((l) => (
            <g key={l.key}>
              <line
                x1={l.x1}
                y1={l.y1}
                x2={l.x2}
                y2={l.y2}
                stroke={l.colour}
                strokeWidth={6}
                opacity={0.18}
                strokeLinecap="round"
              />
              <line
                x1={l.x1}
                y1={l.y1}
                x2={l.x2}
                y2={l.y2}
                stroke={l.colour}
                strokeWidth={2}
                opacity={0.95}
                markerEnd={`url(#odl-arrow-${l.colour.slice(1)})`}
              />
            </g>
          ))}
        </svg>
      )}
    </>
  );
}
