import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { CtrlTag } from "../host/MsgTag";
import type { PluginVariant } from "../stores/VariantStore";
import { usePage, useSelected } from "./PageContext";
import { ParamReadout } from "./ParamReadout";
import { Colours, ReadoutFont } from "./theme";

interface Section {
  title: string;
  params: number[];
}

// A few parameters of each section, shown as readouts until the full panels
// take their place.
const instrumentSections: Section[] = [
  { title: "PATCH", params: [0, 3, 5, 10, 11] },
  { title: "UPPER TONE", params: [21, 22, 29, 30, 38] },
  { title: "LOWER TONE", params: [70, 71, 78, 79, 87] },
  { title: "ENGINE", params: [115, 116, 168, 169] },
];

const effectSections: Section[] = [
  { title: "EFFECT SLOTS", params: [117, 126, 135, 144, 153] },
  { title: "OUTPUT", params: [0, 168] },
];

export function EditorShell({ variant }: { variant: PluginVariant }) {
  const { paramStore } = usePage();
  const initialized = useSelected(paramStore, (s) => s.isInitialized);
  const count = useSelected(paramStore, (s) => Object.keys(s.metas).length);
  const sections = variant === "fx" ? effectSections : instrumentSections;

  return (
    <Box
      data-testid={variant === "fx" ? "effect-page" : "instrument-page"}
      sx={{
        position: "fixed",
        inset: 0,
        display: "flex",
        flexDirection: "column",
        bgcolor: Colours.page,
        color: Colours.text,
        userSelect: "none",
      }}
    >
      <Box
        component="header"
        sx={{
          display: "flex",
          alignItems: "center",
          gap: 2,
          px: 2.5,
          height: 56,
          bgcolor: Colours.inset,
          borderBottom: `2px solid ${Colours.accentSoft}`,
        }}
      >
        <Typography sx={{ fontSize: 26, fontWeight: 400, letterSpacing: "0.32em" }}>ONDREL</Typography>
        <Typography sx={{ fontSize: 12, letterSpacing: "0.2em", color: Colours.accent, mt: 0.6 }}>
          {variant === "fx" ? "FX" : "SYNTHESIZER"}
        </Typography>
        <Box sx={{ flex: 1 }} />
        <OutputMeters />
      </Box>

      {!initialized && (
        <Box
          data-testid="schema-wait"
          sx={{
            m: 2,
            mb: 0,
            p: 1,
            border: `1px dashed ${Colours.textDim}`,
            borderRadius: 1,
            color: Colours.textDim,
            fontSize: 13,
            textAlign: "center",
          }}
        >
          waiting for parameter schema from host...
        </Box>
      )}

      <Box
        sx={{
          flex: 1,
          display: "grid",
          gridTemplateColumns: "repeat(auto-fit, minmax(260px, 1fr))",
          alignContent: "start",
          gap: 2,
          p: 2,
          overflow: "auto",
        }}
      >
        {sections.map((section) => (
          <Box
            key={section.title}
            component="section"
            sx={{
              bgcolor: Colours.panel,
              border: `1px solid ${Colours.panelEdge}`,
              borderRadius: 1.5,
              p: 1.5,
              boxShadow: "0 2px 6px rgba(0,0,0,0.35)",
            }}
          >
            <Typography sx={{ fontSize: 12, letterSpacing: "0.24em", color: Colours.accent, mb: 1 }}>
              {section.title}
            </Typography>
            <Box sx={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(110px, 1fr))", gap: 1 }}>
              {section.params.map((paramIdx) => (
                <ParamReadout key={paramIdx} paramIdx={paramIdx} />
              ))}
            </Box>
          </Box>
        ))}
      </Box>

      <Box
        component="footer"
        data-testid="status"
        sx={{
          px: 2.5,
          py: 0.75,
          fontFamily: ReadoutFont,
          fontSize: 11,
          color: Colours.textDim,
          bgcolor: Colours.inset,
        }}
      >
        {initialized ? `${count} parameters` : "no parameters yet"}
      </Box>
    </Box>
  );
}

function OutputMeters() {
  const { meterStore } = usePage();
  const left = useSelected(meterStore, (s) => s.levels[CtrlTag.OutMeterL] ?? -60);
  const right = useSelected(meterStore, (s) => s.levels[CtrlTag.OutMeterR] ?? -60);
  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 0.5, width: 160 }} aria-label="output level">
      {[left, right].map((db, i) => (
        <Box key={i} sx={{ height: 5, bgcolor: "rgba(255,255,255,0.08)", borderRadius: 1, overflow: "hidden" }}>
          <Box
            sx={{
              height: "100%",
              width: `${Math.min(100, Math.max(0, ((db + 60) / 60) * 100))}%`,
              bgcolor: db > -1 ? "#ff5252" : Colours.accent,
            }}
          />
        </Box>
      ))}
    </Box>
  );
}
