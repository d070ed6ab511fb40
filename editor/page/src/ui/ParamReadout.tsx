import { useRef } from "react";
import Box from "@mui/material/Box";
import { usePage, useSelected } from "./PageContext";
import { Colours, ReadoutFont } from "./theme";

// Pixels of vertical drag for the whole range.
const DragRangePx = 200;

// One parameter's name, plain value and position in its range; dragging it
// up or down changes the value as a knob does (begin, values, end).
export function ParamReadout({ paramIdx }: { paramIdx: number }) {
  const { paramStore } = usePage();
  const meta = useSelected(paramStore, (s) => s.metas[paramIdx]);
  const value = useSelected(paramStore, (s) => s.values[paramIdx]);
  const real = useSelected(paramStore, (s) => s.realValues[paramIdx]);
  const drag = useRef<{ pointerId: number; startY: number; startValue: number } | null>(null);
  const position = Math.min(1, Math.max(0, value ?? 0));

  const endDrag = (event: React.PointerEvent<HTMLElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    drag.current = null;
    if (event.currentTarget.hasPointerCapture(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
    paramStore.getState().endGesture(paramIdx);
  };

  return (
    <Box
      data-param={paramIdx}
      role="slider"
      aria-label={meta?.name ?? `parameter ${paramIdx}`}
      aria-valuemin={0}
      aria-valuemax={1}
      aria-valuenow={position}
      onPointerDown={(event) => {
        if (!meta || drag.current) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        drag.current = { pointerId: event.pointerId, startY: event.clientY, startValue: position };
        paramStore.getState().beginGesture(paramIdx);
      }}
      onPointerMove={(event) => {
        const current = drag.current;
        if (!current || current.pointerId !== event.pointerId) return;
        const next = Math.min(1, Math.max(0, current.startValue + (current.startY - event.clientY) / DragRangePx));
        if (next !== paramStore.getState().values[paramIdx]) paramStore.getState().setFromUIRaw(paramIdx, next);
      }}
      onPointerUp={endDrag}
      onPointerCancel={endDrag}
      sx={{
        bgcolor: Colours.inset,
        borderRadius: 1,
        px: 1,
        py: 0.75,
        cursor: meta ? "ns-resize" : "default",
        touchAction: "none",
      }}
    >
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
