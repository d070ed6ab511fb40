import { CtrlTag } from "../../host/MsgTag";
import { SyncDivisions, syncDivisionHz, syncDivisionIndex } from "../../params/DisplayMeta";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { useLearnTarget } from "../LearnTarget";
import { KnobControl } from "./Knob";
import { useParamControl, type ParamControl } from "./ParamHooks";
import { SliderControl } from "./Slider";
import { useUiScale } from "./UiScale";

// A "SYNC" switch over a rate: while on, the control edits the tempo
// division and shows its name and its rate in Hz at the host tempo.
export function RateControl({
  label,
  rateParam,
  syncOnParam,
  syncDivParam,
  kind,
  dimmed,
  testId,
  scale,
}: {
  label: string;
  rateParam: number;
  syncOnParam: number;
  syncDivParam: number;
  kind: "slider" | "knob";
  dimmed?: boolean;
  testId?: string;
  scale?: "left" | "none";
}) {
  const ui = useUiScale();
  const { meterStore } = usePage();
  const tempo = useSelected(meterStore, (s) => s.levels[CtrlTag.HostTempo]);
  const rate = useParamControl(rateParam);
  const syncOn = useParamControl(syncOnParam);
  const division = useParamControl(syncDivParam);
  const synced = Math.round(syncOn.value) >= 1;
  // The switch is a learn target of its own; the column below it is the
  // rate's, or the division's while synced.
  const syncLearnRef = useLearnTarget(syncOn.idx);
  const control: ParamControl = synced ? { ...division, upperIdx: rateParam } : rate;
  const readout = synced
    ? {
        value: SyncDivisions[syncDivisionIndex(division.value)],
        unit: `${syncDivisionHz(division.value, tempo).toFixed(2)} Hz`,
      }
    : undefined;
  const font = ui.compact ? ui.px(6.5, 7.5) : ui.px(7, 8.5);
  const toggle = (
    <button
      ref={syncLearnRef}
      type="button"
      data-sync={syncOnParam}
      aria-pressed={synced}
      disabled={syncOn.meta === undefined}
      onClick={() => syncOn.set(synced ? 0 : 1)}
      style={{
        font: `500 ${font}px ${ReadoutFont}`,
        lineHeight: 1,
        padding: ui.compact ? `1px ${ui.px(3, 4)}px` : `${ui.px(1.5, 2)}px ${ui.px(3, 4)}px`,
        borderRadius: 3,
        cursor: "pointer",
        letterSpacing: "0.05em",
        border: `1px solid ${synced ? Colours.accent : "rgba(255,255,255,0.18)"}`,
        background: synced ? "rgba(64,196,255,0.22)" : "transparent",
        color: synced ? Colours.text : Colours.textDim,
      }}
    >
      SYNC
    </button>
  );
  return kind === "slider" ? (
    <SliderControl
      scale={scale}
      label={label}
      control={control}
      helpParam={rateParam}
      readout={readout}
      dimmed={dimmed}
      testId={testId}
      labelExtra={toggle}
    />
  ) : (
    <KnobControl
      label={label}
      control={control}
      helpParam={rateParam}
      readout={readout}
      dimmed={dimmed}
      testId={testId}
      labelExtra={toggle}
    />
  );
}
