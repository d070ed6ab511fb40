import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HostBridge } from "../../src/host/HostBridge";
import type { PageMessage } from "../../src/host/PageTransport";
import { copyChain } from "../../src/effects/EffectChain";
import { createLearnTargetRegistry } from "../../src/stores/LearnTargetRegistry";
import { createDialogStore } from "../../src/stores/DialogStore";
import { createParamStore, type ParamPoster } from "../../src/stores/ParamStore";
import { EffectRack } from "../../src/ui/effects/EffectRack";
import { testPageServices } from "./testPageServices";
import { PageContext } from "../../src/ui/PageContext";
import { MsgTag } from "../../src/host/MsgTag";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
(globalThis as { ResizeObserver?: unknown }).ResizeObserver ??= class {
  observe() {}
  disconnect() {}
};

let container: HTMLDivElement;
let root: Root;
let sent: string[];
let paramStore: ReturnType<typeof createParamStore>;
let learnTargets: ReturnType<typeof createLearnTargetRegistry>;
let dialogStore: ReturnType<typeof createDialogStore>;
let midiLearnStore: ReturnType<typeof testPageServices>["midiLearnStore"];

function renderRack(bridge: HostBridge) {
  sent = [];
  const poster: ParamPoster = {
    beginParamChange: (i) => sent.push(`begin ${i}`),
    setParamValue: (i, v) => sent.push(`set ${i} ${v}`),
    endParamChange: (i) => sent.push(`end ${i}`),
  };
  paramStore = createParamStore(poster);
  const ids = [...Array.from({ length: 45 }, (_, k) => 117 + k), 162, 163, 164, 165, 166, 167];
  paramStore
    .getState()
    .registerParams(ids.map((id) => ({ id, name: `p${id}`, type: "float", min: 0, max: 1, default: 0 })));
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  const page = testPageServices({ bridge, paramStore });
  learnTargets = page.learnTargets;
  dialogStore = page.dialogStore;
  midiLearnStore = page.midiLearnStore;
  act(() =>
    root.render(
      <PageContext.Provider value={page}>
        <EffectRack inInstrument />
      </PageContext.Provider>,
    ),
  );
}

beforeEach(() => renderRack(new HostBridge(null)));

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const panel = () => container.querySelector<HTMLElement>('[data-testid="effect-knobs"]')!;
const labels = () => [...panel().querySelectorAll("[data-control]")].map((e) => e.textContent);

