import { describe, expect, it } from "vitest";
import { bankRows, bankSelectionPaths } from "../../../src/library/BankBuilderRows";
import { placeMenuLevel } from "../../../src/library/MenuPlacement";
import { CopiedUpperIndices, copyToneFromOtherSlot } from "../../../src/library/ToneCopy";
import { createEditorStore } from "../../../src/stores/EditorStore";
import { createParamStore } from "../../../src/stores/ParamStore";
import type { LibraryEntry } from "../../../src/stores/LibraryStore";

describe("bank builder rows", () => {
  const pad: LibraryEntry = { name: "Warm Pad", path: "Pad/Warm Pad.onp" };
  const selection = Array<LibraryEntry | null>(32).fill(null);
  selection[1] = pad;
  selection[31] = pad;
  const rows = bankRows(selection, "Init");

  it("names 32 patch rows 11..48 and 32 dummy rows 51..88", () => {
    expect(rows).toHaveLength(64);
    expect(rows.map((r) => r.slot).slice(0, 9)).toEqual(["11", "12", "13", "14", "15", "16", "17", "18", "21"]);
    expect([rows[31].slot, rows[32].slot, rows[63].slot]).toEqual(["48", "51", "88"]);
    expect(rows.slice(32).every((r) => r.kind === "dummy")).toBe(true);
  });

  it.each([
    [0, "Init", true, "11", "Init (U)", "12", "Init (L)"],
    [1, "Warm Pad", false, "13", "Warm Pad (U)", "14", "Warm Pad (L)"],
    [31, "Warm Pad", false, "87", "Warm Pad (U)", "88", "Warm Pad (L)"],
  ])("patch row %i shows %s on tone slots 2n and 2n + 1", (n, name, empty, s0, t0, s1, t1) => {
    const row = rows[n];
    if (row.kind !== "patch") throw new Error("not a patch row");
    expect([row.name, row.empty]).toEqual([name, empty]);
    expect(row.tones).toEqual([
      { slot: s0, text: t0 },
      { slot: s1, text: t1 },
    ]);
  });

  it("hands the export 32 paths, null for an empty slot", () => {
    const paths = bankSelectionPaths(selection);
    expect(paths).toHaveLength(32);
    expect([paths[0], paths[1], paths[31]]).toEqual([null, "Pad/Warm Pad.onp", "Pad/Warm Pad.onp"]);
  });
});

describe("copy from the other slot", () => {
  it("names 49 tone values, the LFO-1 sync pair, performance 6..16 and the LFO-2 sync pair", () => {
    expect(CopiedUpperIndices).toHaveLength(64);
    expect(new Set(CopiedUpperIndices)).toEqual(
      new Set([
        ...Array.from({ length: 49 }, (_, k) => 17 + k),
        ...Array.from({ length: 11 }, (_, k) => 6 + k),
        181, 182, 185, 186,
      ]),
    ); // prettier-ignore
  });

  it.each([
    ["lower", 29, 78, 176 - 164, 176, 181, 183, 185, 187],
    ["upper", 78, 29, 176, 176 - 164, 183, 181, 187, 185],
  ] as const)(
    "into the %s slot sends only the values that differ and copies the tone reference",
    (slot, toneFrom, toneTo, perfFrom, perfTo, syncFrom, syncTo, lfo2From, lfo2To) => {
      const sent: number[] = [];
      const params = createParamStore({
        beginParamChange: () => {},
        setParamValue: (i) => sent.push(i),
        endParamChange: () => {},
      });
      const values: Record<number, number> = {};
      for (let i = 0; i < 189; i++) values[i] = 0.5;
      Object.assign(values, { [toneFrom]: 0.9, [perfFrom]: 0.1, [syncFrom]: 1, [lfo2From]: 0.3, 0: 0.77 });
      params.getState().setManyFromHost(values);
      const editor = createEditorStore();
      editor.setState({ upperTone: { name: "Up", path: "u.onp" }, lowerTone: { name: "Lo", path: "l.onp" } });
      copyToneFromOtherSlot(slot, params, editor);
      expect(sent.sort((a, b) => a - b)).toEqual([toneTo, perfTo, syncTo, lfo2To].sort((a, b) => a - b));
      const v = params.getState().values;
      expect([v[toneTo], v[perfTo], v[syncTo], v[lfo2To], v[0]]).toEqual([0.9, 0.1, 1, 0.3, 0.77]);
      const e = editor.getState();
      expect(slot === "lower" ? e.lowerTone : e.upperTone).toEqual(slot === "lower" ? e.upperTone : e.lowerTone);
    },
  );
});

describe("menu placement", () => {
  const row = (left: number, right: number) => ({ left, right, top: 100, bottom: 124 });
  const size = { width: 290, height: 200 };
  it.each([
    ["a submenu opens to the right", row(10, 300), false, 300],
    ["a left-opening submenu opens to the left", row(400, 690), true, 110],
    ["a left-opening submenu without room on the left opens to the right", row(100, 390), true, 390],
    ["a submenu without room on the right opens to the left", row(800, 1090), false, 510],
  ])("%s", (_, from, openLeft, left) => {
    expect(placeMenuLevel(1, from, size, openLeft, 1180, 760).left).toBe(left);
  });

  it("keeps a level inside the window and a wide level clear of the row when neither side has room", () => {
    expect(placeMenuLevel(1, { left: 10, right: 300, top: 700, bottom: 724 }, size, false, 1180, 760).top).toBe(556);
    const wide = placeMenuLevel(1, row(620, 905), { width: 640, height: 300 }, false, 1180, 760);
    expect(wide.left + wide.width).toBeLessThanOrEqual(620);
    expect(wide.left).toBeGreaterThanOrEqual(4);
  });
});
