import { describe, expect, it } from "vitest";
import { CurveTables, curveX, type CurveName } from "../../src/params/CurveTables";
import { curveInverse, curveValue } from "../../src/params/ValueCurves";

const names = Object.keys(CurveTables) as CurveName[];

describe("the page's value curves", () => {
  it("has the 23 tables of 21 points", () => {
    expect(names).toHaveLength(23);
    for (const n of names) expect(CurveTables[n]).toHaveLength(21);
  });

  // The range of a table is its own span, so that nothing is clamped.
  const span = (n: CurveName) => [Math.min(...CurveTables[n]), Math.max(...CurveTables[n])] as const;

  // A point inverts to the first point of its run of equal values; the
  // final run of a rising table is its top, 1.
  it.each(names)("%s gives its breakpoints and inverts every point back to the first of its run", (n) => {
    const ys = CurveTables[n];
    const [lo, hi] = span(n);
    const rising = ys.every((y, k) => k === 0 || y >= ys[k - 1]);
    ys.forEach((y, k) => {
      expect(curveValue(curveX(k) / 100, lo, hi, n)).toBeCloseTo(y, 6);
      const first = ys.findIndex((other) => other === y);
      const expected = rising && y === ys[ys.length - 1] ? 1 : curveX(first) / 100;
      expect(curveInverse(y, lo, hi, n)).toBeCloseTo(expected, 9);
    });
  });

  it.each(names)("%s round-trips positions inside its sloped segments", (n) => {
    const ys = CurveTables[n];
    const [lo, hi] = span(n);
    for (let k = 1; k < ys.length; k++) {
      if (ys[k] === ys[k - 1]) continue;
      for (const f of [0.25, 0.5, 0.8]) {
        const v = (curveX(k - 1) + 5 * f) / 100;
        const x = curveValue(v, lo, hi, n);
        // Equal plain values on an earlier segment would map there first.
        if (ys.slice(0, k - 1).some((y, j) => (y - x) * (ys[j + 1] - x) <= 0 && ys[j + 1] !== y)) continue;
        expect(curveInverse(x, lo, hi, n)).toBeCloseTo(v, 9);
      }
    }
  });

  // Every panel position's value, as the curve computes it (30.39 Hz comes
  // out an ulp high at the HPF's 20), inverts to that position or, inside a
  // run of equal values, to the run's first point: never past the run.
  it.each(names)("%s inverts the value of every panel position to it or to its run's first point", (n) => {
    const ys = CurveTables[n];
    const [lo, hi] = span(n);
    const rising = ys.every((y, k) => k === 0 || y >= ys[k - 1]);
    for (let p = 0; p <= 100; p++) {
      const v = curveValue(p / 100, lo, hi, n);
      const back = curveInverse(v, lo, hi, n);
      if (rising && v >= ys[ys.length - 1]) continue;
      expect(back * 100, `position ${p}`).toBeLessThanOrEqual(p + 1e-9);
      expect(curveValue(back, lo, hi, n), `position ${p}`).toBeCloseTo(v, 9);
    }
  });

  it.each([
    ["vcfCutoff", 0.05, 5, 30000, 7.937005],
    ["vcfCutoff", 0.5, 5, 30000, 548.75],
    ["hpfCutoff", 0.125, 20, 1550, 20 * Math.sqrt(21.36 / 20)],
    ["lfo1Rate", 0.05, 0.02, 65.11, 0.025962],
    ["glide", 0.25, 0, 2645, 14],
    ["glide", 0.75, 0, 2645, 270.5],
    ["env1Decay", 0.5, 0.1, 10000, 175.3542],
    ["env2Decay", 0.5, 0.1, 20000, 388.8438],
    ["envSustain", 0.5, 0, 1, 0.356732],
  ] as const)("%s at %d is %d..%d -> %d", (n, v, lo, hi, expected) => {
    expect(curveValue(v, lo, hi, n)).toBeCloseTo(expected, 4);
  });

  it.each([
    ["log", 0.5, 0.05, 6],
    ["cube", 0.5, 1, 20],
    ["square", 0.3, 1, 20],
    ["lfo2Rate", 0.5, 0.016, 16],
    [undefined, 0.42, -30, 0],
  ] as const)("the %s formula inverts its own values", (curve, v, lo, hi) => {
    expect(curveInverse(curveValue(v, lo, hi, curve), lo, hi, curve)).toBeCloseTo(v, 9);
  });

  it("gives LFO-2's middle position 3.896991 Hz and clamps out-of-range inputs", () => {
    expect(curveValue(0.5, 0.016, 16, "lfo2Rate")).toBeCloseTo(3.896991, 5);
    expect(curveValue(2, 5, 30000, "vcfCutoff")).toBe(30000);
    expect(curveValue(-1, 5, 30000, "vcfCutoff")).toBe(5);
    expect(curveInverse(1, 20, 1550, "hpfCutoff")).toBe(0);
    expect(curveInverse(5, 5, 5, undefined)).toBe(0);
  });
});
