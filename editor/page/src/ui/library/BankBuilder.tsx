import { useEffect, useMemo, useState } from "react";
import Button from "@mui/material/Button";
import CircularProgress from "@mui/material/CircularProgress";
import Dialog from "@mui/material/Dialog";
import DialogActions from "@mui/material/DialogActions";
import DialogContent from "@mui/material/DialogContent";
import DialogTitle from "@mui/material/DialogTitle";
import { BankPatchSlots, bankRows, bankSelectionPaths, type BankRow } from "../../library/BankBuilderRows";
import { buildMenuTree } from "../../library/LibraryTree";
import { runBankExport } from "../../mks80/bankExport";
import type { LibraryEntry } from "../../stores/LibraryStore";
import { useText } from "../instrument/Lang";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";
import { CascadingMenu } from "./CascadingMenu";

const cell: React.CSSProperties = { padding: "0 8px", height: 28, display: "flex", alignItems: "center", minWidth: 0 };
const grid = "44px minmax(0, 1.25fr) 30px minmax(0, 1fr) minmax(0, 1fr)";
const slotFont = `12px ${ReadoutFont}`;

function ResetIcon() {
  return (
    <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden>
      <path d="M2.5 4.5a4 4 0 1 1-.5 3" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" />
      <path d="M1.5 1.5v3.2h3.2" fill="none" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" />
    </svg>
  );
}

function ToneCell({ slot, text, dim }: { slot: string; text: string; dim: boolean }) {
  return (
    <div style={{ ...cell, gap: 8 }}>
      <span style={{ font: slotFont, color: Colours.textDim }}>{slot}</span>
      <span
        style={{
          fontSize: 12.5,
          color: dim ? Colours.textDim : Colours.text,
          overflow: "hidden",
          textOverflow: "ellipsis",
          whiteSpace: "nowrap",
        }}
      >
        {text}
      </span>
    </div>
  );
}

