import { describe, expect, it } from "vitest";
import { paramIndexOfTarget, targetIdOfParam } from "../../src/midi/LearnTargets";

describe("learn target ids", () => {
  it.each([
    ["param:upper:vcf.cutoff", 29],
    ["param:lower:vcf.cutoff", 78],
    ["param:upper:key-follow.amount", 18],
    ["param:lower:dynamics.eg-reset", 65 + 49],
    ["param:upper:lfo-1.sync", 181],
    ["param:lower:lfo-1.sync", 183],
    ["param:lower:lfo-1.sync-div", 184],
    ["param:oct-shift", 6],
    ["param:glide", 10],
    ["param:lfo-2-sync-div", 186],
    ["param:effect-chain-lock", 162],
    ["effect:slot0:type", 117],
    ["effect:slot2:p7", 143],
    ["effect:slot4:bypass", 167],
    ["param:upper:constructor", null],
    ["param:toString", null],
    ["param:middle:vcf.cutoff", null],
    ["effect:slot5:type", null],
    ["effect:slot0:p8", null],
    ["vcf.cutoff", null],
  ])("%s -> %s", (id, idx) => {
    expect(paramIndexOfTarget(id)).toBe(idx);
  });

  it("every synth parameter's control registers under an id that leads back to it (lower performance copies to the upper)", () => {
    const lowerPerf = (i: number) => (i >= 170 && i <= 180) || i === 187 || i === 188;
    for (let i = 0; i < 189; i++) {
      const id = targetIdOfParam(i);
      expect(id, `parameter ${i}`).not.toBeNull();
      expect(paramIndexOfTarget(id!)).toBe(lowerPerf(i) ? (i >= 187 ? i - 2 : i - 164) : i);
    }
    expect(targetIdOfParam(170)).toBe("param:oct-shift");
    expect(targetIdOfParam(164)).toBe("effect:slot1:bypass");
    expect(targetIdOfParam(189)).toBeNull();
  });
});
