import { describe, expect, it } from "vitest";
import { CurveTables, GeometricCurves, curveX, type CurveName } from "../../src/params/CurveTables";
import { fixtureRows } from "./repoFixtures";

// The page's curve tables against the breakpoint tables that the plug-in's
// shapes are tested against (tests/fixtures/param_shape_points.tsv): each
// point at the panel positions 0, 5 .. 100 is the shape's value there, a
// breakpoint as it stands, a position between two breakpoints interpolated as
// the shape interpolates (to the six decimals the page keeps).

interface ShapePoints {
  xScale: number;
  x: number[];
  y: number[];
}

function readShapePoints(): Map<string, ShapePoints> {
  const rows = new Map<string, ShapePoints>();
  for (const [shape, xScale, x, y] of fixtureRows("param_shape_points.tsv")) {
    rows.set(shape, { xScale: Number(xScale), x: x.split(",").map(Number), y: y.split(",").map(Number) });
  }
  return rows;
}

// Each page curve, the shape it repeats and the factor between their units
// (the balance is 0..1 in the plug-in, 0..100 on the page).
const shapeOf: Record<CurveName, [string, number]> = {
  balance: ["BalanceShape", 100],
  dynamicsTime: ["DynamicsTimeShape", 1],
  env1Attack: ["Env1AttackShape", 1],
  env1Decay: ["Env1DecayShape", 1],
  env1Release: ["Env1ReleaseShape", 1],
  env2Attack: ["Env2AttackShape", 1],
  env2Decay: ["Env2DecayShape", 1],
  env2Release: ["Env2ReleaseShape", 1],
  envSustain: ["EnvSustainShape", 1],
  glide: ["GlideTimeShape", 1],
  hpfCutoff: ["HpfCutoffShape", 1],
  lfo1Delay: ["Lfo1DelayShape", 1],
  lfo1Rate: ["Lfo1RateShape", 1],
  pulseWidth: ["PulseWidthShape", 1],
  pwmAmount: ["PwmAmountShape", 1],
  vcaLevel: ["VcaLevelShape", 1],
  vcaLfoAmount: ["VcaLfoAmountShape", 1],
  vcfCutoff: ["VcfCutoffShape", 1],
  vcfEnvAmount: ["VcfEnvAmountShape", 1],
  vcfLfoAmount: ["VcfLfoAmountShape", 1],
  vco2Fine: ["Vco2FineShape", 1],
  vcoModEnv: ["VcoModEnvShape", 1],
  vcoModLfo: ["VcoModLfoShape", 1],
};

// The shapes that interpolate geometrically: the LFO-1 rate and the VCF
// cutoff everywhere, the HPF cutoff where a segment rises from above 0; all
// others linearly.
const geometricShapes = new Set(["Lfo1RateShape", "VcfCutoffShape", "HpfCutoffShape"]);

// The shape's value at panel position p, interpolated as the plug-in does.
function shapeValue(shape: string, points: ShapePoints, p: number): number {
  const xs = points.x.map((x) => (x / points.xScale) * 100);
  const i = xs.findIndex((x) => x >= p);
  if (xs[i] === p) return points.y[i];
  const [x0, x1, y0, y1] = [xs[i - 1], xs[i], points.y[i - 1], points.y[i]];
  const t = (p - x0) / (x1 - x0);
  const geometric = geometricShapes.has(shape) && (shape !== "HpfCutoffShape" || (y0 > 0 && y0 < y1));
  return geometric ? y0 * Math.pow(y1 / y0, t) : y0 + t * (y1 - y0);
}

describe("the page's curve tables", () => {
  const points = readShapePoints();
  const names = Object.keys(shapeOf) as CurveName[];

  it("are the 23 curves, one per table shape of the plug-in but the LFO-2 rate's formula", () => {
    expect(Object.keys(CurveTables).sort()).toEqual([...names].sort());
    const shapes = names.map((n) => shapeOf[n][0]);
    expect([...points.keys()].sort()).toEqual([...new Set(shapes)].sort());
  });

  it.each(names)("%s gives the plug-in's shape at every panel position", (name) => {
    const [shape, factor] = shapeOf[name];
    const table = CurveTables[name];
    expect(table).toHaveLength(21);
    table.forEach((y, k) => {
      const expected = factor * shapeValue(shape, points.get(shape)!, curveX(k));
      expect(Math.abs(y - expected), `${name} at ${curveX(k)}: ${y} vs ${expected}`).toBeLessThanOrEqual(5e-7);
    });
  });

  it("interpolates geometrically exactly where the plug-in's shapes do", () => {
    expect([...GeometricCurves].sort()).toEqual(names.filter((n) => geometricShapes.has(shapeOf[n][0])).sort());
  });
});
