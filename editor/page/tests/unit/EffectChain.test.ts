import { describe, expect, it } from "vitest";
import {
  chooseType,
  copyChain,
  followSelection,
  parseChain,
  pasteChain,
  reorderSlots,
  slotBypassParam,
  slotParam,
  slotTypeParam,
} from "../../src/effects/EffectChain";
import { createParamStore, type ParamPoster } from "../../src/stores/ParamStore";

// A store with the 45 slot parameters and the five bypass flags, slot n
// holding type n + 1 with P k = (n + 1) / 10 + k / 100 and slot 2 bypassed.
function store() {
  const sent: string[] = [];
  const poster: ParamPoster = {
    beginParamChange: (i) => sent.push(`begin ${i}`),
    setParamValue: (i, v) => sent.push(`set ${i} ${v}`),
    endParamChange: (i) => sent.push(`end ${i}`),
  };
  const params = createParamStore(poster);
  const ids = [...Array.from({ length: 45 }, (_, k) => 117 + k), 163, 164, 165, 166, 167];
  params
    .getState()
    .registerParams(ids.map((id) => ({ id, name: `p${id}`, type: "float", min: 0, max: 1, default: 0 })));
  const values: Record<number, number> = {};
  for (let n = 0; n < 5; n++) {
    values[slotTypeParam(n)] = (n + 1) / 15;
    for (let k = 0; k < 8; k++) values[slotParam(n, k)] = (n + 1) / 10 + k / 100;
    values[slotBypassParam(n)] = n === 1 ? 1 : 0;
  }
  params.getState().setManyFromHost(values);
  return { params, sent };
}

const gesture = (idx: number, v: number) => [`begin ${idx}`, `set ${idx} ${v}`, `end ${idx}`];

// The ten writes that copy slot `source`'s original content into slot e.
function slotWrites(e: number, source: number): string[] {
  return [
    ...gesture(slotTypeParam(e), (source + 1) / 15),
    ...Array.from({ length: 8 }, (_, k) => gesture(slotParam(e, k), (source + 1) / 10 + k / 100)).flat(),
    ...gesture(slotBypassParam(e), source === 1 ? 1 : 0),
  ];
}

describe("choosing an effect type", () => {
  it("writes the Delay type and all eight of its defaults, each as a gesture", () => {
    const { params, sent } = store();
    chooseType(params, 2, 4);
    const defaults = [0, 0.5455, 0.7707, 0, 0.4, 0.7738, 0.5, 0.3];
    expect(sent).toEqual([
      ...gesture(slotTypeParam(2), 4 / 15),
      ...defaults.map((v, k) => gesture(slotParam(2, k), v)).flat(),
    ]);
  });

  it("writes the defaults again when the current type is chosen", () => {
    const { params, sent } = store();
    params.getState().setFromHost(slotParam(0, 0), 0.9);
    chooseType(params, 0, 1);
    expect(sent).toEqual([
      ...gesture(slotTypeParam(0), 1 / 15),
      ...gesture(slotParam(0, 0), 0),
      ...gesture(slotParam(0, 1), 0),
      ...gesture(slotParam(0, 2), 0.5),
      ...gesture(slotParam(0, 3), 1),
    ]);
    expect(params.getState().values[slotParam(0, 0)]).toBe(0);
  });

  it("writes only the type for Off", () => {
    const { params, sent } = store();
    chooseType(params, 4, 0);
    expect(sent).toEqual(gesture(slotTypeParam(4), 0));
  });
});

describe("reordering slots", () => {
  it("moving slot 1 to position 3 rewrites slots 1..3 (30 gestures) and leaves 4 and 5 alone", () => {
    const { params, sent } = store();
    reorderSlots(params, 0, 2);
    expect(sent).toEqual([...slotWrites(0, 1), ...slotWrites(1, 2), ...slotWrites(2, 0)]);
    expect(sent.length).toBe(90);
  });

  it("moving slot 5 to position 4 rewrites only slots 4 and 5", () => {
    const { params, sent } = store();
    reorderSlots(params, 4, 3);
    expect(sent).toEqual([...slotWrites(3, 4), ...slotWrites(4, 3)]);
  });

  it("a drop on its own place writes nothing", () => {
    const { params, sent } = store();
    reorderSlots(params, 2, 2);
    expect(sent).toEqual([]);
  });

  it("the selected slot follows its effect", () => {
    expect(followSelection(0, 0, 2)).toBe(2);
    expect(followSelection(1, 0, 2)).toBe(0);
    expect(followSelection(3, 0, 2)).toBe(3);
    expect(followSelection(2, 4, 1)).toBe(3);
  });
});

describe("chain copy and paste", () => {
  it("copies five slots as an indented ondrel-effect-chain text that pastes back", () => {
    const { params } = store();
    const text = copyChain(params.getState().values);
    expect(text.startsWith('{\n  "format": "ondrel-effect-chain",\n  "version": 1,\n  "slots": [')).toBe(true);
    const slots = parseChain(text)!;
    expect(slots.map((s) => s.type)).toEqual([1, 2, 3, 4, 5]);
    expect(slots.map((s) => s.bypass)).toEqual([false, true, false, false, false]);
    expect(slots[4].params[7]).toBeCloseTo(0.57, 12);
  });

  it("a three-slot text changes slots 1..3 only; odd fields are cleaned up", () => {
    const { params, sent } = store();
    const text = JSON.stringify({
      format: "ondrel-effect-chain",
      slots: [
        { type: 10, bypass: true, params: [0.5, 2, -1, "x", null] },
        { type: 3.6, bypass: "yes", params: [] },
        { type: 99, params: [0.25] },
      ],
    });
    const slots = parseChain(text);
    expect(slots).toEqual([
      { type: 10, bypass: true, params: [0.5, 1, 0, 0, 0, 0, 0, 0] },
      { type: 4, bypass: false, params: [0, 0, 0, 0, 0, 0, 0, 0] },
      { type: 15, bypass: false, params: [0.25, 0, 0, 0, 0, 0, 0, 0] },
    ]);
    pasteChain(params, slots!);
    expect(sent.length).toBe(90);
    const touched = new Set(sent.map((m) => Number(m.split(" ")[1])));
    for (let n = 3; n < 5; n++) {
      expect(touched.has(slotTypeParam(n))).toBe(false);
      expect(touched.has(slotBypassParam(n))).toBe(false);
    }
    expect(params.getState().values[slotTypeParam(0)]).toBeCloseTo(10 / 15, 12);
    expect(params.getState().values[slotBypassParam(0)]).toBe(1);
  });

  it.each([
    ["a second slot without params", '{"format":"ondrel-effect-chain","slots":[{"type":1,"params":[]},{"type":2}]}'],
    ["a slot with a string type", '{"format":"ondrel-effect-chain","slots":[{"type":"1","params":[]}]}'],
    ["a slot that is not an object", '{"format":"ondrel-effect-chain","slots":[{"type":1,"params":[]},3]}'],
    ["the wrong kind", '{"format":"ondrel-module","slots":[{"type":1,"params":[]}]}'],
    ["an empty slot list", '{"format":"ondrel-effect-chain","slots":[]}'],
    ["no slot list", '{"format":"ondrel-effect-chain"}'],
    ["an empty text", ""],
    ["not JSON", "ondrel-effect-chain"],
  ])("rejects %s as a whole", (_, text) => {
    expect(parseChain(text)).toBeNull();
  });
});
