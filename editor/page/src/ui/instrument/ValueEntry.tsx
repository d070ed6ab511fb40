import { useEffect, useRef, useState } from "react";
import Popover from "@mui/material/Popover";
import { displayMetaOf } from "../../params/DisplayMeta";
import {
  entryInitialText,
  entryIsRawOnly,
  entryPlaceholder,
  parseEntry,
  type EntryMode,
} from "../../params/ValueDisplay";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import type { ParamControl } from "./ParamHooks";

const InvalidBorder = "#e53935";

// The typed value of a knob or slider: raw (the plain value) or panel
// (0-100) mode; Enter or SET commits with begin, set, end.
export function ValueEntry({
  anchor,
  control,
  inverted = false,
  onClose,
}: {
  anchor: HTMLElement | null;
  control: ParamControl;
  inverted?: boolean;
  onClose(): void;
}) {
  const { uiPrefsStore } = usePage();
  const storedMode = useSelected(uiPrefsStore, (s) => s.valueEntryMode);
  const rawOnly = entryIsRawOnly(control.idx);
  const mode: EntryMode = rawOnly ? "raw" : storedMode;
  const [text, setText] = useState("");
  const [invalid, setInvalid] = useState(false);
  const input = useRef<HTMLInputElement | null>(null);
  const open = anchor !== null;

  useEffect(() => {
    if (!open) return;
    setText(entryInitialText(mode, control.value, control.readout, inverted));
    setInvalid(false);
    const frame = requestAnimationFrame(() => input.current?.select());
    return () => cancelAnimationFrame(frame);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const selectAll = () => requestAnimationFrame(() => input.current?.select());
  const switchMode = (next: EntryMode) => {
    if (next === mode) return;
    uiPrefsStore.getState().setValueEntryMode(next);
    setText(entryInitialText(next, control.value, control.readout, inverted));
    setInvalid(false);
    selectAll();
  };
  const commit = () => {
    const v = parseEntry(text, mode, control.idx, control.meta, inverted);
    if (v === null) {
      setInvalid(true);
      selectAll();
      return;
    }
    control.commit(v);
    onClose();
  };
  const unit = displayMetaOf(control.idx)?.unit ?? "";
  const modeButton = (m: EntryMode, label: string, title: string) => (
    <button
      type="button"
      title={title}
      onClick={() => switchMode(m)}
      style={{
        font: `11px ${ReadoutFont}`,
        padding: "2px 6px",
        borderRadius: 3,
        cursor: "pointer",
        border: `1px solid ${mode === m ? Colours.accent : Colours.panelEdge}`,
        background: mode === m ? "rgba(64,196,255,0.18)" : "transparent",
        color: Colours.text,
      }}
    >
      {label}
    </button>
  );

  return (
    <Popover
      open={open}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={{ vertical: "bottom", horizontal: "center" }}
      transformOrigin={{ vertical: "top", horizontal: "center" }}
      slotProps={{ paper: { sx: { p: 1, bgcolor: "#1B2226", border: `1px solid ${Colours.panelEdge}` } } }}
    >
      <div
        className="block-host-shortcuts"
        data-testid="value-entry"
        style={{ display: "flex", gap: 6, alignItems: "center" }}
      >
        <input
          ref={input}
          autoFocus
          value={text}
          placeholder={entryPlaceholder(control.idx, mode, control.meta)}
          onChange={(e) => {
            setText(e.target.value);
            setInvalid(false);
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              commit();
            } else if (e.key === "Escape") {
              e.preventDefault();
              onClose();
            }
          }}
          style={{
            width: 84,
            font: `13px ${ReadoutFont}`,
            padding: "3px 6px",
            color: Colours.text,
            background: Colours.inset,
            borderRadius: 3,
            outline: "none",
            border: `1px solid ${invalid ? InvalidBorder : Colours.panelEdge}`,
          }}
        />
        {rawOnly ? (
          unit && <span style={{ font: `11px ${ReadoutFont}`, color: Colours.textDim }}>{unit}</span>
        ) : (
          <>
            {modeButton("panel", "0-100", "MKS-80 panel value (integer 0-100)")}
            {modeButton("raw", unit || "raw", "Raw value")}
          </>
        )}
        <button
          type="button"
          onClick={commit}
          style={{
            font: `500 11px ${ReadoutFont}`,
            padding: "3px 8px",
            borderRadius: 3,
            cursor: "pointer",
            border: "none",
            background: Colours.accent,
            color: "#0b1a22",
          }}
        >
          SET
        </button>
      </div>
    </Popover>
  );
}
