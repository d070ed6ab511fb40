import { memo, useEffect, useRef, useState } from "react";
import { displayMetaOf } from "../../params/DisplayMeta";
import { acceptsValueEntry } from "../../params/ValueDisplay";
import { Colours, ReadoutFont } from "../theme";
import { ControlColumn } from "./ControlColumn";
import { DeadZonePx, DoubleClickMs, DoubleClickPx, useWheelSteps } from "./Gestures";
import { clamp01, quantize, useParamControl, wheelStepOf, type ParamControl } from "./ParamHooks";
import { useUiScale } from "./UiScale";
import { ValueEntry } from "./ValueEntry";

export type ScaleSide = "left" | "right" | "both" | "none";

const Ticks = Array.from({ length: 11 }, (_, k) => k / 10);

const Scale = memo(function Scale({ side, font, inset }: { side: "left" | "right"; font: number; inset: number }) {
  // Percent positions, so that the scale never holds the slider's height.
  const at = (t: number, shift = 0) => `calc(${inset}px + ${(1 - t) * 100}% - ${(1 - t) * 2 * inset}px - ${shift}px)`;
  return (
    <div style={{ position: "relative", width: 7 + font, alignSelf: "stretch", flex: "0 0 auto" }} aria-hidden>
      {Ticks.map((t) => {
        const major = t === 0 || t === 0.5 || t === 1;
        return (
          <div key={t}>
            <div
              style={{
                position: "absolute",
                top: at(t, 0.5),
                [side === "left" ? "right" : "left"]: 0,
                width: major ? 5 : 3,
                height: 1,
                background: major ? "rgba(255,255,255,0.55)" : "rgba(255,255,255,0.28)",
              }}
            />
            {major && (
              <div
                style={{
                  position: "absolute",
                  top: at(t, font * 0.6),
                  [side === "left" ? "right" : "left"]: 6,
                  fontFamily: ReadoutFont,
                  fontSize: font * 0.78,
                  lineHeight: `${font * 1.2}px`,
                  color: "rgba(255,255,255,0.45)",
                }}
              >
                {t === 1 ? "10" : t === 0.5 ? "5" : "0"}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
});

// A slider's own scale marks (label, place from the top 0..1).
export type SliderMarks = { label: string; at: number }[];

const Marks = memo(function Marks({ marks, font, inset }: { marks: SliderMarks; font: number; inset: number }) {
  const at = (t: number, shift = 0) => `calc(${inset}px + ${t * 100}% - ${t * 2 * inset}px - ${shift}px)`;
  return (
    <div style={{ position: "relative", width: 8 + font * 1.8, alignSelf: "stretch", flex: "0 0 auto" }} aria-hidden>
      {marks.map((m) => (
        <div key={m.label}>
          <div
            style={{
              position: "absolute",
              top: at(m.at, 0.5),
              right: 0,
              width: 5,
              height: 1,
              background: "rgba(255,255,255,0.6)",
            }}
          />
          <div
            style={{
              position: "absolute",
              top: at(m.at, font * 0.6),
              right: 7,
              fontFamily: ReadoutFont,
              fontSize: font * 0.85,
              lineHeight: `${font * 1.2}px`,
              color: "rgba(255,255,255,0.6)",
            }}
          >
            {m.label}
          </div>
        </div>
      ))}
    </div>
  );
});

export interface SliderProps {
  label: string;
  control: ParamControl;
  helpParam?: number;
  scale?: ScaleSide;
  dimmed?: boolean;
  readout?: { value: string; unit: string };
  colour?: string;
  testId?: string;
  labelExtra?: React.ReactNode;
  marks?: SliderMarks;
  columnWidth?: number;
  labelLines?: 1 | 2;
}

// A vertical fader over 0..1 (step 0.001, or one step per value of an
// enumeration): the first change begins the gesture, every change sends the
// value, the release sends it again and ends the gesture.
export function SliderControl({
  label,
  control,
  helpParam,
  scale = "none",
  dimmed,
  readout,
  colour,
  testId,
  labelExtra,
  marks,
  columnWidth,
  labelLines,
}: SliderProps) {
  const ui = useUiScale();
  const trackRef = useRef<HTMLDivElement | null>(null);
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const [height, setHeight] = useState(0);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const latest = useRef(control);
  latest.current = control;
  const drag = useRef<{ id: number; y: number; offset: number; moved: boolean; begun: boolean; reset: boolean } | null>(
    null,
  );
  const lastClick = useRef<{ t: number; x: number; y: number } | null>(null);
  const enabled = control.meta !== undefined;
  const width = ui.px(15, 21);
  const capH = ui.px(9, 12);
  const font = ui.px(7, 9);
  const bipolar = displayMetaOf(control.idx)?.bipolar;
  const canEnter = acceptsValueEntry(control.idx) && !readout;
  const v = clamp01(control.value);

  useEffect(() => {
    const el = trackRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setHeight(el.clientHeight));
    ro.observe(el);
    setHeight(el.clientHeight);
    return () => ro.disconnect();
  }, []);
  const valueAt = (clientY: number, offset: number) => {
    const r = trackRef.current!.getBoundingClientRect();
    const usable = Math.max(1, r.height - capH);
    return quantize(1 - (clientY - offset - r.top - capH / 2) / usable, latest.current.steps);
  };
  const apply = (next: number) => {
    const d = drag.current!;
    if (!d.begun) {
      d.begun = true;
      latest.current.begin();
    }
    if (next !== latest.current.value) latest.current.set(next);
  };
  useWheelSteps(bodyRef, (notches, fine) => {
    const c = latest.current;
    if (!c.meta) return;
    const next = quantize(c.value + notches * wheelStepOf(c.idx, c.meta, fine), c.steps);
    if (next !== c.value) c.set(next);
  });

  const usable = Math.max(1, height - capH);
  const capTop = (1 - v) * usable;
  const fillFrom = bipolar ? 0.5 : 0;
  const fillTop = (1 - Math.max(v, fillFrom)) * usable + capH / 2;
  const fillBottom = (1 - Math.min(v, fillFrom)) * usable + capH / 2;
  const tint = colour ?? Colours.accent;

  return (
    <ControlColumn
      label={label}
      helpParam={helpParam ?? control.upperIdx}
      learnParam={control.idx}
      readout={enabled ? (readout ?? control.readout) : null}
      onReadoutClick={canEnter && enabled ? (el) => setEntryAnchor(el) : undefined}
      dimmed={dimmed}
      disabled={!enabled}
      testId={testId}
      labelExtra={labelExtra}
      labelLines={labelLines}
      width={columnWidth}
      minWidth={ui.px(26, 34)}
    >
      <div
        ref={bodyRef}
        style={{
          display: "flex",
          height: "100%",
          minHeight: ui.compact ? ui.px(36, 52) : ui.px(44, 60),
          alignItems: "stretch",
        }}
      >
        {marks && <Marks marks={marks} font={font} inset={capH / 2} />}
        {!marks && (scale === "left" || scale === "both") && <Scale side="left" font={font} inset={capH / 2} />}
        <div
          ref={trackRef}
          data-param={control.idx}
          role="slider"
          aria-label={label.replace("\n", " ")}
          aria-orientation="vertical"
          aria-valuemin={0}
          aria-valuemax={1}
          aria-valuenow={control.value}
          style={{ position: "relative", width, cursor: "ns-resize", touchAction: "none" }}
          onPointerDown={(e) => {
            if (e.button !== 0 || drag.current || !enabled) return;
            e.preventDefault();
            e.currentTarget.setPointerCapture(e.pointerId);
            const r = trackRef.current!.getBoundingClientRect();
            const capCentre = r.top + capH / 2 + (1 - clamp01(latest.current.value)) * Math.max(1, r.height - capH);
            const onCap = Math.abs(e.clientY - capCentre) <= capH;
            const reset = e.ctrlKey || e.metaKey;
            drag.current = {
              id: e.pointerId,
              y: e.clientY,
              offset: onCap ? e.clientY - capCentre : 0,
              moved: false,
              begun: false,
              reset,
            };
            if (!onCap && !reset) apply(valueAt(e.clientY, 0));
          }}
          onPointerMove={(e) => {
            const d = drag.current;
            if (!d || d.id !== e.pointerId) return;
            if (!d.moved && Math.abs(e.clientY - d.y) < DeadZonePx) return;
            d.moved = true;
            apply(valueAt(e.clientY, d.offset));
          }}
          onPointerUp={(e) => {
            const d = drag.current;
            if (!d || d.id !== e.pointerId) return;
            drag.current = null;
            if (d.begun) {
              latest.current.set(latest.current.value);
              latest.current.end();
            }
            if (d.moved) return;
            if (d.reset) {
              latest.current.set(latest.current.defaultValue);
              return;
            }
            const now = performance.now();
            const last = lastClick.current;
            if (
              last &&
              now - last.t <= DoubleClickMs &&
              Math.hypot(e.clientX - last.x, e.clientY - last.y) <= DoubleClickPx
            ) {
              lastClick.current = null;
              if (canEnter) setEntryAnchor(e.currentTarget);
              return;
            }
            lastClick.current = { t: now, x: e.clientX, y: e.clientY };
          }}
          onPointerCancel={(e) => {
            const d = drag.current;
            if (!d || d.id !== e.pointerId) return;
            drag.current = null;
            if (d.begun) latest.current.end();
          }}
        >
          <div
            style={{
              position: "absolute",
              left: width / 2 - 2,
              top: capH / 2,
              bottom: capH / 2,
              width: 4,
              borderRadius: 2,
              background: "#111619",
              boxShadow: "inset 0 0 0 1px rgba(255,255,255,0.06)",
            }}
          />
          {enabled && height > 0 && (
            <div
              style={{
                position: "absolute",
                left: width / 2 - 2,
                top: fillTop,
                height: Math.max(0, fillBottom - fillTop),
                width: 4,
                borderRadius: 2,
                background: tint,
                opacity: 0.85,
              }}
            />
          )}
          {height > 0 && (
            <div
              style={{
                position: "absolute",
                left: 0,
                top: capTop,
                width,
                height: capH,
                borderRadius: 2,
                background: "linear-gradient(#e9edef, #9aa4aa)",
                boxShadow: "0 1px 3px rgba(0,0,0,0.6)",
              }}
            >
              <div
                style={{
                  position: "absolute",
                  left: 2,
                  right: 2,
                  top: capH / 2 - 0.5,
                  height: 1,
                  background: "#2a3338",
                }}
              />
            </div>
          )}
        </div>
        {(scale === "right" || scale === "both") && <Scale side="right" font={font} inset={capH / 2} />}
      </div>
      {entryAnchor && <ValueEntry anchor={entryAnchor} control={control} onClose={() => setEntryAnchor(null)} />}
    </ControlColumn>
  );
}

export function Slider(props: Omit<SliderProps, "control"> & { param: number; global?: boolean }) {
  const control = useParamControl(props.param, { global: props.global });
  return <SliderControl {...props} control={control} />;
}
