import { memo, useMemo, useRef, useState } from "react";
import { displayMetaOf } from "../../params/DisplayMeta";
import { acceptsValueEntry } from "../../params/ValueDisplay";
import { Colours } from "../theme";
import { ControlColumn } from "./ControlColumn";
import { knobPointerHandlers, useWheelSteps } from "./Gestures";
import { clamp01, quantize, useParamControl, wheelStepOf, type ParamControl } from "./ParamHooks";
import { useUiScale } from "./UiScale";
import { ValueEntry } from "./ValueEntry";

const Sweep = 270;
const StartAngle = 135;

function arcPath(cx: number, cy: number, r: number, from: number, to: number): string {
  const a0 = ((StartAngle + from * Sweep) * Math.PI) / 180;
  const a1 = ((StartAngle + to * Sweep) * Math.PI) / 180;
  const large = Math.abs(to - from) * Sweep > 180 ? 1 : 0;
  const sweep = to > from ? 1 : 0;
  return `M ${cx + r * Math.cos(a0)} ${cy + r * Math.sin(a0)} A ${r} ${r} 0 ${large} ${sweep} ${cx + r * Math.cos(a1)} ${cy + r * Math.sin(a1)}`;
}

// The round knob itself, drawn for a value 0..1.
export const KnobFace = memo(function KnobFace({
  value,
  size,
  bipolar,
  colour = Colours.accent,
  enabled = true,
}: {
  value: number;
  size: number;
  bipolar?: boolean;
  colour?: string;
  enabled?: boolean;
}) {
  const c = size / 2;
  const rArc = c - 2;
  const rBody = c - 6;
  const v = clamp01(value);
  const from = bipolar ? 0.5 : 0;
  const angle = ((StartAngle + v * Sweep) * Math.PI) / 180;
  return (
    <svg width={size} height={size} style={{ display: "block", overflow: "visible" }}>
      <path
        d={arcPath(c, c, rArc, 0, 1)}
        stroke="rgba(255,255,255,0.13)"
        strokeWidth={2.5}
        fill="none"
        strokeLinecap="round"
      />
      {enabled && Math.abs(v - from) > 0.002 && (
        <path
          d={arcPath(c, c, rArc, Math.min(from, v), Math.max(from, v))}
          stroke={colour}
          strokeWidth={2.5}
          fill="none"
          strokeLinecap="round"
        />
      )}
      <circle cx={c} cy={c} r={rBody} fill="url(#odl-knob-body)" stroke="#0d1114" strokeWidth={1} />
      <line
        x1={c + rBody * 0.25 * Math.cos(angle)}
        y1={c + rBody * 0.25 * Math.sin(angle)}
        x2={c + (rBody - 1.5) * Math.cos(angle)}
        y2={c + (rBody - 1.5) * Math.sin(angle)}
        stroke={enabled ? "#f4f6f7" : "rgba(255,255,255,0.4)"}
        strokeWidth={2}
        strokeLinecap="round"
      />
    </svg>
  );
});

// Shared gradients of the knob bodies (one definition for the page).
export function KnobDefs() {
  return (
    <svg width={0} height={0} style={{ position: "absolute" }} aria-hidden>
      <defs>
        <radialGradient id="odl-knob-body" cx="40%" cy="35%" r="75%">
          <stop offset="0%" stopColor="#4a565d" />
          <stop offset="70%" stopColor="#252d32" />
          <stop offset="100%" stopColor="#1a2024" />
        </radialGradient>
      </defs>
    </svg>
  );
}

export interface KnobProps {
  label: string;
  // The control this knob edits (from useParamControl).
  control: ParamControl;
  // The parameter whose help the label opens.
  helpParam?: number;
  size?: 28 | 38 | 40;
  dimmed?: boolean;
  inverted?: boolean;
  readout?: { value: string; unit: string };
  colour?: string;
  testId?: string;
  labelExtra?: React.ReactNode;
  width?: number;
  labelLines?: 1 | 2;
}

export function KnobControl({
  label,
  control,
  helpParam,
  size = 38,
  dimmed,
  inverted,
  readout,
  colour,
  testId,
  labelExtra,
  width,
  labelLines,
}: KnobProps) {
  const ui = useUiScale();
  const px = Math.round(size * ui.px(1, 1.3) * (ui.compact && size > 28 ? 0.8 : 1));
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const enabled = control.meta !== undefined;
  const steps = control.steps;
  const latest = useRef(control);
  latest.current = control;
  const shown = inverted ? 1 - control.value : control.value;
  const bipolar = displayMetaOf(control.idx)?.bipolar;
  const canEnter = acceptsValueEntry(control.idx) && !readout;

  const handlers = useMemo(
    () =>
      knobPointerHandlers({
        value: () => (inverted ? 1 - latest.current.value : latest.current.value),
        begin: () => latest.current.begin(),
        change: (v) => {
          const next = quantize(inverted ? 1 - v : v, latest.current.steps);
          if (next !== latest.current.value) latest.current.set(next);
        },
        end: () => latest.current.end(),
        reset: () => latest.current.set(latest.current.defaultValue),
        doubleClick: () => {
          if (canEnter) setEntryAnchor(bodyRef.current);
        },
      }),
    [inverted, canEnter],
  );
  useWheelSteps(bodyRef, (notches, fine) => {
    const c = latest.current;
    if (!c.meta) return;
    const step = wheelStepOf(c.idx, c.meta, fine) * (inverted ? -notches : notches);
    const next = quantize(c.value + step, steps);
    if (next !== c.value) c.set(next);
  });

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
      width={width ?? Math.max(px + 8, ui.px(40, 50))}
    >
      <div
        ref={bodyRef}
        data-param={control.idx}
        role="slider"
        aria-label={label.replace("\n", " ")}
        aria-valuemin={0}
        aria-valuemax={1}
        aria-valuenow={control.value}
        style={{ cursor: "ns-resize", touchAction: "none" }}
        {...handlers}
      >
        <KnobFace value={shown} size={px} bipolar={bipolar} colour={colour} enabled={enabled} />
      </div>
      {entryAnchor && (
        <ValueEntry anchor={entryAnchor} control={control} inverted={inverted} onClose={() => setEntryAnchor(null)} />
      )}
    </ControlColumn>
  );
}

// A knob for one parameter of the panel's slot.
export function Knob(props: Omit<KnobProps, "control"> & { param: number; global?: boolean }) {
  const control = useParamControl(props.param, { global: props.global, inverted: props.inverted });
  return <KnobControl {...props} control={control} />;
}
