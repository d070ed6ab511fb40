import { createContext, useContext, useMemo, type CSSProperties, type ReactNode } from "react";
import { useLearnTarget } from "../LearnTarget";
import { Colours, ReadoutFont } from "../theme";
import { HelpLabel } from "./HelpLabel";
import { useUiScale } from "./UiScale";

// Set by a module whose label row also holds a SYNC switch, so that all of
// its controls keep the same height of label row.
export const TallLabelContext = createContext(false);

// One control of a module: its label on top (two lines), the control, and
// its readout (value over unit) below. data-control marks the box for the
// layout check. The column is the MIDI learn target of its parameter; a
// column with a control of its own above the label (a SYNC switch) leaves
// that control out of its target, so that the two targets do not overlap.
export function ControlColumn({
  label,
  helpParam,
  helpKey,
  children,
  readout,
  onReadoutClick,
  dimmed = false,
  disabled = false,
  width,
  minWidth,
  testId,
  grow = false,
  labelExtra,
  labelLines = 2,
  learnParam,
}: {
  label: string;
  helpParam?: number;
  helpKey?: string;
  children: ReactNode;
  readout?: { value: string; unit: string } | null;
  onReadoutClick?: (anchor: HTMLElement) => void;
  dimmed?: boolean;
  disabled?: boolean;
  width?: number;
  minWidth?: number;
  testId?: string;
  grow?: boolean;
  // Shown above the label, inside the label's two lines.
  labelExtra?: ReactNode;
  // Lines kept for the label (2 unless every label of the row has one).
  labelLines?: 1 | 2;
  // The parameter the control edits: the column is its MIDI learn target.
  learnParam?: number;
}) {
  const ui = useUiScale();
  const learnRef = useLearnTarget(learnParam);
  const labelFont = ui.compact ? ui.px(7.5, 9.5) : ui.px(8.5, 10.5);
  const tall = useContext(TallLabelContext);
  const readoutFont = ui.compact ? ui.px(7.5, 9.5) : ui.px(8.5, 10.5);
  // The label does not change with the value: it is built once.
  const labelElement = useMemo(
    () => (
      <HelpLabel
        param={helpParam}
        helpKey={helpKey}
        style={{
          fontSize: labelFont,
          lineHeight: 1.2,
          letterSpacing: "0.06em",
          whiteSpace: "pre",
          color: Colours.text,
          display: "block",
          overflow: "hidden",
          flexShrink: 0,
        }}
      >
        {label}
      </HelpLabel>
    ),
    [label, helpParam, helpKey, labelFont],
  );
  const style: CSSProperties = {
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    minWidth: minWidth ?? width,
    width,
    flex: grow ? "1 1 auto" : "0 0 auto",
    opacity: dimmed || disabled ? 0.4 : 1,
    pointerEvents: disabled ? "none" : undefined,
    transition: "opacity 120ms",
  };
  const labelBoxHeight =
    labelFont * (labelLines === 1 ? 1.25 : 2.45) + (tall ? (ui.compact ? ui.px(12, 14) : ui.px(15, 18)) : 0);
  const labelBox = (height: number): CSSProperties => ({
    height,
    display: "flex",
    flexDirection: "column",
    alignItems: "center",
    justifyContent: "flex-end",
    gap: 1,
    textAlign: "center",
    overflow: "hidden",
    maxWidth: "100%",
  });
  const body = (
    <>
      <div
        style={{
          flex: "1 1 auto",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          minHeight: 0,
          width: "100%",
          padding: `${ui.compact ? ui.px(1, 2) : ui.px(2, 4)}px 0`,
        }}
      >
        {children}
      </div>
      {readout !== undefined && (
        <div
          data-readout=""
          onClick={(e) => onReadoutClick?.(e.currentTarget)}
          style={{
            fontFamily: ReadoutFont,
            fontSize: readoutFont,
            lineHeight: 1.15,
            height: readoutFont * (ui.compact ? 2.3 : 2.35),
            textAlign: "center",
            color: Colours.readout,
            cursor: onReadoutClick ? "text" : "default",
            whiteSpace: "nowrap",
            overflow: "hidden",
            width: "100%",
          }}
        >
          <div data-fit="" style={{ overflow: "hidden" }}>
            {readout ? readout.value : "\u00a0"}
          </div>
          <div data-fit="" style={{ overflow: "hidden", color: Colours.textDim }}>
            {readout && readout.unit ? readout.unit : "\u00a0"}
          </div>
        </div>
      )}
    </>
  );
  if (!labelExtra)
    return (
      <div ref={learnRef} data-control={testId ?? label} style={style}>
        <div style={labelBox(labelBoxHeight)}>{labelElement}</div>
        {body}
      </div>
    );
  // The label keeps its place at the foot of the label box; the control
  // above it gets the rest of the box.
  const labelTextHeight = labelFont * 1.2 * label.split("\n").length + 1;
  return (
    <div data-control={testId ?? label} style={style}>
      <div style={labelBox(labelBoxHeight - labelTextHeight)}>{labelExtra}</div>
      <div
        ref={learnRef}
        style={{
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          flex: "1 1 auto",
          minHeight: 0,
          width: "100%",
        }}
      >
        <div style={labelBox(labelTextHeight)}>{labelElement}</div>
        {body}
      </div>
    </div>
  );
}
