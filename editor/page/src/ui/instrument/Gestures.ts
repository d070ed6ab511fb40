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

// What a wheel event says about its vertical turn.
export interface WheelTurn {
  deltaY: number;
  deltaMode: number; // 0 pixels, 1 lines, 2 pages
  wheelDeltaY?: number; // 120 a notch, up positive (WebKit's count)
}

// A notch of the wheel is 100 pixels or one line (or one page) of deltaY.
// Devices that divide a notch (touchpads, high-resolution wheels) send parts
// of one, which add up here; a turn the other way drops a part notch.
export const NotchPx = 100;
// WebKit (the page's host on Linux) counts the notches itself: 120 to a
// notch in wheelDeltaY, whatever it turns them into in pixels (40 to 44).
export const WebKitNotch = 120;

// Whole notches a turn completes, up positive.
export function createWheelNotches(webKitHost: boolean) {
  let part = 0;
  return (turn: WheelTurn): number => {
    const notches =
      webKitHost && turn.wheelDeltaY
        ? turn.wheelDeltaY / WebKitNotch
        : -turn.deltaY / (turn.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? NotchPx : 1);
    if (!Number.isFinite(notches) || notches === 0) return 0;
    if (Math.sign(part) === -Math.sign(notches)) part = 0;
    part += notches;
    // Parts that add up to a whole notch may miss it by a rounding error.
    const whole = Math.trunc(part + Math.sign(part) * 1e-9);
    if (whole === 0) return 0; // never -0
    part -= whole;
    return whole;
  };
}

// The page's host is a WebKit web view (the editor helper on Linux, the
// standalone program).
const inWebKitHost = () =>
  typeof window !== "undefined" &&
  typeof (window as { webkit?: { messageHandlers?: { callback?: unknown } } }).webkit?.messageHandlers?.callback ===
    "object";

// A wheel listener that may prevent the page from scrolling (React's own
// wheel handlers are passive). `onStep` gets the whole notches of each turn
// (up positive), however the device divides them.
export function useWheelSteps(
  ref: RefObject<HTMLElement | SVGElement | null>,
  onStep: (notches: number, fine: boolean) => void,
) {
  const handler = useRef(onStep);
  handler.current = onStep;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const notchesOf = createWheelNotches(inWebKitHost());
    const listener = (e: Event) => {
      const w = e as WheelEvent;
      if (w.deltaY === 0) return;
      w.preventDefault();
      const notches = notchesOf(w);
      if (notches !== 0) handler.current(notches, w.ctrlKey || w.metaKey || w.shiftKey);
    };
    el.addEventListener("wheel", listener, { passive: false });
    return () => el.removeEventListener("wheel", listener);
  }, [ref]);
}
