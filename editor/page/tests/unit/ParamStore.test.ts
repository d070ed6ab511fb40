import { describe, expect, it } from "vitest";
import { createParamStore, type ParamPoster } from "../../src/stores/ParamStore";

function recordingPoster() {
  const sent: string[] = [];
  const poster: ParamPoster = {
    beginParamChange: (i) => sent.push(`begin ${i}`),
    setParamValue: (i, v) => sent.push(`set ${i} ${v}`),
    endParamChange: (i) => sent.push(`end ${i}`),
  };
  return { sent, poster };
}

describe("ParamStore", () => {
  it("a schema registers the parameters at their defaults and marks the store initialized", () => {
    const store = createParamStore();
    expect(store.getState().isInitialized).toBe(false);
    store
      .getState()
      .registerParams([
        { id: 0, name: "Master Volume", type: "float", min: -60, max: 6, default: 0 },
        { id: 3, name: "Key Mode", type: "enum", min: 0, max: 3, default: 0 },
        { id: "x", name: "broken" } as never,
      ]);
    const s = store.getState();
    expect(s.isInitialized).toBe(true);
    expect(Object.keys(s.metas)).toEqual(["0", "3"]);
    expect(s.realValues).toEqual({ 0: 0, 3: 0 });
    expect(s.values[0]).toBeCloseTo(60 / 66, 12);
  });

  it("values from the host change only what they name", () => {
    const store = createParamStore();
    store.getState().setManyRealValuesFromHost({ 1: 10, 2: 20 });
    store.getState().setRealValueFromHost(2, 25);
    store.getState().setFromHost(1, 0.5);
    expect(store.getState().realValues).toEqual({ 1: 10, 2: 25 });
    expect(store.getState().values).toEqual({ 1: 0.5 });
    expect(store.getState().lastChangeSource).toBe("host");
  });

  it.each([
    [0.25, 0.25],
    [1.5, 1],
    [-0.1, 0],
    [Number.NaN, 0],
  ])("a page change of %d is stored and sent as %d", (value, sentValue) => {
    const { sent, poster } = recordingPoster();
    const store = createParamStore(poster);
    store.getState().beginGesture(29);
    store.getState().setFromUIRaw(29, value);
    store.getState().endGesture(29);
    expect(sent).toEqual(["begin 29", `set 29 ${sentValue}`, "end 29"]);
    expect(store.getState().values[29]).toBe(sentValue);
    expect(store.getState().lastChangeSource).toBe("user");
  });
});

describe("ParamStore with the page's curves", () => {
  const cutoff = { id: 29, name: "Upper VCF Cutoff", type: "float", min: 5, max: 30000, default: 4000 };

  it("starts a parameter at the page's inverse of its default and recomputes real values from host values", () => {
    const store = createParamStore();
    store
      .getState()
      .registerParams([cutoff, { id: 78, name: "Lower VCF Cutoff", type: "float", min: 5, max: 30000, default: 4000 }]);
    expect(store.getState().values[29]).toBeCloseTo(0.7215, 3);
    store.getState().setFromHost(29, 0.5);
    expect(store.getState().realValues[29]).toBeCloseTo(548.75, 6);
    store.getState().setManyFromHost({ 78: 1, 300: 0.5 });
    expect(store.getState().realValues[78]).toBe(30000);
    // A value without a schema entry is kept without a real value.
    expect(store.getState().values[300]).toBe(0.5);
    expect(store.getState().realValues[300]).toBeUndefined();
  });

  it("runs the edit hook after setFromUI only, with the clamped value", () => {
    const calls: [number, number, string][] = [];
    const store = createParamStore();
    store.getState().setEditHook((i, v, source) => calls.push([i, v, source]));
    store.getState().setFromUIRaw(29, 0.3);
    store.getState().setFromUI(29, 1.4, "paste");
    expect(calls).toEqual([[29, 1, "paste"]]);
    expect(store.getState().lastChangeSource).toBe("paste");
  });
});
