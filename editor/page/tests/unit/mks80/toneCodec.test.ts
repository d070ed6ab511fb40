import { describe, expect, it } from "vitest";
import fc from "fast-check";
import {
  SET_BYTES,
  decodePatch,
  decodeTone,
  encodePatch,
  encodeTone,
  idx,
  isValidSet,
  outOfRangeCount,
  patchFromApr,
  setName,
  toneFromApr,
} from "../../../src/mks80";

// A tone of zeros with one byte set.
const toneWith = (at: number, value: number): number[] => {
  const b = new Array(39).fill(0);
  b[at] = value;
  return b;
};
const patchWith = (at: number, value: number): number[] => {
  const b = [0, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
  b[at] = value;
  return b;
};

describe("tone byte tables", () => {
  // [name, byte, shift, values (n), code of each index as written, index read from each code]
  const fields: [string, number, number, number, number[], number[]][] = [
    ["LFO1Wave", 33, 0, 5, [3, 2, 2, 1, 0], [4, 3, 1, 0]],
    ["PWMSource", 33, 2, 3, [2, 1, 0], [2, 1, 0]],
    ["PWMPolarity", 34, 0, 2, [1, 0], [1, 0]],
    ["XModPolarity", 34, 1, 2, [1, 0], [1, 0]],
    ["VCOKeyFollowSel", 34, 2, 3, [2, 1, 0], [2, 1, 0]],
    ["VCO1ModMode", 35, 0, 3, [2, 1, 0], [2, 1, 0]],
    ["VCO2ModMode", 35, 2, 3, [2, 1, 0], [2, 1, 0]],
    ["VCFEnvSelect", 36, 0, 2, [1, 0], [1, 0]],
    ["VCFEnvPolarity", 36, 1, 2, [1, 0], [1, 0]],
    ["Env1DynamicsOn", 36, 2, 2, [1, 0], [1, 0]],
    ["Env2DynamicsOn", 36, 3, 2, [1, 0], [1, 0]],
    ["VCO1Wave", 37, 0, 4, [3, 2, 1, 0], [3, 2, 1, 0]],
    ["VCO2Wave", 37, 2, 4, [3, 2, 1, 0], [3, 2, 1, 0]],
    ["VCOSync", 38, 0, 3, [1, 2, 0], [2, 0, 1, 0]],
    ["EGReset", 38, 2, 2, [1, 0], [1, 0]],
  ];
  it.each(fields)("%s is written and read by its table", (name, byte, shift, n, codeOfIndex, indexOfCode) => {
    codeOfIndex.forEach((code, i) => {
      const bytes = encodeTone({ [name]: i / (n - 1) });
      expect((bytes[byte] >> shift) & (n > 2 ? 3 : 1)).toBe(code);
    });
    indexOfCode.forEach((i, code) => {
      const t = decodeTone(toneWith(byte, code << shift)) as Record<string, number>;
      expect(idx(t[name], n)).toBe(i);
    });
  });

  it("reads LFO wave Saw Down back as Saw Up", () => {
    const t = decodeTone(encodeTone({ LFO1Wave: 2 / 4 }));
    expect(t.LFO1Wave).toBe(1 / 4);
  });

  it.each([
    [0, 0],
    [1, 12],
    [2, 24],
    [3, 36],
    [4, 48],
  ])("VCO-1 range %i is byte %i", (i, b) => {
    expect(encodeTone({ VCO1Range: i / 4 })[9]).toBe(b);
    expect(decodeTone(toneWith(9, b)).VCO1Range).toBe(i / 4);
  });

  it.each([
    [0, 0],
    [1, 1],
    [2, 13],
    [3, 25],
    [4, 37],
    [5, 49],
    [6, 50],
  ])("VCO-2 range %i is byte %i", (i, b) => {
    expect(encodeTone({ VCO2Range: i / 6 })[10]).toBe(b);
    expect(decodeTone(toneWith(10, b)).VCO2Range).toBeCloseTo(i / 6, 12);
  });

  it("reads a VCO-2 range byte between the steps by its nearest step, 50 and above as HI", () => {
    expect(idx(decodeTone(toneWith(10, 7)).VCO2Range, 7)).toBe(2);
    expect(idx(decodeTone(toneWith(10, 120)).VCO2Range, 7)).toBe(6);
    expect(idx(decodeTone(toneWith(9, 127)).VCO1Range, 5)).toBe(4);
  });

  it("keeps every percent byte 0..100 through a round trip and clamps above", () => {
    for (let b = 0; b <= 100; b++) {
      expect(encodeTone(decodeTone(toneWith(0, b)))[0]).toBe(b);
      expect(encodeTone(decodeTone(toneWith(32, b)))[32]).toBe(b);
    }
    expect(decodeTone(toneWith(14, 127)).VCFCutoff).toBe(1);
  });

  it("sets the values a tone does not carry", () => {
    const t = decodeTone(new Array(39).fill(0));
    expect([t.RevSelect, t.LFO1SyncOn, t.LFO1SyncDiv]).toEqual([0, 0, 8 / 21]);
  });
});

describe("patch byte tables", () => {
  it.each([
    ["KeyMode", 0, 0, 4, [3, 2, 1, 0]],
    ["AssignMode", 4, 0, 5, [0, 1, 2, 3, 4]],
    ["HoldMode", 5, 0, 3, [2, 1, 0]],
    ["VCO1BendMode", 6, 0, 3, [2, 1, 0]],
    ["VCO2BendMode", 6, 2, 3, [2, 1, 0]],
    ["OctaveShift", 7, 1, 5, [0, 1, 2, 3, 4]],
  ] as [string, number, number, number, number[]][])("%s is written by its table", (name, byte, shift, n, codes) => {
    codes.forEach((code, i) => {
      const v = i / (n - 1);
      const p =
        name === "KeyMode"
          ? { KeyMode: v, upperToneNumber: 0, lowerToneNumber: 0, upper: {}, lower: {} }
          : { upperToneNumber: 0, lowerToneNumber: 0, upper: { [name]: v }, lower: { [name]: v } };
      const bytes = encodePatch(p);
      expect((bytes[byte] >> shift) & 7 & (n > 4 ? 7 : 3)).toBe(code);
      if (byte >= 4) expect((bytes[byte + 10] >> shift) & 7 & (n > 4 ? 7 : 3)).toBe(code);
    });
  });

  it("reads hold and bend code 3 as index 0, assign modes above 4 as 1.0, LFO-2 mode from bit 0", () => {
    const p = decodePatch(patchWith(5, 3));
    expect(p.upper.HoldMode).toBe(0);
    expect(decodePatch(patchWith(4, 7)).upper.AssignMode).toBe(1);
    expect(decodePatch(patchWith(7, 1)).upper.LFO2Mode).toBe(0);
    expect(decodePatch(patchWith(7, 0)).upper.LFO2Mode).toBe(1);
    expect(encodePatch({ upperToneNumber: 0, lowerToneNumber: 0, upper: { LFO2Mode: 0 }, lower: {} })[7]).toBe(1);
  });

  it("maps the split point onto MIDI notes 21..108 and tone numbers onto six bits", () => {
    for (let note = 21; note <= 108; note++) expect(encodePatch(decodePatch(patchWith(1, note)))[1]).toBe(note);
    expect(decodePatch(patchWith(1, 0)).SplitPoint).toBe(0);
    expect(decodePatch(patchWith(1, 127)).SplitPoint).toBe(1);
    expect(decodePatch(patchWith(3, 0x7f)).upperToneNumber).toBe(63);
    expect(encodePatch({ upperToneNumber: 65, lowerToneNumber: 70, upper: {}, lower: {} }).slice(3, 14)).toEqual([
      1, 0, 2, 10, 1, 0, 0, 0, 0, 0, 6,
    ]);
  });
});

// Bytes the device can hold, each field within its canonical codes.
const percent = fc.integer({ min: 0, max: 100 });
const canonicalTone = fc
  .record({
    low: fc.array(percent, { minLength: 9, maxLength: 9 }),
    r1: fc.constantFrom(0, 12, 24, 36, 48),
    r2: fc.constantFrom(0, 1, 13, 25, 37, 49, 50),
    high: fc.array(percent, { minLength: 22, maxLength: 22 }),
    lfo: fc.integer({ min: 0, max: 3 }),
    three: fc.array(fc.integer({ min: 0, max: 2 }), { minLength: 4, maxLength: 4 }),
    flags: fc.array(fc.integer({ min: 0, max: 1 }), { minLength: 7, maxLength: 7 }),
    waves: fc.array(fc.integer({ min: 0, max: 3 }), { minLength: 2, maxLength: 2 }),
    sync: fc.integer({ min: 0, max: 2 }),
  })
  .map((r) => [
    ...r.low,
    r.r1,
    r.r2,
    ...r.high,
    r.lfo | (r.three[0] << 2),
    r.flags[0] | (r.flags[1] << 1) | (r.three[1] << 2),
    r.three[2] | (r.three[3] << 2),
    r.flags[2] | (r.flags[3] << 1) | (r.flags[4] << 2) | (r.flags[5] << 3),
    r.waves[0] | (r.waves[1] << 2),
    r.sync | (r.flags[6] << 2),
  ]);
const canonicalBlock = fc
  .record({
    assign: fc.integer({ min: 0, max: 4 }),
    hold: fc.integer({ min: 0, max: 2 }),
    bends: fc.array(fc.integer({ min: 0, max: 2 }), { minLength: 2, maxLength: 2 }),
    octave: fc.integer({ min: 0, max: 4 }),
    lfo2: fc.integer({ min: 0, max: 1 }),
    values: fc.array(percent, { minLength: 5, maxLength: 5 }),
  })
  .map((r) => [r.assign, r.hold, r.bends[0] | (r.bends[1] << 2), (r.octave << 1) | r.lfo2, ...r.values]);
const canonicalPatch = fc
  .tuple(
    fc.integer({ min: 0, max: 3 }),
    fc.integer({ min: 21, max: 108 }),
    percent,
    fc.integer({ min: 0, max: 63 }),
    canonicalBlock,
    fc.integer({ min: 0, max: 63 }),
    canonicalBlock,
  )
  .map(([k, s, b, u, ub, l, lb]) => [k, s, b, u, ...ub, l, ...lb]);

describe("codec properties", () => {
  it("reads and writes back every byte the device can hold", () => {
    fc.assert(
      fc.property(canonicalTone, canonicalPatch, (tone, patch) => {
        expect(encodeTone(decodeTone(tone))).toEqual(tone);
        expect(encodePatch(decodePatch(patch))).toEqual(patch);
        expect(isValidSet([...tone, ...patch])).toBe(true);
      }),
    );
  });

  it("writes any values, even nonsense, as bytes within the device's ranges", () => {
    const anyValue = fc.oneof(fc.double(), fc.constant(Number.NaN), fc.constant(undefined));
    fc.assert(
      fc.property(fc.array(anyValue, { minLength: 60, maxLength: 60 }), (vs) => {
        const names = Object.keys(decodeTone(new Array(39).fill(0)));
        const tone = Object.fromEntries(names.map((n, k) => [n, vs[k]]));
        const block = { OctaveShift: vs[49], AssignMode: vs[50], HoldMode: vs[51], LFO2Rate: vs[52], LFO2Mode: vs[53] };
        const bytes = [
          ...encodeTone(tone),
          ...encodePatch({
            KeyMode: vs[54],
            SplitPoint: vs[55],
            Balance: vs[56],
            upperToneNumber: 3,
            lowerToneNumber: 4,
            upper: block,
            lower: block,
          }),
        ];
        expect(bytes).toHaveLength(SET_BYTES);
        expect(bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 127)).toBe(true);
        expect(outOfRangeCount(bytes)).toBe(0);
      }),
    );
  });
});

