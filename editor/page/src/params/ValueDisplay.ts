import { displayMetaOf, type DisplayMeta } from "./DisplayMeta";
import { curveInverse, curveValue, type Curve } from "./ValueCurves";

// The part of a schema entry the display needs.
export interface RangeMeta {
  min: number;
  max: number;
  default: number;
}

export interface Readout {
  value: string;
  unit: string;
}

const clamp01 = (v: number) => (v > 1 ? 1 : v > 0 ? v : 0);

// The balance table is written on the panel's 0..100 scale; the parameter
// itself runs over 0..1 (as in the plug-in), so its plain values are the
// table's divided by 100.
const BalanceScale = 100;

function scaledCurve(curve: Curve): number {
  return curve === "balance" ? BalanceScale : 1;
}

// Normalized -> plain through the page's curve of a parameter.
export function pagePlainValue(v: number, range: RangeMeta, curve: Curve): number {
  const s = scaledCurve(curve);
  return curveValue(v, range.min * s, range.max * s, curve) / s;
}

export function pageNormalized(x: number, range: RangeMeta, curve: Curve): number {
  const s = scaledCurve(curve);
  return curveInverse(x * s, range.min * s, range.max * s, curve);
}

// The normalized value of a parameter's default.
export function normalizedDefault(paramIdx: number, range: RangeMeta): number {
  const meta = displayMetaOf(paramIdx);
  if (meta?.enumLabels) {
    const n = meta.enumLabels.length;
    return n > 1 ? clamp01(Math.round(range.default - range.min) / (n - 1)) : 0;
  }
  return pageNormalized(range.default, range, meta?.curve);
}

export function enumIndex(v: number, count: number): number {
  return Math.min(count - 1, Math.max(0, Math.round(v * (count - 1))));
}

function formatNumber(value: number, unit: string, decimals: number): Readout {
  if (unit === "Hz" && value >= 1000) {
    return { value: `${(value / 1000).toFixed(decimals === 0 ? 1 : decimals)}k`, unit: "Hz" };
  }
  const text = Math.abs(value) >= 10000 ? value.toFixed(0) : value.toFixed(decimals);
  return { value: text, unit };
}

export interface ReadoutInput {
  paramIdx: number;
  value: number;
  range?: RangeMeta;
  realValue?: number;
  inverted?: boolean;
}

// The value text and unit text of a parameter.
export function formatReadout({ paramIdx, value, range, realValue, inverted }: ReadoutInput): Readout {
  const meta: DisplayMeta = displayMetaOf(paramIdx) ?? {};
  const decimals = meta.decimals ?? 2;
  const unit = meta.unit ?? "";
  if (meta.enumLabels) {
    return { value: meta.enumLabels[enumIndex(value, meta.enumLabels.length)], unit: "" };
  }
  if (meta.displayNormalized) return { value: clamp01(value).toFixed(decimals), unit };
  let plain: number;
  let lo: number;
  let hi: number;
  if (meta.displayAs) {
    ({ min: lo, max: hi } = meta.displayAs);
    plain = pagePlainValue(value, { ...meta.displayAs, default: lo }, meta.displayAs.curve);
  } else if (range) {
    lo = range.min;
    hi = range.max;
    plain =
      realValue !== undefined && Number.isFinite(realValue) ? realValue : pagePlainValue(value, range, meta.curve);
  } else {
    return { value: "—", unit };
  }
  if (inverted) plain = lo + hi - plain;
  return formatNumber(plain, unit, decimals);
}

export type EntryMode = "raw" | "panel";

export function entryIsRawOnly(paramIdx: number): boolean {
  return displayMetaOf(paramIdx)?.valueEntryRawOnly === true;
}

// Typed values are offered for everything but enumerations.
export function acceptsValueEntry(paramIdx: number): boolean {
  return displayMetaOf(paramIdx)?.enumLabels === undefined;
}

const twoDecimalsAtMost = (n: number) => String(Math.round(n * 100) / 100);

export function entryPlaceholder(paramIdx: number, mode: EntryMode, range?: RangeMeta): string {
  if (mode === "panel") return "0-100";
  const meta = displayMetaOf(paramIdx) ?? {};
  if (meta.unit) return meta.unit;
  if (meta.displayNormalized) return "0-1";
  if (range) return `${twoDecimalsAtMost(range.min)}-${twoDecimalsAtMost(range.max)}`;
  return "";
}

export function entryInitialText(mode: EntryMode, value: number, readout: Readout, inverted = false): string {
  if (mode === "panel") return String(Math.round(100 * (inverted ? 1 - value : value)));
  return readout.value;
}

const RawNumber = /^([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)\s*([kK]?)$/;
const PanelNumber = /^-?\d+$/;

// A typed text -> the normalized value it means, or null when it cannot be
// read (nothing is sent then).
export function parseEntry(
  text: string,
  mode: EntryMode,
  paramIdx: number,
  range?: RangeMeta,
  inverted = false,
): number | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const meta = displayMetaOf(paramIdx) ?? {};
  if (mode === "panel" && !meta.valueEntryRawOnly) {
    if (!PanelNumber.test(trimmed)) return null;
    const n = Number(trimmed);
    if (n < 0 || n > 100) return null;
    const v = n / 100;
    return inverted ? 1 - v : v;
  }
  const match = RawNumber.exec(trimmed);
  if (!match) return null;
  let x = Number(match[1]) * (match[2] ? 1000 : 1);
  if (!Number.isFinite(x)) return null;
  if (meta.displayNormalized) return clamp01(x);
  if (meta.displayAs) {
    const { min, max, curve } = meta.displayAs;
    if (inverted) x = min + max - x;
    return clamp01(pageNormalized(x, { min, max, default: min }, curve));
  }
  if (!range) return null;
  if (inverted) x = range.min + range.max - x;
  return clamp01(pageNormalized(x, range, meta.curve));
}
