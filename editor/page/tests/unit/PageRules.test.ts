import { describe, expect, it } from "vitest";
import { edgesOf } from "../../src/instrument/FlowEdges";
import { PeakHoldMs, meterFraction, updatePeakHold } from "../../src/instrument/PeakHold";
import { checkForUpdate, isNewerVersion, latestVersionOf } from "../../src/instrument/UpdateCheck";
import { computeUiScale } from "../../src/ui/instrument/UiScale";

describe("update notice", () => {
  it.each([
    ["1.0.17", "1.0.16", true],
    ["1.1.0", "1.0.16", true],
    ["2.0.0", "1.9.99", true],
    ["1.0.16", "1.0.16", false],
    ["1.0.9", "1.0.16", false],
    ["0.9.99", "1.0.16", false],
    ["1.0.16.1", "1.0.16", false],
    ["v1.0.17", "1.0.16", false],
  ])("%s is newer than %s: %s", (a, b, newer) => {
    expect(isNewerVersion(a, b)).toBe(newer);
  });

  it.each([
    [{ version: "1.2.3" }, "1.2.3"],
    [{ version: "1.2" }, null],
    [{ version: "<b>1.2.3</b>" }, null],
    [{ version: 123 }, null],
    [null, null],
  ])("reads the service's answer %j as %s", (answer, version) => {
    expect(latestVersionOf(answer)).toBe(version);
  });

  it("offers only a newer version and stays silent on failures", async () => {
    const answer =
      (body: unknown, ok = true) =>
      async () => ({ ok, json: async () => body });
    await expect(checkForUpdate(answer({ version: "1.0.20" }))).resolves.toBe("1.0.20");
    await expect(checkForUpdate(answer({ version: "1.0.16" }))).resolves.toBeNull();
    await expect(checkForUpdate(answer({ version: "9.9.9" }, false))).resolves.toBeNull();
    await expect(checkForUpdate(async () => Promise.reject(new Error("offline")))).resolves.toBeNull();
  });
});

describe("meter peak hold", () => {
  it("keeps a peak of -3 dB against lower levels until it is older than 2000 ms", () => {
    let hold = updatePeakHold(null, -3, 0);
    hold = updatePeakHold(hold, -10, 1000);
    expect(hold.db).toBe(-3);
    hold = updatePeakHold(hold, -10, PeakHoldMs);
    expect(hold.db).toBe(-3);
    hold = updatePeakHold(hold, -10, PeakHoldMs + 1);
    expect(hold).toEqual({ db: -10, at: PeakHoldMs + 1 });
    expect(updatePeakHold(hold, -2, PeakHoldMs + 2).db).toBe(-2);
  });

  it("scales -30..0 dB linearly", () => {
    expect(meterFraction(-15)).toBe(0.5);
    expect(meterFraction(-60)).toBe(0);
    expect(meterFraction(3)).toBe(1);
  });
});

describe("page scale", () => {
  it.each([
    [1240, 760, false, 1],
    [1180, 760, false, 0.8],
    [940, 760, false, 0],
    [1180, 1000, true, (1000 - 704) / 376],
    [1180, 650, false, -54 / 280],
    [500, 300, false, -1],
  ])("%i x %i (lower shown %s) gives %d", (w, h, lower, scale) => {
    expect(computeUiScale(w, h, lower)).toBeCloseTo(scale, 9);
  });
});

describe("signal flow", () => {
  const targets = (flow: string, values: Record<number, number>) =>
    edgesOf(flow, values)
      .map((e) => `${e.from}>${e.to}:${e.kind}`)
      .sort();

  it("follows the switches of the slot it belongs to", () => {
    // PWM source LFO-1 (1/2), VCF on ENV-1, VCO-1 modulation OFF in the lower tone only.
    const values = { 57: 0.5, 31: 0, 20: 0, [20 + 49]: 0.5, 62: 0.5 };
    expect(targets("upper:pwm", values)).toEqual([
      "upper:lfo-1>upper:pwm:mod",
      "upper:pwm>upper:vco-1:mod",
      "upper:pwm>upper:vco-2:mod",
    ]);
    expect(targets("upper:vco-mod", values)).toContain("upper:vco-mod>upper:vco-1:mod");
    expect(targets("lower:vco-mod", values)).not.toContain("lower:vco-mod>lower:vco-1:mod");
    expect(targets("upper:vco-1", values)).toContain("upper:vco-1>upper:vco-2:sync");
    // ENV-2 dynamics is On at 0; ENV-2 does not reach the VCF while ENV-1 is selected.
    expect(targets("upper:env-2", values)).toEqual(["upper:dynamics>upper:env-2:mod", "upper:env-2>upper:vca:mod"]);
    expect(targets("effects-slot-1", values)).toEqual([
      "lower:vca>effects-slot-1:audio",
      "upper:vca>effects-slot-1:audio",
    ]);
  });
});
