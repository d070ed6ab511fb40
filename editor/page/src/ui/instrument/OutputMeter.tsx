import { useEffect, useRef } from "react";
import { CtrlTag } from "../../host/MsgTag";
import { MeterFloorDb, meterFraction, updatePeakHold, type PeakHold } from "../../instrument/PeakHold";
import { usePage, useSelected } from "../PageContext";
import { Colours, ReadoutFont } from "../theme";

const MissingDb = -60;
const Labels = ["0", "-6", "-12", "-18", "-24"];

// The stereo output meter: two bars from -30 to 0 dB with a held peak each,
// drawn on a canvas at the device pixel ratio whenever a level arrives.
export function OutputMeter({ height }: { height: number }) {
  const { meterStore } = usePage();
  const left = useSelected(meterStore, (s) => s.levels[CtrlTag.OutMeterL] ?? MissingDb);
  const right = useSelected(meterStore, (s) => s.levels[CtrlTag.OutMeterR] ?? MissingDb);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const holds = useRef<[PeakHold | null, PeakHold | null]>([null, null]);
  const h = Math.max(30, height);
  const barW = 7;
  const gap = 2;
  const width = barW * 2 + gap;

  useEffect(() => {
    const now = performance.now();
    holds.current = [updatePeakHold(holds.current[0], left, now), updatePeakHold(holds.current[1], right, now)];
    const el = canvas.current;
    const ctx = el?.getContext("2d");
    if (!el || !ctx) return;
    const dpr = window.devicePixelRatio || 1;
    // Resizing a canvas reallocates it: only when the size changes.
    const w = Math.round(width * dpr);
    const hh = Math.round(h * dpr);
    if (el.width !== w) el.width = w;
    if (el.height !== hh) el.height = hh;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = "#161616";
    ctx.fillRect(0, 0, width, h);
    const gradient = ctx.createLinearGradient(0, h, 0, 0);
    gradient.addColorStop(0, Colours.accent);
    gradient.addColorStop(0.6, Colours.accent);
    gradient.addColorStop(0.8, "#ffeb3b");
    gradient.addColorStop(1, "#ff5252");
    [left, right].forEach((db, k) => {
      const x = k * (barW + gap);
      const f = meterFraction(db);
      ctx.fillStyle = gradient;
      ctx.fillRect(x, h * (1 - f), barW, h * f);
      const hold = holds.current[k];
      if (hold && hold.db > MeterFloorDb) {
        ctx.fillStyle = hold.db >= -1 ? "#ff5252" : "rgba(255,255,255,0.85)";
        ctx.fillRect(x, h * (1 - meterFraction(hold.db)) - 0.75, barW, 1.5);
      }
    });
    ctx.fillStyle = "rgba(255,255,255,0.35)";
    for (const db of [-6, -12, -18, -24]) {
      const y = h * (1 - meterFraction(db));
      for (let k = 0; k < 2; k++) ctx.fillRect(k * (barW + gap), y, barW / 4, 1);
    }
  }, [left, right, h, width]);

  return (
    <div data-control="meter" style={{ display: "flex", gap: 3, height: h }} aria-label="output level">
      <canvas ref={canvas} style={{ width, height: h, display: "block", borderRadius: 2 }} />
      <div style={{ position: "relative", width: 14, height: h }}>
        {Labels.map((label, k) => (
          <span
            key={label}
            style={{
              position: "absolute",
              top: h * (k * 0.2) - 4,
              left: 0,
              font: `7px ${ReadoutFont}`,
              lineHeight: "8px",
              color: Colours.textDim,
            }}
          >
            {label}
          </span>
        ))}
      </div>
    </div>
  );
}
