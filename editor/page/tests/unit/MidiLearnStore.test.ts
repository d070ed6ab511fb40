import { describe, expect, it } from "vitest";
import { createMidiLearnStore, parseMidiLearnActionResult, parseMidiLearnState } from "../../src/stores/MidiLearnStore";
import { createMidiPortStore } from "../../src/stores/MidiPortStore";

function learnStore() {
  const sent: object[] = [];
  const store = createMidiLearnStore({ sendMidiLearnRequest: (r) => sent.push(r) });
  return { sent, store, s: () => store.getState() };
}

describe("MidiLearnState acceptance", () => {
  it.each([
    [
      "keeps integer keys with controllers 0..127",
      { active: true, selectedParamIdx: 3, assignments: { "40": 128, x: 5, "41": 7 } },
      { active: true, selectedParamIdx: 3, assignments: { 41: 7 } },
    ],
    [
      "null target",
      { active: false, selectedParamIdx: null, assignments: {} },
      { active: false, selectedParamIdx: null, assignments: {} },
    ],
    [
      "fractional key dropped",
      { active: false, selectedParamIdx: null, assignments: { "1.5": 3, "2": 0 } },
      { active: false, selectedParamIdx: null, assignments: { 2: 0 } },
    ],
    ["active not a boolean", { active: "yes", selectedParamIdx: null, assignments: { "41": 7 } }, null],
    ["target a text", { active: true, selectedParamIdx: "3", assignments: {} }, null],
    ["target missing", { active: true, assignments: {} }, null],
    [
      "a value that is not a number",
      { active: true, selectedParamIdx: null, assignments: { "41": 7, "42": "8" } },
      null,
    ],
    ["assignments an array", { active: true, selectedParamIdx: null, assignments: [7] }, null],
    ["not an object", [1, 2], null],
  ])("%s", (_label, payload, expected) => {
    expect(parseMidiLearnState(payload)).toEqual(expected);
  });

  it("an accepted state replaces the page's, an ignored one leaves it", () => {
    const { store, s } = learnStore();
    expect(s().applyState({ active: true, selectedParamIdx: 9, assignments: { "9": 1 } })).toBe(true);
    expect(s().applyState({ active: "yes", selectedParamIdx: null, assignments: {} })).toBe(false);
    expect(store.getState()).toMatchObject({ active: true, selectedParamIdx: 9, assignments: { 9: 1 } });
  });
});

describe("MidiLearnActionResult acceptance", () => {
  it.each([
    [{ op: "save", status: "ok", filePath: "/x/m.odm" }, true],
    [{ op: "load", status: "error", message: "Not a Ondrel MIDI map file (.odm)" }, true],
    [{ op: "setDefault", status: "cancel" }, true],
    [{ op: "save", status: "cancelled" }, false],
    [{ op: "export", status: "ok" }, false],
    [{ op: "load", status: "ok", filePath: 5 }, false],
    [{ op: "load", status: "error", message: null }, false],
    ["ok", false],
  ])("%j accepted: %s", (payload, accepted) => {
    expect(parseMidiLearnActionResult(payload) !== null).toBe(accepted);
  });
});

describe("learn actions send their requests", () => {
  it("clicking the selected target twice selects and then deselects", () => {
    const { sent, s } = learnStore();
    s().startLearning();
    s().clickTarget(29);
    s().clickTarget(29);
    expect(sent).toEqual([
      { op: "setActive", active: true },
      { op: "selectTarget", paramIdx: 29 },
      { op: "selectTarget", paramIdx: null },
    ]);
    expect(s().selectedParamIdx).toBeNull();
  });

  it.each([
    [200, 127],
    [12.6, 13],
    [12.4, 12],
    [-3, 0],
    [64, 64],
  ])("entering %s assigns controller %s and clears the selection", (typed, cc) => {
    const { sent, s } = learnStore();
    s().clickTarget(40);
    s().enterController(40, typed);
    expect(sent.at(-1)).toEqual({ op: "assign", paramIdx: 40, cc });
    expect(s().assignments[40]).toBe(cc);
    expect(s().selectedParamIdx).toBeNull();
  });

  it("a number that is not finite is not sent", () => {
    const { sent, s } = learnStore();
    s().enterController(40, Number.NaN);
    s().enterController(40, Infinity);
    expect(sent).toEqual([]);
  });

  it("close turns learning off and clears the selection; the rest send only", () => {
    const { sent, s } = learnStore();
    s().clickTarget(5);
    s().close();
    s().clearTarget(5);
    s().clearAll();
    s().fileAction("save");
    s().fileAction("load");
    s().fileAction("setDefault");
    expect(s()).toMatchObject({ active: false, selectedParamIdx: null });
    expect(sent.slice(1)).toEqual([
      { op: "setActive", active: false },
      { op: "clearTarget", paramIdx: 5 },
      { op: "clearAll" },
      { op: "save" },
      { op: "load" },
      { op: "setDefault" },
    ]);
  });
});

describe("MidiPortStore", () => {
  function portStore() {
    const sent: string[] = [];
    const store = createMidiPortStore({
      selectMidiPort: (d, n) => sent.push(`select ${d} ${n}`),
      refreshMidiPorts: () => sent.push("refresh"),
    });
    return { sent, s: () => store.getState() };
  }

  it("takes every list, with defaults for what is missing or of the wrong kind", () => {
    const { s } = portStore();
    expect(s().applyList({ inputs: ["A", 5, "B"], outputs: "C", selectedIn: "A", selectedOut: 3 })).toBe(false);
    expect(s()).toMatchObject({ inputs: ["A", "B"], outputs: [], selectedIn: "A", selectedOut: "" });
    s().applyList(null);
    expect(s()).toMatchObject({ inputs: [], outputs: [], selectedIn: "", selectedOut: "" });
  });

  it.each([
    [{ direction: "out", name: "Synth" }, true],
    [{ direction: "out", name: "" }, false],
    [{ direction: "out" }, false],
    ["Synth", false],
  ])("openFailed %j reports a failure: %s", (openFailed, failed) => {
    const { s } = portStore();
    expect(s().applyList({ inputs: [], outputs: [], selectedIn: "", selectedOut: "", openFailed })).toBe(failed);
  });

  it("a choice is sent and shown at once; (none) sends the empty name", () => {
    const { sent, s } = portStore();
    s().select("out", "UM-ONE:UM-ONE MIDI 1 24:0");
    expect(s().selectedOut).toBe("UM-ONE:UM-ONE MIDI 1 24:0");
    s().select("in", "");
    s().refresh();
    expect(sent).toEqual(["select out UM-ONE:UM-ONE MIDI 1 24:0", "select in ", "refresh"]);
  });
});
