import { useEffect, useRef, useState } from "react";
import { Colours } from "../theme";
import { clamp01, useParamControl, type ParamControl } from "./ParamHooks";
import { useUiScale } from "./UiScale";

const Margin = 5;
const HandleR = 4;

type Handle = "attack" | "decay" | "release";

// The shape of an envelope, drawn from its A, D, S, R values; three handles
// drag the attack peak, the decay end (decay and sustain) and the release.
export function EnvelopeEditor({
  attackParam,
  decayParam,
  sustainParam,
  releaseParam,
  colour,
}: {
  attackParam: number;
  decayParam: number;
  sustainParam: number;
  releaseParam: number;
  colour: string;
}) {
  const ui = useUiScale();
  const a = useParamControl(attackParam);
  const d = useParamControl(decayParam);
  const s = useParamControl(sustainParam);
  const r = useParamControl(releaseParam);
  const box = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState({ w: 120, h: 60 });
  const latest = useRef({ a, d, s, r });
  latest.current = { a, d, s, r };
  const drag = useRef<{
    id: number;
    handle: Handle;
    x: number;
    y: number;
    start: number[];
    moved: ParamControl[];
  } | null>(null);

  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(() => setSize({ w: el.clientWidth, h: el.clientHeight }));
    ro.observe(el);
    setSize({ w: el.clientWidth, h: el.clientHeight });
    return () => ro.disconnect();
  }, []);

  const V = Math.max(10, size.w - 2 * Margin);
  const Z = Math.max(10, size.h - 2 * Margin);
  const seg = (2 / 7) * V;
  const x0 = Margin;
  const xA = x0 + seg * a.value;
  const xD = xA + seg * d.value;
  const ySus = Margin + (1 - s.value) * Z;
  const xS = xD + V / 7;
  const xR = xS + seg * r.value;
  const yTop = Margin;
  const yBottom = Margin + Z;
  const line = `M ${x0} ${yBottom} L ${xA} ${yTop} L ${xD} ${ySus} L ${xS} ${ySus} L ${xR} ${yBottom}`;
  const enabled = a.meta !== undefined;

  const start = (handle: Handle) => (e: React.PointerEvent<SVGCircleElement>) => {
    if (e.button !== 0 || drag.current || !enabled) return;
    e.preventDefault();
    e.stopPropagation();
    e.currentTarget.setPointerCapture(e.pointerId);
    const c = latest.current;
    const moved = handle === "attack" ? [c.a] : handle === "decay" ? [c.d, c.s] : [c.r];
    for (const m of moved) m.begin();
    drag.current = { id: e.pointerId, handle, x: e.clientX, y: e.clientY, start: moved.map((m) => m.value), moved };
  };
  const move = (e: React.PointerEvent<SVGCircleElement>) => {
    const g = drag.current;
    if (!g || g.id !== e.pointerId) return;
    const dx = (e.clientX - g.x) / seg;
    const dy = (e.clientY - g.y) / Z;
    const next =
      g.handle === "decay" ? [clamp01(g.start[0] + dx), clamp01(g.start[1] - dy)] : [clamp01(g.start[0] + dx)];
    g.moved.forEach((m, k) => {
      if (next[k] !== m.value) m.set(next[k]);
    });
  };
  const end = (e: React.PointerEvent<SVGCircleElement>) => {
    const g = drag.current;
    if (!g || g.id !== e.pointerId) return;
    drag.current = null;
    for (const m of g.moved) m.end();
  };
  const handle = (h: Handle, cx: number, cy: number) => (
    <circle
      data-env-handle={h}
      cx={cx}
      cy={cy}
      r={HandleR}
      fill="#f4f6f7"
      stroke={colour}
      strokeWidth={1.5}
      style={{ cursor: h === "decay" ? "move" : "ew-resize", touchAction: "none" }}
      onPointerDown={start(h)}
      onPointerMove={move}
      onPointerUp={end}
      onPointerCancel={end}
    />
  );

  return (
    <div
      ref={box}
      data-control="envelope"
      style={{
        position: "relative",
        flex: "1 1 auto",
        minWidth: ui.px(96, 130),
        minHeight: ui.compact ? ui.px(26, 36) : ui.px(44, 60),
        background: "#151b1e",
        border: "1px solid rgba(255,255,255,0.07)",
        borderRadius: 3,
        opacity: enabled ? 1 : 0.4,
        alignSelf: "stretch",
      }}
    >
      <svg width={size.w} height={size.h} style={{ position: "absolute", inset: 0, overflow: "visible" }}>
        <path d={`${line} Z`} fill={colour} opacity={0.16} />
        <path d={line} fill="none" stroke={colour} strokeWidth={1.6} strokeLinejoin="round" />
        {enabled && (
          <>
            {handle("attack", xA, yTop)}
            {handle("decay", xD, ySus)}
            {handle("release", xR, yBottom)}
          </>
        )}
      </svg>
      <span style={{ position: "absolute", right: 4, top: 2, fontSize: 8, color: Colours.textDim }} aria-hidden />
    </div>
  );
}
