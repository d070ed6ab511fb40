// The MKS-80 memory image's tone (39 bytes) and patch (23 bytes) layouts and
// their conversion to and from the page's normalized parameter values, the
// plausibility of a set, and the packing of APR messages into these layouts.

export const TONE_BYTES = 39;
export const PATCH_BYTES = 23;
export const SET_BYTES = TONE_BYTES + PATCH_BYTES;

// The tone parameters in index order (upper tone 17..65; lower = +49).
export const TONE_NAMES = [
  "RevSelect",
  "VCOKeyFollow",
  "VCOKeyFollowSel",
  "VCO1ModMode",
  "VCO1Range",
  "VCO1Wave",
  "VCO2ModMode",
  "VCO2Range",
  "VCO2Wave",
  "VCO2FineTune",
  "VCOMix",
  "HPFCutoff",
  "VCFCutoff",
  "VCFResonance",
  "VCFEnvSelect",
  "VCFEnvPolarity",
  "VCFEnvAmount",
  "VCFLFOAmount",
  "VCFKeyFollow",
  "VCALevel",
  "VCALFOAmount",
  "Env1Attack",
  "Env1Decay",
  "Env1Sustain",
  "Env1Release",
  "Env1KeyFollow",
  "Env1DynamicsOn",
  "Env2Attack",
  "Env2Decay",
  "Env2Sustain",
  "Env2Release",
  "Env2KeyFollow",
  "Env2DynamicsOn",
  "LFO1Rate",
  "LFO1Wave",
  "LFO1Delay",
  "VCOModLFOAmount",
  "VCOModEnv1Amount",
  "PulseWidth",
  "PWMAmount",
  "PWMSource",
  "PWMPolarity",
  "XModManual",
  "XModEnv1Amount",
  "XModPolarity",
  "VCOSync",
  "DynamicsTime",
  "DynamicsLevel",
  "EGReset",
] as const;
export type ToneName = (typeof TONE_NAMES)[number];
export const UPPER_TONE_FIRST_INDEX = 17;
export const LOWER_TONE_OFFSET = 49;

// Tone values as decoded: every tone parameter plus the LFO-1 sync pair.
export type ToneValues = Partial<Record<ToneName | "LFO1SyncOn" | "LFO1SyncDiv", number>>;

// The performance block of one layer.
export const BLOCK_NAMES = [
  "OctaveShift",
  "AssignMode",
  "UnisonDetune",
  "HoldMode",
  "PortamentoTime",
  "BendRange",
  "VCO1BendMode",
  "VCO2BendMode",
  "AftertouchSensitivity",
  "LFO2Rate",
  "LFO2Mode",
] as const;
export type BlockName = (typeof BLOCK_NAMES)[number];
export type BlockValues = Partial<Record<BlockName, number>>;

export interface PatchValues {
  KeyMode?: number;
  SplitPoint?: number;
  Balance?: number;
  upperToneNumber: number;
  lowerToneNumber: number;
  upper: BlockValues;
  lower: BlockValues;
}

// The LFO sync division "1/4" (index 8 of 22).
export const QUARTER_NOTE_DIVISION = 8 / 21;

const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));
const num = (v: number | undefined): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

const readPercent = (b: number): number => clamp(b / 100, 0, 1);
const writePercent = (v: number | undefined): number => Math.round(clamp(num(v), 0, 1) * 100);
// An enumeration of n values: index to normalized and back.
const ofIndex = (i: number, n: number): number => clamp(i / (n - 1), 0, 1);
export const idx = (v: number | undefined, n: number): number => clamp(Math.round(num(v) * (n - 1)), 0, n - 1);
const readFlag = (bit: number): number => ofIndex(bit === 0 ? 1 : 0, 2);
const writeFlag = (v: number | undefined): number => (idx(v, 2) === 0 ? 1 : 0);

