import { CurveTables, GeometricCurves, curveX, type CurveName } from "./CurveTables";

// A curve: a named table, or one of the formulas the effect knobs and the
// LFO-2 rate use; absent means linear.
export type Curve = CurveName | "log" | "cube" | "square" | "lfo2Rate" | undefined;

const clamp = (v: number, lo: number, hi: number) => (v < lo ? lo : v > hi ? hi : v);
const clamp01 = (v: number) => (v > 1 ? 1 : v > 0 ? v : 0);
const Lfo2Exponent = 0.33;

function isTable(curve: Curve): curve is CurveName {
  return curve !== undefined && curve in CurveTables;
}

// The value at t (0..1) of a table's segment from y0 to y1.
function interpolate(geometric: boolean, y0: number, y1: number, t: number): number {
  return geometric && y1 > y0 && y0 > 0 ? y0 * Math.pow(y1 / y0, t) : y0 + t * (y1 - y0);
}

// Normalized v -> plain value in min..max.
export function curveValue(v: number, min: number, max: number, curve: Curve): number {
  const u = clamp01(Number.isFinite(v) ? v : 0);
  if (isTable(curve)) {
    const ys = CurveTables[curve];
    const a = u * 100;
    const geometric = GeometricCurves.has(curve);
    for (let i = 1; i < ys.length; i++) {
      const x1 = curveX(i);
      if (x1 < a) continue;
      const x0 = curveX(i - 1);
      const y0 = ys[i - 1];
      const y1 = ys[i];
      const t = (a - x0) / (x1 - x0);
      return clamp(interpolate(geometric, y0, y1, t), min, max);
    }
    return clamp(ys[ys.length - 1], min, max);
  }
  const logOk = min > 0 && max > min;
  switch (curve) {
    case "log":
      return logOk ? min * Math.pow(max / min, u) : min + (max - min) * u;
    case "cube":
      return min + (max - min) * u * u * u;
    case "square":
      return min + (max - min) * u * u;
    case "lfo2Rate":
      return logOk ? min * Math.pow(max / min, Math.pow(u, Lfo2Exponent)) : min + (max - min) * u;
    default:
      return min + (max - min) * u;
  }
}

// Plain x -> normalized 0..1.
export function curveInverse(x: number, min: number, max: number, curve: Curve): number {
  if (!(max - min > 0) || !Number.isFinite(x)) return 0;
  const fraction = clamp01((x - min) / (max - min));
  if (isTable(curve)) {
    const ys = CurveTables[curve];
    const geometric = GeometricCurves.has(curve);
    const xc = clamp(x, min, max);
    let rising = true;
    for (let i = 1; i < ys.length; i++) if (ys[i] < ys[i - 1]) rising = false;
    if (rising) {
      if (xc <= ys[0]) return 0;
      if (xc >= ys[ys.length - 1]) return 1;
    }
    for (let i = 1; i < ys.length; i++) {
      const y0 = ys[i - 1];
      const y1 = ys[i];
      if (y0 === y1) continue;
      // The segment's end as curveValue computes it may lie an ulp past y1
      // (30.39 Hz comes out as 30.390000000000004): a value given there
      // belongs to this segment, not past the run of equal values after it.
      const end = interpolate(geometric, y0, y1, 1);
      if (xc < Math.min(y0, y1, end) || xc > Math.max(y0, y1, end)) continue;
      const f =
        geometric && y1 > y0 && y0 > 0 && xc > 0 ? Math.log(xc / y0) / Math.log(y1 / y0) : (xc - y0) / (y1 - y0);
      const x0 = curveX(i - 1);
      return clamp01((x0 + f * (curveX(i) - x0)) / 100);
    }
    let nearest = 0;
    for (let i = 1; i < ys.length; i++) if (Math.abs(ys[i] - xc) < Math.abs(ys[nearest] - xc)) nearest = i;
    return clamp01(curveX(nearest) / 100);
  }
  const logOk = min > 0 && max > min && x > 0;
  switch (curve) {
    case "log":
      return logOk ? clamp01(Math.log(x / min) / Math.log(max / min)) : fraction;
    case "cube":
      return Math.cbrt(fraction);
    case "square":
      return Math.sqrt(fraction);
    case "lfo2Rate": {
      if (!logOk) return fraction;
      const t = clamp01(Math.log(x / min) / Math.log(max / min));
      return Math.pow(t, 1 / Lfo2Exponent);
    }
    default:
      return fraction;
  }
}