// The bank builder: 32 library patches for the patch slots 11..48, each
// filling two tone slots; the other 32 patches are dummies. "Create .mid"
// hands the choice to the bank export.
export function BankBuilder() {
  const { bankBuilderStore, libraryStore, presetActions, dialogStore } = usePage();
  const t = useText();
  const open = useSelected(bankBuilderStore, (s) => s.open);
  const building = useSelected(bankBuilderStore, (s) => s.building);
  const patches = useSelected(libraryStore, (s) => s.patches);
  const reading = useSelected(libraryStore, (s) => s.reading);
  const [selection, setSelection] = useState<(LibraryEntry | null)[]>(() => Array(BankPatchSlots).fill(null));
  const [menu, setMenu] = useState<{ slot: number; anchor: HTMLElement } | null>(null);
  const tree = useMemo(() => (menu ? buildMenuTree(patches) : []), [menu, patches]);
  const rows = bankRows(selection, t("bankBuilderInit"));

  useEffect(() => {
    if (open) presetActions.refreshLibrary();
  }, [open, presetActions]);

  const close = () => {
    if (!building) bankBuilderStore.getState().closeBuilder();
  };
  const setSlot = (slot: number, entry: LibraryEntry | null) =>
    setSelection((s) => s.map((e, k) => (k === slot ? entry : e)));
  const create = () =>
    void runBankExport(bankSelectionPaths(selection), {
      readDocuments: presetActions.readDocuments,
      exportMid: presetActions.exportMid,
      setBusy: (busy) => bankBuilderStore.getState().setBuilding(busy),
      close: () => bankBuilderStore.getState().closeBuilder(),
      showMessage: (title, text) => void dialogStore.getState().showDialog({ title, content: text }),
      t,
    });

  const row = (r: BankRow) => (
    <div
      key={r.index}
      data-bank-row={r.slot}
      style={{
        display: "grid",
        gridTemplateColumns: grid,
        borderTop: r.index > 0 ? "1px solid rgba(255,255,255,0.05)" : undefined,
        background: r.index % 2 ? "rgba(255,255,255,0.02)" : undefined,
      }}
    >
      <div style={{ ...cell, font: slotFont, color: Colours.readout }}>{r.slot}</div>
      {r.kind === "patch" ? (
        <>
          <div style={cell}>
            <button
              type="button"
              data-bank-patch={r.slot}
              onClick={(e) => {
                presetActions.refreshLibrary();
                setMenu({ slot: r.index, anchor: e.currentTarget });
              }}
              style={{
                width: "100%",
                height: 22,
                padding: "0 8px",
                textAlign: "left",
                borderRadius: 3,
                cursor: "pointer",
                border: `1px solid ${Colours.panelEdge}`,
                background: Colours.inset,
                color: r.empty ? Colours.textDim : Colours.text,
                font: "inherit",
                fontSize: 12.5,
                overflow: "hidden",
                textOverflow: "ellipsis",
                whiteSpace: "nowrap",
              }}
            >
              {r.name}
            </button>
          </div>
          <div style={{ ...cell, padding: 0, justifyContent: "center" }}>
            <button
              type="button"
              title={t("bankBuilderResetToInit")}
              aria-label={`${t("bankBuilderResetToInit")} (${r.slot})`}
              disabled={r.empty}
              onClick={() => setSlot(r.index, null)}
              style={{
                width: 22,
                height: 22,
                padding: 0,
                display: "inline-flex",
                alignItems: "center",
                justifyContent: "center",
                borderRadius: 3,
                cursor: r.empty ? "default" : "pointer",
                border: "1px solid rgba(255,255,255,0.12)",
                background: "rgba(255,255,255,0.04)",
                color: r.empty ? "rgba(255,255,255,0.2)" : Colours.text,
              }}
            >
              <ResetIcon />
            </button>
          </div>
          <ToneCell slot={r.tones[0].slot} text={r.tones[0].text} dim={r.empty} />
          <ToneCell slot={r.tones[1].slot} text={r.tones[1].text} dim={r.empty} />
        </>
      ) : (
        <>
          <div style={{ ...cell, color: Colours.textDim, fontSize: 12.5, fontStyle: "italic" }}>
            {t("bankBuilderDummy")}
          </div>
          <div />
          <div style={{ ...cell, color: Colours.textDim, gridColumn: "span 2" }}>—</div>
        </>
      )}
    </div>
  );

  return (
    <Dialog open={open} onClose={close} maxWidth="md" fullWidth scroll="paper" data-testid="bank-builder">
      <DialogTitle sx={{ fontSize: 17, letterSpacing: "0.02em", pb: 0.5 }}>{t("bankBuilderTitle")}</DialogTitle>
      <div style={{ padding: "0 24px 10px", fontSize: 12.5, color: Colours.textDim }}>{t("bankBuilderDesc")}</div>
      <DialogContent dividers sx={{ p: 0 }}>
        <div
          style={{
            position: "sticky",
            top: 0,
            zIndex: 1,
            display: "grid",
            gridTemplateColumns: grid,
            background: "#262f35",
            borderBottom: `1px solid ${Colours.panelEdge}`,
            fontSize: 10.5,
            letterSpacing: "0.16em",
            color: Colours.textDim,
          }}
        >
          <div style={cell} />
          <div style={cell}>{t("bankBuilderColPatch")}</div>
          <div />
          <div style={{ ...cell, gridColumn: "span 2" }}>{t("bankBuilderColTone")}</div>
        </div>
        {rows.map(row)}
      </DialogContent>
      <DialogActions>
        <Button onClick={close} disabled={building} sx={{ textTransform: "none" }}>
          {t("dialogCancel")}
        </Button>
        <Button
          variant="contained"
          onClick={create}
          disabled={building}
          data-testid="bank-create"
          sx={{ textTransform: "none" }}
          startIcon={building ? <CircularProgress size={14} color="inherit" /> : undefined}
        >
          {t("bankBuilderCreate")}
        </Button>
      </DialogActions>
      {menu && (
        <CascadingMenu
          anchor={menu.anchor}
          tree={tree}
          mode="patch"
          currentPath={selection[menu.slot]?.path ?? null}
          reading={reading}
          onChoose={(entry) => setSlot(menu.slot, entry)}
          onClose={() => setMenu(null)}
        />
      )}
    </Dialog>
  );
}