const TONE_PERCENT_LOW: ToneName[] = [
  "LFO1Rate",
  "LFO1Delay",
  "VCOModLFOAmount",
  "VCOModEnv1Amount",
  "PulseWidth",
  "PWMAmount",
  "VCOKeyFollow",
  "XModManual",
  "XModEnv1Amount",
];
const TONE_PERCENT_HIGH: ToneName[] = [
  "VCO2FineTune",
  "VCOMix",
  "HPFCutoff",
  "VCFCutoff",
  "VCFResonance",
  "VCFEnvAmount",
  "VCFLFOAmount",
  "VCFKeyFollow",
  "VCALevel",
  "VCALFOAmount",
  "DynamicsTime",
  "DynamicsLevel",
  "Env1Attack",
  "Env1Decay",
  "Env1Sustain",
  "Env1Release",
  "Env1KeyFollow",
  "Env2Attack",
  "Env2Decay",
  "Env2Sustain",
  "Env2Release",
  "Env2KeyFollow",
];

// LFO-1 wave: code -> index and index -> code.
const LFO_WAVE_OF_CODE = [4, 3, 1, 0];
const LFO_CODE_OF_WAVE = [3, 2, 2, 1, 0];
const SYNC_OF_CODE = [2, 0, 1, 0];
const SYNC_CODE_OF_INDEX = [1, 2, 0];
// Hold and bend modes: code 0 -> index 2, 1 -> 1, else 0; written back as 2 - index.
const threeWayOfCode = (code: number): number => (code === 0 ? 2 : code === 1 ? 1 : 0);

export function decodeTone(b: ArrayLike<number>, at = 0): ToneValues {
  const t: ToneValues = {};
  TONE_PERCENT_LOW.forEach((name, k) => (t[name] = readPercent(b[at + k])));
  t.VCO1Range = ofIndex(clamp(Math.round(b[at + 9] / 12), 0, 4), 5);
  const r2 = b[at + 10];
  t.VCO2Range = ofIndex(r2 === 0 ? 0 : r2 >= 50 ? 6 : clamp(Math.round((r2 - 1) / 12) + 1, 1, 5), 7);
  TONE_PERCENT_HIGH.forEach((name, k) => (t[name] = readPercent(b[at + 11 + k])));
  const b33 = b[at + 33],
    b34 = b[at + 34],
    b35 = b[at + 35],
    b36 = b[at + 36],
    b37 = b[at + 37],
    b38 = b[at + 38];
  t.LFO1Wave = ofIndex(LFO_WAVE_OF_CODE[b33 & 3], 5);
  t.PWMSource = ofIndex(2 - ((b33 >> 2) & 3), 3);
  t.PWMPolarity = readFlag(b34 & 1);
  t.XModPolarity = readFlag((b34 >> 1) & 1);
  t.VCOKeyFollowSel = ofIndex(2 - ((b34 >> 2) & 3), 3);
  t.VCO1ModMode = ofIndex(2 - (b35 & 3), 3);
  t.VCO2ModMode = ofIndex(2 - ((b35 >> 2) & 3), 3);
  t.VCFEnvSelect = readFlag(b36 & 1);
  t.VCFEnvPolarity = readFlag((b36 >> 1) & 1);
  t.Env1DynamicsOn = readFlag((b36 >> 2) & 1);
  t.Env2DynamicsOn = readFlag((b36 >> 3) & 1);
  t.VCO1Wave = ofIndex(3 - (b37 & 3), 4);
  t.VCO2Wave = ofIndex(3 - ((b37 >> 2) & 3), 4);
  t.VCOSync = ofIndex(SYNC_OF_CODE[b38 & 3], 3);
  t.EGReset = readFlag((b38 >> 2) & 1);
  t.RevSelect = 0;
  t.LFO1SyncOn = 0;
  t.LFO1SyncDiv = QUARTER_NOTE_DIVISION;
  return t;
}

