import { useState } from "react";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import { SysexMenus as Menus } from "../../library/SysexFlows";
import { useText } from "../instrument/Lang";
import { useUiScale } from "../instrument/UiScale";
import { usePage } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";

type MenuLabel = (typeof Menus)[number]["label"];

// The SYSEX panel's "Import", "Export" and "Dump" menus; each entry starts
// its dump flow.
export function SysexMenus() {
  const ui = useUiScale();
  const t = useText();
  const { sysexFlows } = usePage();
  // The menu keeps its entries while it fades out after closing.
  const [shown, setShown] = useState<{ label: MenuLabel; anchor: HTMLElement | null } | null>(null);
  const open = shown?.anchor ? shown : null;
  const close = () => setShown((s) => (s ? { ...s, anchor: null } : s));
  const current = Menus.find((m) => m.label === shown?.label);
  return (
    <>
      {Menus.map(({ label }) => (
        <button
          key={label}
          type="button"
          data-testid={`sysex-${label.toLowerCase()}`}
          aria-haspopup="menu"
          aria-expanded={open?.label === label}
          onClick={(e) => setShown({ label, anchor: e.currentTarget })}
          style={{
            font: `${ui.px(8.5, 10)}px ${ReadoutFont}`,
            padding: `${ui.px(1, 2)}px ${ui.px(4, 6)}px`,
            borderRadius: 3,
            cursor: "pointer",
            border: "1px solid rgba(255,255,255,0.14)",
            background: open?.label === label ? "rgba(255,255,255,0.14)" : "rgba(255,255,255,0.05)",
            color: Colours.text,
            whiteSpace: "nowrap",
          }}
        >
          {label}
        </button>
      ))}
      <Menu anchorEl={shown?.anchor ?? null} open={open !== null} onClose={close}>
        {(current?.entries ?? []).map(({ entry, text }) => (
          <MenuItem
            key={entry}
            dense
            data-testid={`sysex-entry-${entry}`}
            onClick={() => {
              close();
              sysexFlows.run(entry);
            }}
          >
            {t(text)}
          </MenuItem>
        ))}
      </Menu>
    </>
  );
}