describe("the effect rack", () => {
  it("shows a slot holding type 14 as Off with the placeholder, and keeps its parameters", () => {
    act(() => paramStore.getState().setManyFromHost({ 117: 14 / 15, 118: 0.7 }));
    expect(container.querySelector('[data-handle="1"]')!.textContent).toBe("Off");
    expect(panel().textContent).toBe("— slot 1: Off —");
    expect(paramStore.getState().values[118]).toBe(0.7);
    expect(sent).toEqual([]);
  });

  it("registers each shown knob as the MIDI learn target of its parameter", () => {
    act(() => paramStore.getState().setManyFromHost({ 117: 4 / 15, 118: 0 }));
    const knobIds = () => [...learnTargets.getState().targets.keys()].filter((id) => /^effect:slot\d:p/.test(id));
    const ids = knobIds();
    expect(ids).toContain("effect:slot0:p0");
    expect(ids.every((id) => id.startsWith("effect:slot0:p"))).toBe(true);
    expect(ids.length).toBe(panel().querySelectorAll("[data-control]").length);
    act(() => paramStore.getState().setManyFromHost({ 117: 0 }));
    expect(knobIds()).toEqual([]);
  });

  it("registers each slot's type and bypass and the chain lock as MIDI learn targets", () => {
    const ids = [...learnTargets.getState().targets.keys()];
    for (let n = 0; n < 5; n++)
      expect(ids).toEqual(expect.arrayContaining([`effect:slot${n}:type`, `effect:slot${n}:bypass`]));
    expect(ids).toEqual(expect.arrayContaining(["param:effect-chain-lock", "param:patch-volume"]));
    const bypass = learnTargets.getState().targets.get("effect:slot2:bypass")![0];
    expect(bypass.getAttribute("data-bypass")).toBe("3");
    const type = learnTargets.getState().targets.get("effect:slot2:type")![0];
    expect(type.querySelector('[data-menu="3"]')).not.toBeNull();
    expect(type.contains(bypass)).toBe(false);
  });

  it("while learning, the learn panel takes the place of the chain lock and the patch volume, which stay learnable", () => {
    const rightColumn = () => ({
      lock: container.querySelector('[data-control="EFFECT LOCK"]') !== null,
      volume: container.querySelector('[data-param="168"]') !== null,
      panel: container.querySelector('[data-testid="learn-panel"]')?.textContent ?? null,
      ccLearn: container.querySelector('[data-testid="cc-learn"]') !== null,
    });
    expect(rightColumn()).toMatchObject({ lock: true, volume: true, panel: null, ccLearn: true });
    act(() => midiLearnStore.getState().startLearning());
    expect(rightColumn()).toMatchObject({ lock: false, volume: false, ccLearn: false });
    expect(rightColumn().panel).toMatch(/^MIDI CC Learn.*SAVE.*LOAD.*CLEAR.*CLOSE.*SET DEFAULT.*Knob Mode/);
    // Their learn targets stand beside the chain's caption meanwhile.
    const target = (id: string) => learnTargets.getState().targets.get(id)?.[0];
    expect(target("param:effect-chain-lock")?.getAttribute("data-learn-stand-in")).toBe("EFFECT LOCK");
    expect(target("param:patch-volume")?.getAttribute("data-learn-stand-in")).toBe("PATCH VOLUME");
    act(() => container.querySelector<HTMLElement>('[data-testid="learn-close"]')!.click());
    expect(rightColumn()).toMatchObject({ lock: true, volume: true, panel: null, ccLearn: true });
    expect(container.querySelector("[data-learn-stand-in]")).toBeNull();
    expect(target("param:effect-chain-lock")?.getAttribute("data-control")).toBe("EFFECT LOCK");
  });

  // A notch moves a knob by 0.02 (0.004 with Shift), and a selector by one
  // of its options, so that each notch shows; either way only the value is
  // sent. `at` is the parameter's place in slot 1 (1 + P). A notch is 100
  // pixels or a line, whether it comes whole or in parts (a touchpad, a
  // high-resolution wheel).
  const px = (...deltas: number[]) => deltas.map((deltaY) => ({ deltaY, deltaMode: 0 }));
  const lines = (...deltas: number[]) => deltas.map((deltaY) => ({ deltaY, deltaMode: 1 }));
  it.each([
    ["Delay Feedback up", 4, 5, 0.4, px(-100), false, 0.42],
    ["Delay Feedback down, fine", 4, 5, 0.4, px(100), true, 0.396],
    ["Delay Feedback up, a notch in four parts", 4, 5, 0.4, px(-25, -25, -25, -25), false, 0.42],
    ["Delay Feedback up, a line", 4, 5, 0.4, lines(-1), false, 0.42],
    ["Delay Feedback up, three lines at once", 4, 5, 0.4, lines(-3), false, 0.46],
    ["Delay Mode (Sync, Free) up", 4, 1, 0, px(-100), false, 1],
    ["Delay Time (12 divisions) down", 4, 2, 0.5455, px(100), false, 5 / 11],
    ["Delay Time (12 divisions) down, a notch in four parts", 4, 2, 0.5455, px(25, 25, 25, 25), false, 5 / 11],
    ["Delay Time (12 divisions) down, a line in halves", 4, 2, 0.5455, lines(0.5, 0.5), false, 5 / 11],
    ["Phaser Stages (4 options) up, fine", 5, 4, 0, px(-100), true, 1 / 3],
  ])("a wheel notch on %s", (_name, type, at, start, turns, shiftKey, expected) => {
    act(() => paramStore.getState().setManyFromHost({ 117: type / 15, 118: 0, [117 + at]: start }));
    const knob = panel().querySelector<HTMLElement>(`[data-param="${117 + at}"]`)!;
    for (const turn of turns)
      act(() => knob.dispatchEvent(new WheelEvent("wheel", { ...turn, shiftKey, bubbles: true, cancelable: true })));
    expect(sent).toHaveLength(1);
    const [what, idx, value] = sent[0].split(" ");
    expect([what, Number(idx)]).toEqual(["set", 117 + at]);
    expect(Number(value)).toBeCloseTo(expected, 9);
  });

  it("a part notch turned back is dropped", () => {
    act(() => paramStore.getState().setManyFromHost({ 117: 4 / 15, 118: 0, 122: 0.4 }));
    const knob = panel().querySelector<HTMLElement>('[data-param="122"]')!;
    for (const deltaY of [-75, 50, -50])
      act(() => knob.dispatchEvent(new WheelEvent("wheel", { deltaY, bubbles: true, cancelable: true })));
    expect(sent).toEqual([]);
  });

  it("shows the synced Delay time with Sync and the one in ms with Free", () => {
    act(() => paramStore.getState().setManyFromHost({ 117: 4 / 15, 118: 0, 119: 0.5455, 120: 0.7707 }));
    expect(labels()).toContain("Time1/8");
    act(() => paramStore.getState().setFromHost(118, 1));
    expect(labels().filter((l) => l!.startsWith("Time"))).toEqual(["Time350 ms"]);
  });

  it("bypass dims the knob panel, writes one gesture, and the knobs still show", () => {
    act(() => paramStore.getState().setManyFromHost({ 117: 7 / 15 }));
    act(() => container.querySelector<HTMLElement>('[data-bypass="1"]')!.click());
    expect(sent).toEqual(["begin 163", "set 163 1", "end 163"]);
    expect(panel().style.opacity).toBe("0.45");
    expect(panel().querySelectorAll('[role="slider"]').length).toBe(6);
  });

  it("choosing a type from slot 2's menu writes it and its defaults and selects slot 2", () => {
    act(() => container.querySelector<HTMLElement>('[data-menu="2"]')!.click());
    act(() => document.querySelector<HTMLElement>('[data-testid="effect-type-menu"] [data-type="9"]')!.click());
    expect(sent).toEqual([
      ...["begin 126", `set 126 ${9 / 15}`, "end 126"],
      ...["begin 127", "set 127 0.25", "end 127"],
      ...["begin 128", "set 128 0.1667", "end 128"],
      ...["begin 129", "set 129 0.5", "end 129"],
      ...["begin 130", "set 130 1", "end 130"],
    ]);
    expect(document.querySelector('[data-testid="effect-type-menu"]')).toBeNull();
    expect(container.querySelector('[data-selected="true"]')!.getAttribute("data-slot")).toBe("2");
    expect(labels()).toEqual(["AlgoOverdrive", "Drive6.0 dB", "Output0.0 dB", "Mix100 %"]);
  });
});

