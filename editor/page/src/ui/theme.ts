import { createTheme } from "@mui/material/styles";

// Text in Jost, readouts in Red Hat Mono.
export const ReadoutFont = '"Red Hat Mono", ui-monospace, monospace';
export const TextFont = 'Jost, "Helvetica Neue", Arial, sans-serif';

export const Colours = {
  page: "#606F77",
  panel: "#2C363C",
  panelEdge: "#3E4B53",
  inset: "#1E2529",
  accent: "#40C4FF",
  accentSoft: "rgba(64, 196, 255, 0.35)",
  text: "rgba(255, 255, 255, 0.92)",
  textDim: "rgba(255, 255, 255, 0.6)",
  readout: "#f2c879",
};

export const pageTheme = createTheme({
  palette: {
    mode: "dark",
    primary: { main: Colours.accent },
    background: { default: Colours.page, paper: Colours.panel },
  },
  typography: { fontFamily: TextFont },
  shape: { borderRadius: 6 },
});
