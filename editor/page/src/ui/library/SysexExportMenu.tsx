import { useState } from "react";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import { useText } from "../instrument/Lang";
import { useUiScale } from "../instrument/UiScale";
import { usePage } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";

// The SYSEX panel's "Export" menu: the bank builder.
export function SysexExportMenu() {
  const ui = useUiScale();
  const t = useText();
  const { bankBuilderStore } = usePage();
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  return (
    <>
      <button
        type="button"
        data-testid="sysex-export"
        aria-haspopup="menu"
        onClick={(e) => setAnchor(e.currentTarget)}
        style={{
          font: `${ui.px(8.5, 10)}px ${ReadoutFont}`,
          padding: `${ui.px(1, 2)}px ${ui.px(5, 7)}px`,
          borderRadius: 3,
          cursor: "pointer",
          border: "1px solid rgba(255,255,255,0.14)",
          background: "rgba(255,255,255,0.05)",
          color: Colours.text,
          whiteSpace: "nowrap",
        }}
      >
        Export
      </button>
      <Menu anchorEl={anchor} open={anchor !== null} onClose={() => setAnchor(null)}>
        <MenuItem
          dense
          data-testid="open-bank-builder"
          onClick={() => {
            setAnchor(null);
            bankBuilderStore.getState().openBuilder();
          }}
        >
          {t("sysexExportBankBuilder")}
        </MenuItem>
      </Menu>
    </>
  );
}