describe("sets", () => {
  it("names sets 11..88 and other numbers by their digits", () => {
    expect([0, 7, 8, 63, 64].map(setName)).toEqual(["11", "18", "21", "88", "64"]);
  });

  it("tolerates two bytes out of range, not three", () => {
    const set = [...toneWith(0, 0), ...patchWith(1, 60)];
    set[0] = 101;
    set[9] = 49;
    expect(isValidSet(set)).toBe(true);
    set[39 + 3] = 64;
    expect(outOfRangeCount(set)).toBe(3);
    expect(isValidSet(set)).toBe(false);
  });
});

describe("APR packing", () => {
  it("packs a tone APR's numbers into the tone layout", () => {
    const apr = Array.from({ length: 48 }, (_, n) => n);
    const t = toneFromApr(apr);
    expect(t.slice(0, 9)).toEqual([0, 1, 3, 4, 5, 6, 9, 11, 12]);
    expect(t[9]).toBe(0); // 15 - 36 clamped
    expect(t[10]).toBe(1); // 19 - 35 raised to 1
    expect(t.slice(11, 33)).toEqual([
      20, 22, 23, 24, 25, 28, 29, 30, 31, 32, 33, 34, 37, 38, 39, 40, 41, 43, 44, 45, 46, 47,
    ]);
    expect(t.slice(33)).toEqual([
      ((7 & 3) << 2) | (2 & 3),
      ((10 & 3) << 2) | ((13 & 1) << 1) | (8 & 1),
      ((18 & 3) << 2) | (14 & 3),
      ((42 & 1) << 3) | ((36 & 1) << 2) | ((27 & 1) << 1) | (26 & 1),
      ((21 & 3) << 2) | (16 & 3),
      ((35 & 1) << 2) | (17 & 3),
    ]);
    const range = [...apr];
    range[15] = 60;
    range[19] = 100;
    expect(toneFromApr(range).slice(9, 11)).toEqual([24, 50]);
    range[19] = 0;
    expect(toneFromApr(range)[10]).toBe(0);
  });

  it("packs the two patch APRs into the patch layout", () => {
    const u = [1, 60, 50, 5, 2, 3, 10, 1, 20, 30, 2, 1, 40, 1, 70];
    const l = [2, 61, 51, 6, 3, 4, 11, 2, 21, 31, 0, 2, 41, 0, 71];
    expect(patchFromApr(u, l)).toEqual([
      1, 60, 50, 5, 3, 1, 6, 5, 10, 20, 30, 40, 70, 6, 4, 2, 8, 6, 11, 21, 31, 41, 71,
    ]);
  });

  it("refuses APRs of other lengths with the lengths in the text", () => {
    expect(() => toneFromApr(new Array(47).fill(0))).toThrow("tone APR length 47 (want 48)");
    expect(() => patchFromApr(new Array(15).fill(0), new Array(14).fill(0))).toThrow(
      "patch APR length upper=15 lower=14 (want 15)",
    );
  });
});