export function encodeTone(t: ToneValues): number[] {
  const b = new Array<number>(TONE_BYTES).fill(0);
  TONE_PERCENT_LOW.forEach((name, k) => (b[k] = writePercent(t[name])));
  b[9] = idx(t.VCO1Range, 5) * 12;
  const r2 = idx(t.VCO2Range, 7);
  b[10] = r2 === 0 ? 0 : r2 === 6 ? 50 : (r2 - 1) * 12 + 1;
  TONE_PERCENT_HIGH.forEach((name, k) => (b[11 + k] = writePercent(t[name])));
  b[33] = LFO_CODE_OF_WAVE[idx(t.LFO1Wave, 5)] | ((2 - idx(t.PWMSource, 3)) << 2);
  b[34] = writeFlag(t.PWMPolarity) | (writeFlag(t.XModPolarity) << 1) | ((2 - idx(t.VCOKeyFollowSel, 3)) << 2);
  b[35] = (2 - idx(t.VCO1ModMode, 3)) | ((2 - idx(t.VCO2ModMode, 3)) << 2);
  b[36] =
    writeFlag(t.VCFEnvSelect) |
    (writeFlag(t.VCFEnvPolarity) << 1) |
    (writeFlag(t.Env1DynamicsOn) << 2) |
    (writeFlag(t.Env2DynamicsOn) << 3);
  b[37] = (3 - idx(t.VCO1Wave, 4)) | ((3 - idx(t.VCO2Wave, 4)) << 2);
  b[38] = SYNC_CODE_OF_INDEX[idx(t.VCOSync, 3)] | (writeFlag(t.EGReset) << 2);
  return b;
}

function decodeBlock(b: ArrayLike<number>, at: number): BlockValues {
  return {
    AssignMode: ofIndex(b[at] & 7, 5),
    HoldMode: ofIndex(threeWayOfCode(b[at + 1] & 3), 3),
    VCO1BendMode: ofIndex(threeWayOfCode(b[at + 2] & 3), 3),
    VCO2BendMode: ofIndex(threeWayOfCode((b[at + 2] >> 2) & 3), 3),
    OctaveShift: ofIndex((b[at + 3] >> 1) & 7, 5),
    LFO2Mode: ofIndex((b[at + 3] & 1) === 1 ? 0 : 1, 2),
    UnisonDetune: readPercent(b[at + 4]),
    PortamentoTime: readPercent(b[at + 5]),
    BendRange: readPercent(b[at + 6]),
    AftertouchSensitivity: readPercent(b[at + 7]),
    LFO2Rate: readPercent(b[at + 8]),
  };
}

function encodeBlock(v: BlockValues): number[] {
  return [
    idx(v.AssignMode, 5) & 7,
    2 - idx(v.HoldMode, 3),
    (2 - idx(v.VCO1BendMode, 3)) | ((2 - idx(v.VCO2BendMode, 3)) << 2),
    ((idx(v.OctaveShift, 5) & 7) << 1) | (idx(v.LFO2Mode, 2) === 0 ? 1 : 0),
    writePercent(v.UnisonDetune),
    writePercent(v.PortamentoTime),
    writePercent(v.BendRange),
    writePercent(v.AftertouchSensitivity),
    writePercent(v.LFO2Rate),
  ];
}

export function decodePatch(b: ArrayLike<number>, at = 0): PatchValues {
  return {
    KeyMode: ofIndex(3 - (b[at] & 3), 4),
    SplitPoint: clamp((b[at + 1] - 21) / 87, 0, 1),
    Balance: readPercent(b[at + 2]),
    upperToneNumber: b[at + 3] & 63,
    upper: decodeBlock(b, at + 4),
    lowerToneNumber: b[at + 13] & 63,
    lower: decodeBlock(b, at + 14),
  };
}

