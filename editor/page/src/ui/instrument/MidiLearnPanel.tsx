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
    padding: "2px 6px",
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
    <div style={{ display: "flex", alignItems: "center", gap: 4 }}>
      <Tooltip title={t("midiLearnKnobModeTooltip")}>
        <span style={{ font: `${small}px ${ReadoutFont}`, color: Colours.textDim }}>Knob Mode</span>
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

// The MIDI learn entry under the effect chain: the "CC Learn" button, or,
// while learning, the learn panel (map files, clearing, closing, the knob
// mode). The effect edition's page has none.
export function MidiLearnControls() {
  const ui = useUiScale();
  const t = useText();
  const { midiLearnStore, variantStore } = usePage();
  const active = useSelected(midiLearnStore, (s) => s.active);
  const variant = useSelected(variantStore, (s) => s.variant);
  const small = ui.px(8.5, 10);
  const learn = () => midiLearnStore.getState();
  if (variant === "fx") return null;
  if (!active)
    return (
      <Tooltip title={t("midiLearnEntryTooltip")}>
        <button
          type="button"
          data-testid="cc-learn"
          style={{ ...buttonStyle(small), flex: "0 0 auto", alignSelf: "flex-end" }}
          onClick={() => learn().startLearning()}
        >
          CC Learn
        </button>
      </Tooltip>
    );
  return (
    <div data-testid="learn-panel" style={{ display: "flex", gap: 6, alignItems: "flex-end", alignSelf: "flex-end" }}>
      <div style={{ display: "flex", flexDirection: "column", gap: 3 }}>
        <span style={{ fontSize: ui.px(8, 9.5), letterSpacing: "0.14em", color: "#ffab00" }}>MIDI CC Learn</span>
        <div style={{ display: "flex", gap: 3 }}>
          <button type="button" style={buttonStyle(small)} onClick={() => learn().fileAction("save")}>
            SAVE
          </button>
          <button type="button" style={buttonStyle(small)} onClick={() => learn().fileAction("load")}>
            LOAD
          </button>
        </div>
        <div style={{ display: "flex", gap: 3 }}>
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
      </div>
      <div style={{ display: "flex", flexDirection: "column", gap: 3, alignItems: "stretch" }}>
        <Tooltip title={t("midiLearnSetDefaultTooltip")}>
          <button type="button" style={buttonStyle(small)} onClick={() => learn().fileAction("setDefault")}>
            SET DEFAULT
          </button>
        </Tooltip>
        <KnobModeMenu small={small} />
      </div>
    </div>
  );
}
