import { describe, expect, it } from "vitest";
import { ModuleParams, copyModule, parseModuleCopy, pasteModule } from "../../src/instrument/ModuleClipboard";
import { ParamIndex as P } from "../../src/params/ParamIndex";
import { curveInverse, curveValue } from "../../src/params/ValueCurves";
import { createParamStore, type ParamPoster } from "../../src/stores/ParamStore";

const envMeta = (id: number, max: number, def: number) => ({
  id,
  name: `p${id}`,
  type: "float",
  min: 0.1,
  max,
  default: def,
});

function store() {
  const sent: string[] = [];
  const poster: ParamPoster = {
    beginParamChange: (i) => sent.push(`begin ${i}`),
    setParamValue: (i, v) => sent.push(`set ${i} ${v}`),
    endParamChange: (i) => sent.push(`end ${i}`),
  };
  const params = createParamStore(poster);
  params
    .getState()
    .registerParams([
      { id: P.Env1Attack, name: "a1", type: "float", min: 2, max: 20352.1, default: 10 },
      envMeta(P.Env1Decay, 10000, 200),
      { id: P.Env1Sustain, name: "s1", type: "float", min: 0, max: 1, default: 0.7 },
      envMeta(P.Env1Release, 10000, 300),
      { id: P.Env2Attack, name: "a2", type: "float", min: 2, max: 20352.1, default: 10 },
      envMeta(P.Env2Decay, 20000, 200),
      { id: P.Env2Sustain, name: "s2", type: "float", min: 0, max: 1, default: 0.7 },
      envMeta(P.Env2Release, 20000, 300),
    ]);
  return { params, sent };
}

describe("module copy and paste", () => {
  it("copies a module of the lower slot by its upper ids, indented by two spaces", () => {
    const text = copyModule("vca", "lower", { [P.VCALevel + 49]: 0.25, [P.VCALFOAmount + 49]: 0.5 });
    expect(text).toBe(
      '{\n  "format": "ondrel-module",\n  "version": 1,\n  "kind": "vca",\n  "params": [\n    {\n      "id": 36,\n      "value": 0.25\n    },\n    {\n      "id": 37,\n      "value": 0.5\n    }\n  ]\n}',
    );
  });

  it("pastes ENV-1 into ENV-2 through the real values (ENV-1 decay 0.5 = 175.35 ms)", () => {
    const { params, sent } = store();
    const copy = copyModule("env-1", "upper", { [P.Env1Decay]: 0.5, [P.Env1Attack]: 0.3, [P.Env1DynamicsOn]: 1 });
    const parsed = parseModuleCopy(copy, "env-2");
    expect(parsed).not.toBeNull();
    pasteModule("env-2", "lower", parsed!, params);
    const decay = params.getState().values[P.Env2Decay + 49];
    expect(curveValue(0.5, 0.1, 10000, "env1Decay")).toBeCloseTo(175.3542, 4);
    expect(decay).toBeCloseTo(curveInverse(175.3542, 0.1, 20000, "env2Decay"), 9);
    expect(decay).not.toBeCloseTo(0.5, 3);
    // Attack tables are the same: the value moves unchanged.
    expect(params.getState().values[P.Env2Attack + 49]).toBeCloseTo(0.3, 12);
    // Parameters without a schema entry (key follow, dynamics) are taken as they are.
    expect(params.getState().values[P.Env2DynamicsOn + 49]).toBe(1);
    expect(sent.slice(0, 3)).toEqual([
      `begin ${P.Env2Attack + 49}`,
      `set ${P.Env2Attack + 49} ${params.getState().values[P.Env2Attack + 49]}`,
      `end ${P.Env2Attack + 49}`,
    ]);
  });

  it.each([
    ["another kind", copyModule("vca", "upper", {}), "vcf"],
    ["not JSON", "hello", "vca"],
    ["another format", '{"format":"ondrel-effect-chain","kind":"vca","params":[{"id":36},{"id":37}]}', "vca"],
    ["an empty kind", '{"format":"ondrel-module","kind":"","params":[]}', "mixer"],
    ["a wrong count", '{"format":"ondrel-module","kind":"vca","params":[{"id":36}]}', "vca"],
    ["an id that is no number", '{"format":"ondrel-module","kind":"vca","params":[{"id":"36"},{"id":37}]}', "vca"],
  ])("rejects %s", (_, text, module) => {
    expect(parseModuleCopy(text, module)).toBeNull();
  });

  it("rounds ids, clamps values and defaults a missing value to 0", () => {
    expect(
      parseModuleCopy('{"format":"ondrel-module","kind":"vca","params":[{"id":35.6,"value":2},{"id":37}]}', "vca"),
    ).toEqual([
      { id: 36, value: 1 },
      { id: 37, value: 0 },
    ]);
  });

  it("lists every module's parameters", () => {
    expect(Object.keys(ModuleParams)).toHaveLength(21);
    expect(ModuleParams["after-touch"]).toEqual([14, 16, 15, 185, 186]);
  });
});
