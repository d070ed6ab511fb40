import { describe, expect, it } from "vitest";
import { EffectTypes } from "../../src/effects/EffectTypes";
import { entryPlaceholder, parseEntry } from "../../src/ui/effects/EffectKnob";
import { menuPlacement } from "../../src/ui/effects/SlotHeader";

const knob = (type: string, label: string) =>
  EffectTypes.find((t) => t.name === type)!.knobs.find((k) => k.label === label)!;

const rect = (left: number, top: number, width: number, height: number) =>
  ({ left, top, width, height, right: left + width, bottom: top + height }) as DOMRect;

describe("effect value entry", () => {
  it.each([
    ["1.2k", 1200],
    [" 350 ", 350],
    ["-18", -18],
    [".5K", 500],
    ["2e3", null],
    ["12 dB", null],
    ["", null],
  ])("reads %j as %j", (text, value) => {
    expect(parseEntry(text)).toBe(value);
  });

  it("shows the unit as placeholder, else the range", () => {
    expect(entryPlaceholder(knob("Delay", "Feedback"))).toBe("%");
    expect(entryPlaceholder(knob("Phaser", "Sharp"))).toBe("0.5-4");
  });
});

describe("the type menu's place", () => {
  it("opens below its button in a tall window, 22 px per row plus 8, inside its 1 px border", () => {
    const p = menuPlacement(rect(100, 200, 14, 20), 1180, 760);
    expect(p).toMatchObject({ top: 220, left: 100, height: 13 * 22 + 8 + 2, rows: 13 });
  });

  it("moves up and left to stay 4 px inside the window", () => {
    const p = menuPlacement(rect(1170, 700, 14, 20), 1180, 760);
    expect(p.top + p.height).toBe(756);
    expect(p.left + p.width).toBe(1176);
  });

  it("uses two columns in the effect edition's 200 px high window", () => {
    const p = menuPlacement(rect(120, 56, 14, 20), 900, 200);
    expect(p.rows).toBe(7);
    expect(p.top).toBeGreaterThanOrEqual(4);
    expect(p.top + p.height).toBeLessThanOrEqual(196);
  });
});
