import { useRef, type ReactNode } from "react";
import { displayMetaOf } from "../../params/DisplayMeta";
import { enumIndex } from "../../params/ValueDisplay";
import { Colours } from "../theme";
import { ControlColumn } from "./ControlColumn";
import { DeadZonePx, useWheelSteps } from "./Gestures";
import { useParamControl, type ParamControl } from "./ParamHooks";
import { useUiScale } from "./UiScale";

export interface OptionGroupProps {
  label: string;
  control: ParamControl;
  helpParam?: number;
  // The values in the order of the buttons (default 0..n-1).
  order?: readonly number[];
  // What each button shows, by value (default the enumeration's labels).
  renderOption?: (value: number, label: string) => ReactNode;
  dimmed?: boolean;
  testId?: string;
  width?: number;
}

// A vertical group of buttons with a lamp each, one per value: a click on
// another value sends begin, set, end; each wheel notch moves by one (down =
// next, up to the ends) with begin, set, end; Ctrl or Cmd click resets to the
// default with begin, set, end.
export function OptionGroupControl({
  label,
  control,
  helpParam,
  order,
  renderOption,
  dimmed,
  testId,
  width,
}: OptionGroupProps) {
  const ui = useUiScale();
  const labels = displayMetaOf(control.idx)?.enumLabels ?? [];
  const n = labels.length;
  const values = order ?? labels.map((_, k) => k);
  const current = enumIndex(control.value, n);
  const enabled = control.meta !== undefined && n > 1;
  const latest = useRef(control);
  latest.current = control;
  const groupRef = useRef<HTMLDivElement | null>(null);
  const down = useRef<{ x: number; y: number } | null>(null);
  const rowH = ui.compact ? ui.px(9.5, 12) : ui.px(13.5, 17);
  const font = ui.compact ? ui.px(7.5, 9) : ui.px(8, 10);

  const choose = (value: number) => {
    const c = latest.current;
    if (value === enumIndex(c.value, n)) return;
    c.commit(value / (n - 1));
  };
  useWheelSteps(groupRef, (notches) => {
    if (!enabled) return;
    const pos = values.indexOf(enumIndex(latest.current.value, n));
    const next = Math.min(values.length - 1, Math.max(0, pos - notches));
    if (next === pos) return;
    choose(values[next]);
  });

  return (
    <ControlColumn
      label={label}
      helpParam={helpParam ?? control.upperIdx}
      learnParam={control.idx}
      dimmed={dimmed}
      disabled={!enabled}
      testId={testId}
      width={width}
    >
      <div
        ref={groupRef}
        role="radiogroup"
        aria-label={label.replace("\n", " ")}
        data-param={control.idx}
        style={{ display: "flex", flexDirection: "column", gap: ui.compact ? 1 : ui.px(1.5, 2.5) }}
      >
        {values.map((value) => {
          const selected = enabled && value === current;
          return (
            <div
              key={value}
              role="radio"
              aria-checked={selected}
              data-option={labels[value]}
              onPointerDown={(e) => (down.current = { x: e.clientX, y: e.clientY })}
              onClick={(e) => {
                const d = down.current;
                const still = d !== null && Math.hypot(e.clientX - d.x, e.clientY - d.y) < DeadZonePx;
                if ((e.ctrlKey || e.metaKey) && still) {
                  const c = latest.current;
                  const def = Math.round((c.meta?.default ?? 0) - (c.meta?.min ?? 0));
                  c.commit(Math.min(n - 1, Math.max(0, def)) / (n - 1));
                  return;
                }
                choose(value);
              }}
              style={{
                display: "flex",
                alignItems: "center",
                gap: ui.px(3, 4),
                height: rowH,
                padding: `0 ${ui.px(3, 5)}px 0 ${ui.px(2, 3)}px`,
                borderRadius: 3,
                cursor: "pointer",
                background: selected ? "rgba(64,196,255,0.14)" : "rgba(255,255,255,0.04)",
                border: `1px solid ${selected ? "rgba(64,196,255,0.55)" : "rgba(255,255,255,0.08)"}`,
                boxSizing: "border-box",
              }}
            >
              <span
                style={{
                  width: ui.px(5, 6),
                  height: ui.px(5, 6),
                  borderRadius: "50%",
                  flex: "0 0 auto",
                  background: selected ? "#ff5a3c" : "#3a2522",
                  boxShadow: selected ? "0 0 5px rgba(255,90,60,0.9)" : "none",
                }}
              />
              <span
                data-fit=""
                style={{
                  fontSize: font,
                  lineHeight: 1.2,
                  color: selected ? Colours.text : Colours.textDim,
                  whiteSpace: "nowrap",
                  overflow: "hidden",
                  display: "flex",
                  alignItems: "center",
                }}
              >
                {renderOption ? renderOption(value, labels[value]) : labels[value]}
              </span>
            </div>
          );
        })}
      </div>
    </ControlColumn>
  );
}

export function OptionGroup(props: Omit<OptionGroupProps, "control"> & { param: number; global?: boolean }) {
  const control = useParamControl(props.param, { global: props.global });
  return <OptionGroupControl {...props} control={control} />;
}
