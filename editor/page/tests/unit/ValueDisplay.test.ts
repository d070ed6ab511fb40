import { describe, expect, it } from "vitest";
import { ParamIndex as P } from "../../src/params/ParamIndex";
import {
  pagePlainValue,
  formatReadout,
  parseEntry,
  entryPlaceholder,
  normalizedDefault,
} from "../../src/params/ValueDisplay";

const range = {
  cutoff: { min: 5, max: 30000, default: 4000 },
  env1Decay: { min: 0.1, max: 10000, default: 200 },
  pw: { min: 0, max: 50, default: 50 },
  envAmount: { min: 0, max: 9.1168, default: 0 },
  balance: { min: 0, max: 1, default: 0.5 },
  master: { min: -30, max: 0, default: -12 },
  split: { min: 21, max: 108, default: 60 },
};

describe("readouts", () => {
  it.each([
    [P.VCFCutoff, 0.5, range.cutoff, "549", "Hz"],
    [P.VCFCutoff, 0.95, range.cutoff, "23.7k", "Hz"],
    [P.VCFCutoff, 1, range.cutoff, "30.0k", "Hz"],
    [P.VCFCutoff + 49, 0.5, range.cutoff, "549", "Hz"],
    [P.Env1Decay, 0.5, range.env1Decay, "388.8", "ms"],
    [P.PulseWidth, 0, range.pw, "50.0", "%"],
    [P.VCFEnvAmount, 0.456, range.envAmount, "0.46", ""],
    [P.MasterVolume, 0.6, range.master, "-12.0", "dB"],
    [P.Balance, 0.5, range.balance, "0.50", ""],
    [P.KeyMode, 1, range.balance, "Dual", ""],
    [P.AssignMode, 0.75, range.balance, "Poly-1", ""],
    [P.LFO1SyncDiv, 8 / 21, range.balance, "1/4", ""],
  ])("parameter %i at %d reads %s %s", (paramIdx, value, r, text, unit) => {
    expect(formatReadout({ paramIdx, value, range: r })).toEqual({ value: text, unit });
  });

  it("uses the plug-in's real value when it has one, except for values shown through another curve", () => {
    expect(formatReadout({ paramIdx: P.VCFCutoff, value: 0.5, range: range.cutoff, realValue: 1200 })).toEqual({
      value: "1.2k",
      unit: "Hz",
    });
    expect(formatReadout({ paramIdx: P.Env1Decay, value: 0.5, range: range.env1Decay, realValue: 175.35 }).value).toBe(
      "388.8",
    );
    expect(formatReadout({ paramIdx: P.MasterVolume, value: 0, range: range.master, realValue: -12 }).value).toBe(
      "-12.0",
    );
  });

  it("mirrors the plain value of an inverted control and drops decimals from 10000 up", () => {
    expect(
      formatReadout({ paramIdx: P.Balance, value: 0.2, range: range.balance, realValue: 0.16, inverted: true }).value,
    ).toBe("0.84");
    expect(
      formatReadout({ paramIdx: P.Env2Decay, value: 0.95, range: { min: 0.1, max: 20000, default: 200 } }).value,
    ).toBe("14916");
  });

  it("starts a registered parameter at the page's inverse of its default", () => {
    expect(pagePlainValue(normalizedDefault(P.VCFCutoff, range.cutoff), range.cutoff, "vcfCutoff")).toBeCloseTo(
      4000,
      6,
    );
    expect(normalizedDefault(P.PulseWidth, range.pw)).toBe(0);
    expect(normalizedDefault(P.AssignMode, { min: 0, max: 4, default: 3 })).toBe(0.75);
  });
});

describe("typed values", () => {
  it.each([
    ["raw 1.2k for the cutoff", "1.2k", "raw", P.VCFCutoff, range.cutoff, false, 1200, "vcfCutoff"],
    ["raw 1200 for the cutoff", " 1200 ", "raw", P.VCFCutoff, range.cutoff, false, 1200, "vcfCutoff"],
    ["raw 25 % pulse width (falling table)", "25", "raw", P.PulseWidth, range.pw, false, null, null],
    ["raw -6 dB master", "-6", "raw", P.MasterVolume, range.master, false, -6, undefined],
  ] as const)("%s", (_, text, mode, idx, r, inverted, plain, curve) => {
    const v = parseEntry(text, mode, idx, r, inverted);
    expect(v).not.toBeNull();
    if (plain !== null) expect(pagePlainValue(v!, r, curve ?? undefined)).toBeCloseTo(plain, 6);
    else expect(v).toBeCloseTo(0.5, 12);
  });

  it.each([
    ["", "raw"],
    ["abc", "raw"],
    ["12 Hz", "raw"],
    ["1.2.3", "raw"],
    ["101", "panel"],
    ["5.5", "panel"],
    ["-1", "panel"],
    ["", "panel"],
  ] as const)("%j in %s mode is refused", (text, mode) => {
    expect(parseEntry(text, mode, P.VCFCutoff, range.cutoff)).toBeNull();
  });

  it.each([
    ["50", P.VCFCutoff, false, 0.5],
    ["0", P.VCFCutoff, false, 0],
    ["100", P.VCFCutoff, false, 1],
    ["25", P.Balance, true, 0.75],
  ] as const)("panel %s for %i (inverted %s) is %d", (text, idx, inverted, v) => {
    expect(parseEntry(text, "panel", idx, range.cutoff, inverted)).toBeCloseTo(v, 12);
  });

  it("reads normalized displays as 0..1 and ENV-1 times through ENV-2's table", () => {
    expect(parseEntry("1.7", "raw", P.VCFEnvAmount, range.envAmount)).toBe(1);
    expect(parseEntry("0.25", "raw", P.VCFEnvAmount, range.envAmount)).toBe(0.25);
    expect(parseEntry("388.8438", "raw", P.Env1Decay, range.env1Decay)).toBeCloseTo(0.5, 9);
  });

  it("keeps raw entry for parameters that have it only, whatever the mode", () => {
    expect(parseEntry("72", "panel", P.SplitPoint, range.split)).toBeCloseTo((72 - 21) / 87, 12);
    expect(entryPlaceholder(P.SplitPoint, "raw", range.split)).toBe("21-108");
    expect(entryPlaceholder(P.VCFCutoff, "raw", range.cutoff)).toBe("Hz");
    expect(entryPlaceholder(P.VCFEnvAmount, "raw", range.envAmount)).toBe("0-1");
    expect(entryPlaceholder(P.VCFCutoff, "panel", range.cutoff)).toBe("0-100");
  });
});