export function encodePatch(p: PatchValues): number[] {
  return [
    3 - idx(p.KeyMode, 4),
    clamp(Math.round(87 * num(p.SplitPoint)) + 21, 21, 108),
    writePercent(p.Balance),
    p.upperToneNumber & 63,
    ...encodeBlock(p.upper),
    p.lowerToneNumber & 63,
    ...encodeBlock(p.lower),
  ];
}

// How many bytes of a set (tone then patch) lie outside the device's ranges.
export function outOfRangeCount(set: ArrayLike<number>, at = 0): number {
  let n = 0;
  const over = (k: number, max: number): void => {
    if (set[at + k] > max) n++;
  };
  for (let k = 0; k <= 8; k++) over(k, 100);
  over(9, 48);
  over(10, 50);
  for (let k = 11; k <= 32; k++) over(k, 100);
  const p = TONE_BYTES;
  over(p + 0, 3);
  over(p + 1, 108);
  over(p + 2, 100);
  over(p + 3, 63);
  over(p + 13, 63);
  for (let k = 8; k <= 12; k++) over(p + k, 100);
  for (let k = 18; k <= 22; k++) over(p + k, 100);
  return n;
}

export const isValidSet = (set: ArrayLike<number>, at = 0): boolean => outOfRangeCount(set, at) <= 2;

export function isEmptySet(set: ArrayLike<number>, at = 0): boolean {
  for (let k = 0; k < SET_BYTES; k++) if (set[at + k] !== 0) return false;
  return true;
}

// "11".."88" for sets 0..63; other numbers by their decimal digits.
export function setName(k: number): string {
  return k >= 0 && k <= 63 ? `${Math.floor(k / 8) + 1}${(k % 8) + 1}` : String(k);
}

const TONE_APR_LENGTH = 48;
const PATCH_APR_LENGTH = 15;

// A tone APR (48 values) in the tone layout.
export function toneFromApr(a: ArrayLike<number>): number[] {
  if (a.length !== TONE_APR_LENGTH) throw new Error(`tone APR length ${a.length} (want 48)`);
  const b = new Array<number>(TONE_BYTES).fill(0);
  [0, 1, 3, 4, 5, 6, 9, 11, 12].forEach((n, k) => (b[k] = a[n]));
  b[9] = clamp(a[15] - 36, 0, 48);
  b[10] = a[19] <= 0 ? 0 : a[19] >= 100 ? 50 : clamp(a[19] - 35, 1, 49);
  [20, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33, 34, 37, 38, 39, 40, 41, 43, 44, 45, 46, 47].forEach(
    (n, k) => (b[11 + k] = a[n]),
  );
  b[33] = ((a[7] & 3) << 2) | (a[2] & 3);
  b[34] = ((a[10] & 3) << 2) | ((a[13] & 1) << 1) | (a[8] & 1);
  b[35] = ((a[18] & 3) << 2) | (a[14] & 3);
  b[36] = ((a[42] & 1) << 3) | ((a[36] & 1) << 2) | ((a[27] & 1) << 1) | (a[26] & 1);
  b[37] = ((a[21] & 3) << 2) | (a[16] & 3);
  b[38] = ((a[35] & 1) << 2) | (a[17] & 3);
  return b;
}

// The upper and lower patch APR (15 values each) in the patch layout.
export function patchFromApr(u: ArrayLike<number>, l: ArrayLike<number>): number[] {
  if (u.length !== PATCH_APR_LENGTH || l.length !== PATCH_APR_LENGTH)
    throw new Error(`patch APR length upper=${u.length} lower=${l.length} (want 15)`);
  const block = (p: ArrayLike<number>): number[] => [
    p[5] & 7,
    p[7] & 3,
    ((p[11] & 3) << 2) | (p[10] & 3),
    ((p[4] & 7) << 1) | (p[13] & 1),
    p[6],
    p[8],
    p[9],
    p[12],
    p[14],
  ];
  return [u[0] & 3, u[1], u[2], u[3] & 63, ...block(u), l[3] & 63, ...block(l)];
}
