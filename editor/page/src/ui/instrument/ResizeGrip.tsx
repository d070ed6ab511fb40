import { useRef, type PointerEvent } from "react";
import { GripDrag } from "../../instrument/GripDrag";
import { usePage, useSelected } from "../PageContext";
import { useText } from "./Lang";

export const GripSize = 24;

const animationFrames = {
  request: (run: () => void) => requestAnimationFrame(run),
  cancel: (handle: number) => cancelAnimationFrame(handle),
};

// The window's resize grip at the bottom-right corner: the new size goes to
// the plug-in at most once per animation frame, and once more on release
// when it changed since the last frame.
export function ResizeGrip() {
  const { bridge, editorStore } = usePage();
  const t = useText();
  const expanded = useSelected(editorStore, (s) => s.expandedTones);
  const drag = useRef<{ id: number; grip: GripDrag } | null>(null);
  const finish = (e: PointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    d.grip.end();
    drag.current = null;
    if (e.currentTarget.hasPointerCapture?.(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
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
        drag.current = {
          id: e.pointerId,
          grip: new GripDrag(
            [e.screenX, e.screenY],
            [window.innerWidth, window.innerHeight],
            (w, h) => bridge.requestEditorResize(w, h),
            animationFrames,
          ),
        };
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d || d.id !== e.pointerId) return;
        d.grip.move([e.screenX, e.screenY], expanded);
      }}
      onPointerUp={finish}
      onPointerCancel={finish}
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
