import { useRef } from "react";
import { usePage, useSelected } from "../PageContext";
import { useText } from "./Lang";

export const GripSize = 24;
const MinWidth = 910;
const MaxSize = 100000;
const MinHeight = 650;
const MinHeightExpanded = 1000;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// The window's resize grip at the bottom-right corner: the new size goes to
// the plug-in at most once per animation frame, and once more on release
// when it changed since the last frame.
export function ResizeGrip() {
  const { bridge, editorStore } = usePage();
  const t = useText();
  const expanded = useSelected(editorStore, (s) => s.expandedTones);
  const drag = useRef<{
    id: number;
    x: number;
    y: number;
    start: [number, number];
    pending: [number, number];
    sent: [number, number];
    frame: number;
  } | null>(null);
  const sendPending = () => {
    const d = drag.current;
    if (!d) return;
    d.frame = 0;
    if (d.pending[0] !== d.sent[0] || d.pending[1] !== d.sent[1]) {
      bridge.requestEditorResize(d.pending[0], d.pending[1]);
      d.sent = d.pending;
    }
  };
  return (
    <div
      role="separator"
      aria-label="resize editor"
      title={t("resize")}
      data-testid="resize-grip"
      style={{
        position: "fixed",
        right: 0,
        bottom: 0,
        width: GripSize,
        height: GripSize,
        cursor: "nwse-resize",
        zIndex: 30,
        touchAction: "none",
      }}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        e.currentTarget.setPointerCapture(e.pointerId);
        const size: [number, number] = [window.innerWidth, window.innerHeight];
        drag.current = {
          id: e.pointerId,
          x: e.screenX,
          y: e.screenY,
          start: size,
          pending: size,
          sent: size,
          frame: 0,
        };
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || d.id !== e.pointerId) return;
        d.pending = [
          clamp(d.start[0] + e.screenX - d.x, MinWidth, MaxSize),
          clamp(d.start[1] + e.screenY - d.y, expanded ? MinHeightExpanded : MinHeight, MaxSize),
        ];
        if (!d.frame) d.frame = requestAnimationFrame(sendPending);
      }}
      onPointerUp={(e) => {
        const d = drag.current;
        if (!d || d.id !== e.pointerId) return;
        if (d.frame) cancelAnimationFrame(d.frame);
        sendPending();
        drag.current = null;
        e.currentTarget.releasePointerCapture(e.pointerId);
      }}
      onPointerCancel={(e) => {
        const d = drag.current;
        if (!d || d.id !== e.pointerId) return;
        if (d.frame) cancelAnimationFrame(d.frame);
        sendPending();
        drag.current = null;
      }}
    >
      <svg width={GripSize} height={GripSize} aria-hidden>
        {[
          [18, 18],
          [12, 18],
          [18, 12],
        ].map(([x, y]) => (
          <circle key={`${x}${y}`} cx={x} cy={y} r={1.3} fill="rgba(255,255,255,0.45)" />
        ))}
      </svg>
    </div>
  );
}
