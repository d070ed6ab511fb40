import { describe, expect, it } from "vitest";
import { createEditHook } from "../../src/instrument/EditHook";
import { ParamIndex as P } from "../../src/params/ParamIndex";
import { createEditorStore } from "../../src/stores/EditorStore";
import { createParamStore, type ParamPoster } from "../../src/stores/ParamStore";

function setup(keyMode: number, sameTone: boolean, link = true) {
  const sent: [number, number][] = [];
  const poster: ParamPoster = {
    beginParamChange: () => {},
    endParamChange: () => {},
    setParamValue: (i, v) => sent.push([i, v]),
  };
  const params = createParamStore(poster);
  const editor = createEditorStore();
  params.getState().setEditHook(createEditHook(params, editor));
  params.getState().setManyFromHost({ [P.KeyMode]: keyMode / 3 });
  editor.setState({
    linkEnabled: link,
    upperTone: { name: "A", path: "/a.onp#upper" },
    lowerTone: { name: "B", path: sameTone ? "/a.onp#upper" : "/b.onp#lower" },
  });
  return { params, sent };
}

const Whole = 0;
const Dual = 3;

describe("edit hook", () => {
  it.each([
    ["tone, linked, same tone", Dual, true, true, P.VCFCutoff, [P.VCFCutoff, P.VCFCutoff + 49]],
    ["lower tone, linked, same tone", Dual, true, true, P.VCFCutoff + 49, [P.VCFCutoff + 49, P.VCFCutoff]],
    ["tone, linked, other tone", Dual, false, true, P.VCFCutoff, [P.VCFCutoff]],
    ["tone, unlinked, same tone", Dual, true, false, P.VCFCutoff, [P.VCFCutoff]],
    ["tone in Whole, other tone", Whole, false, true, P.VCFCutoff, [P.VCFCutoff]],
    ["performance in Whole", Whole, false, false, P.PortamentoTime, [P.PortamentoTime, P.PortamentoTime + 164]],
    ["lower performance in Whole", Whole, false, false, P.LowerBendRange, [P.LowerBendRange, P.BendRange]],
    ["LFO-2 sync in Whole", Whole, false, false, P.LFO2SyncDiv, [P.LFO2SyncDiv, P.LowerLFO2SyncDiv]],
    ["performance in Dual, other tone", Dual, false, true, P.PortamentoTime, [P.PortamentoTime]],
    [
      "performance in Dual, linked same tone",
      Dual,
      true,
      true,
      P.PortamentoTime,
      [P.PortamentoTime, P.PortamentoTime + 164],
    ],
    ["LFO-1 sync, linked same tone", Dual, true, true, P.LFO1SyncOn, [P.LFO1SyncOn, P.LowerLFO1SyncOn]],
    ["global", Whole, true, true, P.MasterTune, [P.MasterTune]],
    ["effect value", Whole, true, true, 118, [118]],
  ] as const)("%s", (_, keyMode, sameTone, link, idx, expected) => {
    const { params, sent } = setup(keyMode, sameTone, link);
    params.getState().setFromUI(idx, 0.625);
    expect(sent.map(([i]) => i)).toEqual(expected);
    expect(sent.every(([, v]) => v === 0.625)).toBe(true);
  });

  it("choosing Whole copies the upper patch section into the lower copies once, only where they differ", () => {
    const { params, sent } = setup(Dual, false);
    params.getState().setManyFromHost({
      [P.OctaveShift]: 0.75,
      [P.LowerOctaveShift]: 0.25,
      [P.LFO2SyncOn]: 1,
      [P.HoldMode]: 0,
      [P.LowerHoldMode]: 0,
    });
    params.getState().setFromUI(P.KeyMode, 0);
    const lowerWrites = sent.filter(([i]) => i !== P.KeyMode);
    expect(lowerWrites).toEqual(
      expect.arrayContaining([
        [P.LowerOctaveShift, 0.75],
        [P.LowerLFO2SyncOn, 1],
      ]),
    );
    expect(lowerWrites.some(([i]) => i === P.LowerHoldMode)).toBe(false);
    sent.length = 0;
    params.getState().setFromUI(P.KeyMode, 1);
    expect(sent).toEqual([[P.KeyMode, 1]]);
  });
});
