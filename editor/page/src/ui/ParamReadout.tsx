import Box from "@mui/material/Box";
import { usePage, useSelected } from "./PageContext";
import { Colours, ReadoutFont } from "./theme";

// One parameter's name, plain value and position in its range.
export function ParamReadout({ paramIdx }: { paramIdx: number }) {
  const { paramStore } = usePage();
  const meta = useSelected(paramStore, (s) => s.metas[paramIdx]);
  const value = useSelected(paramStore, (s) => s.values[paramIdx]);
  const real = useSelected(paramStore, (s) => s.realValues[paramIdx]);
  const position = Math.min(1, Math.max(0, value ?? 0));

  return (
    <Box data-param={paramIdx} sx={{ bgcolor: Colours.inset, borderRadius: 1, px: 1, py: 0.75 }}>
      <Box
        sx={{
          fontSize: 11,
          color: Colours.textDim,
          whiteSpace: "nowrap",
          overflow: "hidden",
          textOverflow: "ellipsis",
        }}
      >
        {meta ? meta.name : "—"}
      </Box>
      <Box sx={{ fontFamily: ReadoutFont, fontSize: 15, color: Colours.text }}>
        {real === undefined ? "—" : formatPlain(real)}
      </Box>
      <Box sx={{ mt: 0.5, height: 3, bgcolor: "rgba(255,255,255,0.08)", borderRadius: 1 }}>
        <Box sx={{ width: `${position * 100}%`, height: "100%", bgcolor: Colours.accent, borderRadius: 1 }} />
      </Box>
    </Box>
  );
}

function formatPlain(value: number): string {
  if (!Number.isFinite(value)) return "—";
  return Number.isInteger(value) ? String(value) : value.toFixed(2);
}
