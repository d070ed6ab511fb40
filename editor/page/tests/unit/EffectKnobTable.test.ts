import { describe, expect, it } from "vitest";
import { EffectTypes } from "../../src/effects/EffectTypes";
import { fixtureRows } from "./repoFixtures";

// The effect knobs' readouts against tests/fixtures/effect_knobs.tsv, the
// table that the effects themselves are tested against: a knob's unit, range,
// curve and centre (or its number of choices) must be what the effect does
// with the value.

interface KnobRow {
  effect: string;
  unit: string | null;
  min: number | null;
  max: number | null;
  curve: string | null;
  centre: number | null;
  choices: number | null;
}

// "-" stands for none.
const text = (f: string) => (f === "-" ? null : f);
const number = (f: string) => (f === "-" ? null : Number(f));

function knobRows(): Map<string, KnobRow> {
  const rows = new Map<string, KnobRow>();
  for (const [type, effect, p, unit, min, max, curve, centre, choices] of fixtureRows("effect_knobs.tsv")) {
    const key = `${type}/${p}`;
    if (rows.has(key)) throw new Error(`effect_knobs.tsv lists ${key} twice`);
    rows.set(key, {
      effect,
      unit: text(unit),
      min: number(min),
      max: number(max),
      curve: text(curve),
      centre: number(centre),
      choices: number(choices),
    });
  }
  return rows;
}

describe("the effect knobs", () => {
  const rows = knobRows();
  const knobs = EffectTypes.flatMap((t) => t.knobs.map((k) => ({ type: t, knob: k })));

  it("are the knobs of the table, each once", () => {
    expect(knobs.map(({ type, knob }) => `${type.type}/${knob.paramOffset}`).sort()).toEqual([...rows.keys()].sort());
  });

  it.each(knobs.map(({ type, knob }) => [`${type.name} P${knob.paramOffset}`, type, knob] as const))(
    "%s reads out as the table says",
    (_name, type, knob) => {
      const row = rows.get(`${type.type}/${knob.paramOffset}`);
      expect(row).toBeDefined();
      const expected: KnobRow = knob.enumOptions
        ? {
            effect: type.name,
            unit: null,
            min: null,
            max: null,
            curve: null,
            centre: null,
            choices: knob.enumOptions.length,
          }
        : {
            effect: type.name,
            unit: knob.unit || null,
            min: knob.min ?? 0,
            max: knob.max ?? 1,
            curve: knob.curve ?? "linear",
            centre: knob.bipolarCenter ?? null,
            choices: null,
          };
      expect(row).toEqual(expected);
    },
  );
});
