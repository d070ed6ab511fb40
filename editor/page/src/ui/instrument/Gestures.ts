import { useEffect, useRef, type RefObject } from "react";

export const DragRangePx = 200;
export const DeadZonePx = 3;
export const FineFactor = 0.2;
export const DoubleClickMs = 350;
export const DoubleClickPx = 6;

const isFine = (e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }) => e.ctrlKey || e.metaKey || e.shiftKey;
const isResetClick = (e: { ctrlKey: boolean; metaKey: boolean }) => e.ctrlKey || e.metaKey;

export interface KnobDragHandlers {
  value(): number;
  begin(): void;
  change(value: number): void;
  end(): void;
  reset(): void;
  doubleClick(): void;
}

// A knob's pointer: begin on down; vertical drag after a 3 px dead zone,
// 200 px for the whole range (x 0.2 with Ctrl, Cmd or Shift); end on up or
// cancel. A click without movement with Ctrl or Cmd resets (after the
// click's own end); two clicks within 350 ms and 6 px open the value entry.
export function knobPointerHandlers(h: KnobDragHandlers) {
  let drag: { id: number; x: number; y: number; start: number; moved: boolean } | null = null;
  let lastClick: { t: number; x: number; y: number } | null = null;
  return {
    onPointerDown(e: React.PointerEvent<Element>) {
      if (e.button !== 0 || drag) return;
      e.preventDefault();
      (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
      const v = h.value();
      drag = { id: e.pointerId, x: e.clientX, y: e.clientY, start: v, moved: false };
      h.begin();
    },
    onPointerMove(e: React.PointerEvent<Element>) {
      if (!drag || drag.id !== e.pointerId) return;
      if (!drag.moved && Math.abs(e.clientY - drag.y) < DeadZonePx && Math.abs(e.clientX - drag.x) < DeadZonePx) return;
      drag.moved = true;
      const dy = e.clientY - drag.y;
      const next = Math.min(1, Math.max(0, drag.start - (dy / DragRangePx) * (isFine(e) ? FineFactor : 1)));
      h.change(next);
    },
    onPointerUp(e: React.PointerEvent<Element>) {
      if (!drag || drag.id !== e.pointerId) return;
      const d = drag;
      drag = null;
      h.end();
      if (d.moved) {
        lastClick = null;
        return;
      }
      if (isResetClick(e)) {
        lastClick = null;
        h.reset();
        return;
      }
      const now = performance.now();
      if (
        lastClick &&
        now - lastClick.t <= DoubleClickMs &&
        Math.hypot(e.clientX - lastClick.x, e.clientY - lastClick.y) <= DoubleClickPx
      ) {
        lastClick = null;
        h.doubleClick();
        return;
      }
      lastClick = { t: now, x: e.clientX, y: e.clientY };
    },
    onPointerCancel(e: React.PointerEvent<Element>) {
      if (!drag || drag.id !== e.pointerId) return;
      drag = null;
      h.end();
    },
  };
}

// A wheel listener that may prevent the page from scrolling (React's own
// wheel handlers are passive). Wheel up gives +1.
export function useWheelSteps(
  ref: RefObject<HTMLElement | SVGElement | null>,
  onStep: (direction: 1 | -1, fine: boolean) => void,
) {
  const handler = useRef(onStep);
  handler.current = onStep;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const listener = (e: Event) => {
      const w = e as WheelEvent;
      if (w.deltaY === 0) return;
      w.preventDefault();
      handler.current(w.deltaY < 0 ? 1 : -1, w.ctrlKey || w.metaKey || w.shiftKey);
    };
    el.addEventListener("wheel", listener, { passive: false });
    return () => el.removeEventListener("wheel", listener);
  }, [ref]);
}