describe("the effect chain's paste through the host", () => {
  let posted: PageMessage[];
  let bridge: HostBridge;

  beforeEach(() => {
    vi.useFakeTimers();
    act(() => root.unmount());
    container.remove();
    posted = [];
    bridge = new HostBridge({ post: (m) => posted.push(m) });
    renderRack(bridge);
  });
  afterEach(() => vi.useRealTimers());

  const pasteButton = () => container.querySelector<HTMLElement>('[data-chain="paste"]')!;
  const clipState = () => container.querySelector("[data-chain-clip]")!.getAttribute("data-chain-clip");
  const reads = () => posted.filter((m) => m.msgTag === MsgTag.ClipboardReadRequest).length;

  it("a host that never answers makes the paste fail after 1500 ms with the read-failure dialog", async () => {
    act(() => pasteButton().click());
    expect(reads()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1499));
    expect(dialogStore.getState().open).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(dialogStore.getState().open?.options).toMatchObject({
      title: "Couldn't paste",
      content: "Failed to read the clipboard.",
    });
    expect(sent).toEqual([]);
  });

  it("two quick pastes: the first is rejected, the second pastes the host's text", async () => {
    const chain = copyChain({ 117: 4 / 15, 118: 0.25 });
    act(() => pasteButton().click());
    await act(async () => pasteButton().click());
    expect(clipState()).toBe("rejected");
    await act(async () => bridge.settleClipboardRead(chain));
    expect(clipState()).toBe("pasted");
    expect(sent).toContain(`set 117 ${4 / 15}`);
    expect(sent).toContain("set 118 0.25");
    expect(dialogStore.getState().open).toBeNull();
  });
});
