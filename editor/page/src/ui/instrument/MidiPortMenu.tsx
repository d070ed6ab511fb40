import { useState } from "react";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import Tooltip from "@mui/material/Tooltip";
import { usePage, useSelected } from "../PageContext";
import { Colours } from "../theme";
import { useText } from "./Lang";
import { useUiScale } from "./UiScale";

type Direction = "in" | "out";

// The MIDI ports to the MKS-80: an icon that opens "MIDI In" and "MIDI Out",
// each with "(none)" and the ports, the chosen one marked.
export function MidiPortMenu() {
  const ui = useUiScale();
  const t = useText();
  const { midiPortStore } = usePage();
  const ports = useSelected(midiPortStore, (s) => s);
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const [sub, setSub] = useState<{ direction: Direction; anchor: HTMLElement } | null>(null);
  const close = () => {
    setSub(null);
    setAnchor(null);
  };
  const names = sub?.direction === "in" ? ports.inputs : ports.outputs;
  const selected = sub?.direction === "in" ? ports.selectedIn : ports.selectedOut;
  const choose = (name: string) => {
    if (sub) midiPortStore.getState().select(sub.direction, name);
    close();
  };
  const size = ui.px(11, 13);
  return (
    <>
      <Tooltip title={t("midiPortMenuTooltip")} placement="top" disableInteractive>
        <button
          type="button"
          data-testid="midi-port-menu"
          aria-label={t("midiPortMenuTooltip")}
          onClick={(e) => {
            midiPortStore.getState().refresh();
            setAnchor(e.currentTarget);
          }}
          style={{
            width: size + 6,
            height: size + 6,
            padding: 0,
            borderRadius: 3,
            cursor: "pointer",
            border: "1px solid rgba(255,255,255,0.14)",
            background: "rgba(255,255,255,0.05)",
            display: "flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          <svg width={size} height={size} viewBox="0 0 16 16" aria-hidden>
            <circle cx="8" cy="8" r="6.5" fill="none" stroke={Colours.text} strokeWidth="1.3" />
            {[
              [4.5, 8],
              [11.5, 8],
              [8, 4.5],
              [5.6, 5.6],
              [10.4, 5.6],
            ].map(([x, y], k) => (
              <circle key={k} cx={x} cy={y} r="0.95" fill={Colours.text} />
            ))}
          </svg>
        </button>
      </Tooltip>
      <Menu anchorEl={anchor} open={anchor !== null} onClose={close}>
        {(["in", "out"] as const).map((direction) => (
          <MenuItem
            key={direction}
            dense
            data-testid={`midi-port-${direction}`}
            // Not while the menu fades out after closing: the pointer
            // resting on it must not open a list of its own.
            onMouseEnter={(e) => anchor && setSub({ direction, anchor: e.currentTarget })}
            onClick={(e) => anchor && setSub({ direction, anchor: e.currentTarget })}
          >
            {t(direction === "in" ? "midiPortInLabel" : "midiPortOutLabel")} ▸
          </MenuItem>
        ))}
      </Menu>
      <Menu
        anchorEl={sub?.anchor ?? null}
        open={sub !== null}
        onClose={() => setSub(null)}
        anchorOrigin={{ vertical: "top", horizontal: "right" }}
        transformOrigin={{ vertical: "top", horizontal: "left" }}
        // The list opens beside the first menu, which stays usable: only the
        // list itself takes the pointer.
        hideBackdrop
        sx={{ pointerEvents: "none" }}
        slotProps={{ paper: { sx: { pointerEvents: "auto" } } }}
      >
        <MenuItem dense selected={selected === ""} onClick={() => choose("")}>
          {selected === "" ? "✓ " : ""}
          {t("midiPortNone")}
        </MenuItem>
        {names.length === 0 ? (
          <MenuItem dense disabled>
            {t("midiPortNoDevices")}
          </MenuItem>
        ) : (
          names.map((name) => (
            <MenuItem key={name} dense selected={name === selected} onClick={() => choose(name)}>
              {name === selected ? "✓ " : ""}
              {name}
            </MenuItem>
          ))
        )}
      </Menu>
    </>
  );
}
