import { useEffect, useRef, useState } from "react";
import type { ShortMidi } from "../../host/ShortMidi";
import { usePage, useSelected } from "../PageContext";
import { Colours } from "../theme";
import { useWheelSteps } from "./Gestures";
import { clamp01 } from "./ParamHooks";
import { useUiScale } from "./UiScale";

export const WheelTravelPx = 75;
export const WheelHoldMs = 250;
export const BendReturnMs = 140;

// A performance wheel (bend, modulation, volume): drag or turn it to send
// its MIDI message; it shows the plug-in's echo of the controller, or the
// value being played while the page moves it.
export function PerformanceWheel({
  label,
  ctrlTag,
  defaultValue,
  steps,
  toMidi,
  springBack = false,
}: {
  label: string;
  ctrlTag: number;
  defaultValue: number;
  steps: [coarse: number, fine: number];
  toMidi(v: number): ShortMidi;
  springBack?: boolean;
}) {
  const ui = useUiScale();
  const { bridge, meterStore } = usePage();
  const echo = useSelected(meterStore, (s) => s.levels[ctrlTag]);
  const [local, setLocal] = useState<number | null>(null);
  const shown = local ?? echo ?? defaultValue;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const drag = useRef<{ id: number; y: number; start: number } | null>(null);
  const holdTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const animation = useRef(0);
  const box = useRef<HTMLDivElement | null>(null);

  const send = (v: number) => {
    const [status, d1, d2] = toMidi(v);
    bridge.sendMidi(status, d1, d2);
  };
  const stopAnimation = () => {
    if (animation.current) cancelAnimationFrame(animation.current);
    animation.current = 0;
  };
  useEffect(() => () => stopAnimation(), []);

  const springToCentre = () => {
    const from = shownRef.current;
    const t0 = performance.now();
    const step = () => {
      const t = Math.min(1, (performance.now() - t0) / BendReturnMs);
      const eased = 1 - Math.pow(1 - t, 3);
      const v = from + (defaultValue - from) * eased;
      setLocal(v);
      send(v);
      if (t < 1) animation.current = requestAnimationFrame(step);
      else {
        animation.current = 0;
        setLocal(null);
      }
    };
    animation.current = requestAnimationFrame(step);
  };

  useWheelSteps(box, (notches, fine) => {
    stopAnimation();
    const v = clamp01(shownRef.current + notches * (fine ? steps[1] : steps[0]));
    setLocal(v);
    send(v);
    if (holdTimer.current) clearTimeout(holdTimer.current);
    holdTimer.current = setTimeout(() => setLocal(null), WheelHoldMs);
  });

  const w = ui.px(18, 24);
  const h = ui.compact ? ui.px(52, 66) : ui.px(66, 86);
  const ridges = 9;
  const offset = (shown * 40) % (h / ridges);
  return (
    <div
      data-control={label}
      style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: ui.px(3, 5), width: ui.px(34, 44) }}
    >
      <span data-fit="" style={{ fontSize: ui.px(8.5, 10.5), letterSpacing: "0.1em", color: Colours.text }}>
        {label}
      </span>
      <div
        ref={box}
        role="slider"
        aria-label={label}
        aria-valuemin={0}
        aria-valuemax={1}
        aria-valuenow={shown}
        data-wheel={label}
        style={{
          position: "relative",
          width: w,
          height: h,
          borderRadius: 5,
          overflow: "hidden",
          cursor: "ns-resize",
          touchAction: "none",
          background: "linear-gradient(90deg, #0e1214, #2b3439 45%, #39444a 55%, #0e1214)",
          boxShadow: "inset 0 0 0 1px rgba(0,0,0,0.6), 0 0 0 2px #12171a",
        }}
        onPointerDown={(e) => {
          if (e.button !== 0 || drag.current) return;
          e.preventDefault();
          stopAnimation();
          e.currentTarget.setPointerCapture(e.pointerId);
          drag.current = { id: e.pointerId, y: e.clientY, start: shownRef.current };
          setLocal(shownRef.current);
        }}
        onPointerMove={(e) => {
          const d = drag.current;
          if (!d || d.id !== e.pointerId) return;
          const v = clamp01(d.start - (e.clientY - d.y) / WheelTravelPx);
          if (v === shownRef.current) return;
          setLocal(v);
          send(v);
        }}
        onPointerUp={(e) => {
          const d = drag.current;
          if (!d || d.id !== e.pointerId) return;
          drag.current = null;
          if (springBack) springToCentre();
          else setLocal(null);
        }}
        onPointerCancel={() => {
          drag.current = null;
          if (springBack) springToCentre();
          else setLocal(null);
        }}
      >
        {Array.from({ length: ridges + 1 }, (_, k) => (
          <div
            key={k}
            style={{
              position: "absolute",
              left: 2,
              right: 2,
              top: k * (h / ridges) - offset,
              height: 1,
              background: "rgba(0,0,0,0.55)",
            }}
          />
        ))}
        <div
          style={{
            position: "absolute",
            left: 1,
            right: 1,
            top: (1 - shown) * (h - 4),
            height: 4,
            borderRadius: 1,
            background: Colours.accent,
            boxShadow: "0 0 4px rgba(64,196,255,0.8)",
          }}
        />
      </div>
    </div>
  );
}
