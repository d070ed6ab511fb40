import { useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { commit, slotParam } from "../../effects/EffectChain";
import {
  effectNormalized,
  effectPlainValue,
  effectReadout,
  optionIndex,
  optionValue,
} from "../../effects/EffectKnobMapping";
import type { EffectKnob as Knob } from "../../effects/EffectTypes";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { HelpLabel } from "../instrument/HelpLabel";
import { knobPointerHandlers, useWheelSteps } from "../instrument/Gestures";
import { KnobFace } from "../instrument/Knob";
import { clamp01 } from "../instrument/ParamHooks";
import { useUiScale } from "../instrument/UiScale";
import { useLearnTarget } from "../LearnTarget";

const WheelStep = 0.02;
const WheelFineStep = 0.004;

// The value entry's text as a plain value: a number, "k" or "K" for thousands.
export function parseEntry(text: string): number | null {
  const m = /^\s*([-+]?(?:\d+\.?\d*|\.\d+))\s*([kK]?)\s*$/.exec(text);
  if (!m) return null;
  const x = Number(m[1]) * (m[2] ? 1000 : 1);
  return Number.isFinite(x) ? x : null;
}

const rangeText = (x: number) => (Number.isInteger(x) ? String(x) : String(Math.round(x * 100) / 100));

// The placeholder of a knob's value entry: its unit, else its range.
export const entryPlaceholder = (knob: Knob) =>
  knob.unit ? knob.unit : `${rangeText(knob.min ?? 0)}-${rangeText(knob.max ?? 1)}`;

function ValueField({ anchor, knob, idx, onClose }: { anchor: HTMLElement; knob: Knob; idx: number; onClose(): void }) {
  const { paramStore } = usePage();
  const value = paramStore.getState().values[idx] ?? 0;
  const [text, setText] = useState(effectPlainValue(knob, value).toFixed(knob.precision ?? 2));
  const box = anchor.getBoundingClientRect();
  const width = 64;
  const left = Math.max(4, Math.min(window.innerWidth - width - 4, box.left + box.width / 2 - width / 2));
  const top = Math.max(4, Math.min(window.innerHeight - 24, box.top + box.height / 2 - 10));
  const accept = () => {
    const x = parseEntry(text);
    if (x !== null) commit(paramStore, idx, effectNormalized(knob, x));
    onClose();
  };
  return createPortal(
    <input
      data-testid="effect-value-entry"
      autoFocus
      value={text}
      placeholder={entryPlaceholder(knob)}
      onChange={(e) => setText(e.target.value)}
      onFocus={(e) => e.target.select()}
      onBlur={onClose}
      onKeyDown={(e) => {
        if (e.key === "Enter") accept();
        if (e.key === "Escape") onClose();
      }}
      style={{
        position: "fixed",
        left,
        top,
        width,
        height: 20,
        zIndex: 1500,
        boxSizing: "border-box",
        font: `11px ${ReadoutFont}`,
        textAlign: "center",
        color: Colours.readout,
        background: Colours.inset,
        border: `1px solid ${Colours.accent}`,
        borderRadius: 3,
        outline: "none",
      }}
    />,
    document.body,
  );
}

// One knob of an effect's panel, editing P(paramOffset) of slot n.
export function EffectKnob({
  slot,
  knob,
  labelLines,
  maxWidth,
}: {
  slot: number;
  knob: Knob;
  labelLines: 1 | 2;
  // The share of the panel's width this knob may take.
  maxWidth: number;
}) {
  // On one line "Pre-\nDelay" reads "Pre-Delay" and "Low\nGain" "Low Gain".
  const label = labelLines === 1 ? knob.label.replace(/-\n/g, "-").replace(/\n/g, " ") : knob.label;
  const ui = useUiScale();
  const { paramStore } = usePage();
  const idx = slotParam(slot, knob.paramOffset);
  const value = useSelected(paramStore, (s) => s.values[idx] ?? 0);
  // The knob is the MIDI learn target of its parameter ("effect:slotN:pK").
  const learnRef = useLearnTarget(idx);
  const [entryAnchor, setEntryAnchor] = useState<HTMLElement | null>(null);
  const bodyRef = useRef<HTMLDivElement | null>(null);
  const latest = useRef({ value, knob, idx });
  latest.current = { value, knob, idx };
  const options = knob.enumOptions;
  const snap = (v: number) => (options ? optionValue(knob, optionIndex(knob, v)) : clamp01(v));
  const size = Math.round(ui.compact ? ui.px(26, 30) : ui.px(30, 36));

  const handlers = useMemo(() => {
    const store = () => paramStore.getState();
    return knobPointerHandlers({
      value: () => latest.current.value,
      begin: () => store().beginGesture(latest.current.idx),
      change: (v) => {
        const next = snap(v);
        if (next !== latest.current.value) store().setFromUI(latest.current.idx, next);
      },
      end: () => store().endGesture(latest.current.idx),
      reset: () => {
        const d = latest.current.knob.defaultValue;
        if (d !== undefined) store().setFromUI(latest.current.idx, d);
      },
      doubleClick: () => {
        if (!latest.current.knob.enumOptions) setEntryAnchor(bodyRef.current);
      },
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [paramStore]);
  useWheelSteps(bodyRef, (notches, fine) => {
    const { value: v, idx: i } = latest.current;
    const step = options ? 1 / Math.max(1, options.length - 1) : fine ? WheelFineStep : WheelStep;
    const next = snap(v + notches * step);
    if (next !== v) paramStore.getState().setFromUI(i, next);
  });

  const readout = effectReadout(knob, value);
  const baseFont = ui.compact ? ui.px(7.5, 9.5) : ui.px(8.5, 10.5);
  // Wide enough for the label and the longest readout the knob can show; in
  // a narrow panel the texts shrink to the knob's share.
  const longestLabel = Math.max(...label.split("\n").map((line) => line.length));
  const longestReadout = Math.max(
    ...(options ?? [0, 0.5, 1].map((v) => effectReadout(knob, v))).map((text) => text.length),
  );
  const labelPx = (font: number) => longestLabel * font * 0.62 + 6;
  const readoutPx = (font: number) => longestReadout * font * 0.62 + 4;
  const ideal = Math.ceil(Math.max(size + 14, ui.px(44, 52), labelPx(baseFont), readoutPx(baseFont)));
  const width = Math.max(size + 8, Math.min(maxWidth, ideal));
  const labelFont = Math.min(baseFont, (width - 6) / (longestLabel * 0.62));
  const readoutFont = Math.min(baseFont, (width - 4) / (longestReadout * 0.62));
  return (
    <div
      ref={learnRef}
      data-control={`fx-${knob.paramOffset}`}
      style={{
        width,
        flex: "0 0 auto",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: ui.px(2, 3),
      }}
    >
      <div
        style={{
          height: baseFont * (labelLines === 1 ? 1.25 : 2.45),
          display: "flex",
          alignItems: "flex-end",
          justifyContent: "center",
          maxWidth: "100%",
          overflow: "hidden",
        }}
      >
        <HelpLabel
          helpKey={knob.hintKey}
          style={{
            fontSize: labelFont,
            lineHeight: 1.2,
            letterSpacing: "0.04em",
            whiteSpace: "pre",
            textAlign: "center",
            color: Colours.text,
            display: "block",
            overflow: "hidden",
          }}
        >
          {label}
        </HelpLabel>
      </div>
      <div
        ref={bodyRef}
        data-param={idx}
        role="slider"
        aria-label={knob.label.replace("\n", " ")}
        aria-valuemin={0}
        aria-valuemax={1}
        aria-valuenow={value}
        style={{ cursor: "ns-resize", touchAction: "none" }}
        {...handlers}
      >
        <KnobFace
          value={value}
          size={size}
          bipolar={knob.bipolarCenter !== undefined}
          colour={options ? "#f2c879" : Colours.accent}
        />
      </div>
      <div
        data-readout=""
        data-fit=""
        onClick={options ? undefined : (e) => setEntryAnchor(e.currentTarget)}
        style={{
          fontFamily: ReadoutFont,
          fontSize: readoutFont,
          lineHeight: `${Math.ceil(baseFont * 1.3)}px`,
          color: Colours.readout,
          whiteSpace: "nowrap",
          overflow: "hidden",
          maxWidth: "100%",
          cursor: options ? "default" : "text",
        }}
      >
        {readout}
      </div>
      {entryAnchor && <ValueField anchor={entryAnchor} knob={knob} idx={idx} onClose={() => setEntryAnchor(null)} />}
    </div>
  );
}
