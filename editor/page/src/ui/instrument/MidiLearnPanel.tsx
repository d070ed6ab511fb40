import { useState, type CSSProperties } from "react";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import Tooltip from "@mui/material/Tooltip";
import type { KnobMode } from "../../stores/UIPrefsStore";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { useText } from "./Lang";
import { useUiScale } from "./UiScale";

const KnobModes: {
  value: KnobMode;
  label: string;
  desc: "knobModeJumpDesc" | "knobModePickupDesc" | "knobModeScalingDesc";
}[] = [
  { value: "jump", label: "Jump", desc: "knobModeJumpDesc" },
  { value: "pickup", label: "Pickup", desc: "knobModePickupDesc" },
  { value: "scaling", label: "Scaling", desc: "knobModeScalingDesc" },
];

function buttonStyle(small: number, highlighted = false): CSSProperties {
  return {
    flex: "1 1 0",
    font: `${small}px ${ReadoutFont}`,
    lineHeight: 1.2,
    padding: "1.5px 4px",
    borderRadius: 3,
    cursor: "pointer",
    border: `1px solid ${highlighted ? "rgba(255,171,0,0.8)" : "rgba(255,255,255,0.14)"}`,
    background: highlighted ? "rgba(255,171,0,0.22)" : "rgba(255,255,255,0.05)",
    color: Colours.text,
    whiteSpace: "nowrap",
  };
}

// How a mapped controller takes over a parameter: a UI preference that the
// plug-in applies.
function KnobModeMenu({ small }: { small: number }) {
  const { uiPrefsStore } = usePage();
  const t = useText();
  const mode = useSelected(uiPrefsStore, (s) => s.knobMode);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const current = KnobModes.find((m) => m.value === mode) ?? KnobModes[2];
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Tooltip title={t("midiLearnKnobModeTooltip")}>
        <span
          style={{
            font: `${small * 0.9}px ${ReadoutFont}`,
            lineHeight: 1.2,
            color: Colours.textDim,
            whiteSpace: "nowrap",
          }}
        >
          Knob Mode
        </span>
      </Tooltip>
      <button
        type="button"
        data-testid="knob-mode"
        style={buttonStyle(small)}
        onClick={(e) => setAnchor(e.currentTarget)}
      >
        {current.label} ▾
      </button>
      <Menu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        {KnobModes.map((m) => (
          <MenuItem
            key={m.value}
            dense
            selected={m.value === current.value}
            onClick={() => {
              setAnchor(null);
              uiPrefsStore.getState().setKnobMode(m.value);
            }}
          >
            <div style={{ display: "flex", flexDirection: "column" }}>
              <span>{m.label}</span>
              <span style={{ fontSize: 11, opacity: 0.7 }}>{t(m.desc)}</span>
            </div>
          </MenuItem>
        ))}
      </Menu>
    </div>
  );
}

const useSmallFont = () => useUiScale().px(8.5, 10);

// "CC Learn": under the effect chain's right column while learning is off
// (the instrument page only).
export function CcLearnButton() {
  const t = useText();
  const small = useSmallFont();
  const { midiLearnStore } = usePage();
  return (
    <Tooltip title={t("midiLearnEntryTooltip")}>
      <button
        type="button"
        data-testid="cc-learn"
        style={{ ...buttonStyle(small), flex: "0 0 auto", alignSelf: "flex-end" }}
        onClick={() => midiLearnStore.getState().startLearning()}
      >
        CC Learn
      </button>
    </Tooltip>
  );
}

// While learning: the caption "MIDI CC Learn" and the panel with the map
// files, clearing, closing and the knob mode, in the effect chain's right
// column (in place of the chain lock and the patch volume). One narrow
// column, so that it fits beside the effect knobs at every window size.
export function MidiLearnPanel() {
  const ui = useUiScale();
  const t = useText();
  const small = useSmallFont();
  const { midiLearnStore } = usePage();
  const learn = () => midiLearnStore.getState();
  const row: CSSProperties = { display: "flex", gap: 3 };
  return (
    <div data-testid="learn-panel" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <span
        style={{
          fontSize: ui.px(8, 9.5),
          lineHeight: 1.2,
          letterSpacing: "0.08em",
          color: "#ffab00",
          whiteSpace: "nowrap",
        }}
      >
        MIDI CC Learn
      </span>
      <div style={row}>
        <button type="button" style={buttonStyle(small)} onClick={() => learn().fileAction("save")}>
          SAVE
        </button>
        <button type="button" style={buttonStyle(small)} onClick={() => learn().fileAction("load")}>
          LOAD
        </button>
      </div>
      <div style={row}>
        <button type="button" style={buttonStyle(small)} onClick={() => learn().clearAll()}>
          CLEAR
        </button>
        <button
          type="button"
          data-testid="learn-close"
          style={buttonStyle(small, true)}
          onClick={() => learn().close()}
        >
          CLOSE
        </button>
      </div>
      <Tooltip title={t("midiLearnSetDefaultTooltip")}>
        <button type="button" style={buttonStyle(small)} onClick={() => learn().fileAction("setDefault")}>
          SET DEFAULT
        </button>
      </Tooltip>
      <KnobModeMenu small={small} />
    </div>
  );
}
