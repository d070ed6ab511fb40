import { describe, expect, it } from "vitest";
import {
  createEditorStore,
  isPatchModified,
  isSameToneInBothSlots,
  sendBankStateOnChange,
  type Scheduler,
} from "../../src/stores/EditorStore";

// Timers and frames run by hand.
function manualScheduler() {
  let now = 0;
  let id = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  const frames: (() => void)[] = [];
  const scheduler: Scheduler = {
    setTimeout: (fn, ms) => (timers.set(++id, { at: now + ms, fn }), id),
    clearTimeout: (t) => void timers.delete(t as number),
    requestAnimationFrame: (fn) => frames.push(fn),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const [key, t] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
      if (t.at <= now && timers.has(key)) {
        timers.delete(key);
        t.fn();
      }
    }
  };
  const frame = () => frames.splice(0).forEach((f) => f());
  return { scheduler, advance, frame };
}

function setup() {
  const clock = manualScheduler();
  const store = createEditorStore(clock.scheduler);
  const sent: Record<string, unknown>[] = [];
  sendBankStateOnChange(store, (json) => sent.push(JSON.parse(json)));
  return { store, sent, ...clock };
}

describe("BankState messages", () => {
  it("are not sent for the edit target alone; the next change carries it", () => {
    const { store, sent } = setup();
    store.getState().setEditTarget("lowerTone");
    expect(sent).toEqual([]);
    store.getState().toggleLink();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ editTarget: "lowerTone", linkEnabled: false });
    expect(Object.keys(sent[0])).toEqual([
      "patch",
      "upperTone",
      "lowerTone",
      "editTarget",
      "linkEnabled",
      "expandedTones",
      "loadedPerfParams",
      "loadedPatchUpperToneParams",
      "loadedPatchLowerToneParams",
      "loadedUpperToneParams",
      "loadedLowerToneParams",
      "patchUpperTonePath",
      "patchLowerTonePath",
    ]);
  });

  it("are not sent for view-only changes or while restoring", () => {
    const { store, sent } = setup();
    store.getState().setLoadingPreset(true);
    store.getState().setToneNavCursor("upper", 3);
    store.getState().restore({ linkEnabled: false, patch: { name: "P", path: "/p.onp" } }, 1200);
    expect(sent).toEqual([]);
    expect(store.getState().patch).toEqual({ name: "P", path: "/p.onp" });
  });

  it("are sent for snapshot changes", () => {
    const { store, sent } = setup();
    store.getState().takeBaseline({ 3: 0.25, 29: 0.5 });
    expect(sent).toHaveLength(1);
    expect((sent[0].loadedPerfParams as Record<string, number>)["3"]).toBe(0.25);
    expect((sent[0].loadedUpperToneParams as Record<string, number>)["29"]).toBe(0.5);
    store.getState().takeBaseline({ 3: 1 });
    expect(sent).toHaveLength(1);
  });
});

describe("restore", () => {
  it.each([
    [1200, true],
    [900, false],
    [0, true],
    [undefined, true],
  ])("with expandedTones on a screen %s px high opens expanded: %s", (height, expanded) => {
    const { store } = setup();
    store.getState().restore({ expandedTones: true }, height);
    expect(store.getState().expandedTones).toBe(expanded);
    expect(store.getState().renderedLower).toBe(expanded);
  });

  it("falls back to the tone snapshots for missing patch-tone snapshots", () => {
    const { store } = setup();
    store.getState().restore({ loadedUpperToneParams: { "29": 0.5 }, loadedLowerToneParams: { "29": 0.25 } }, 1200);
    expect(store.getState().loadedPatchUpperToneParams).toEqual({ "29": 0.5 });
    expect(store.getState().loadedPatchLowerToneParams).toEqual({ "29": 0.25 });
  });
});

describe("expand animation", () => {
  it("hides the upper panel, adds the lower one after 180 ms and shows both two frames later", () => {
    const { store, advance, frame } = setup();
    store.getState().setExpandedTones(true);
    expect(store.getState()).toMatchObject({ upperHidden: true, renderedLower: false, expandedTones: false });
    advance(180);
    expect(store.getState().renderedLower).toBe(true);
    frame();
    frame();
    expect(store.getState()).toMatchObject({ upperHidden: false, expandedTones: true });
    store.getState().setExpandedTones(false);
    expect(store.getState().expandedTones).toBe(false);
    advance(200);
    expect(store.getState().upperHidden).toBe(true);
    advance(180);
    expect(store.getState().renderedLower).toBe(false);
    frame();
    frame();
    expect(store.getState().upperHidden).toBe(false);
  });

  it("is cancelled by a restore", () => {
    const { store, advance } = setup();
    store.getState().setExpandedTones(true);
    store.getState().restore({ expandedTones: false }, 1200);
    advance(500);
    expect(store.getState().renderedLower).toBe(false);
  });
});

describe("modified mark and same tone", () => {
  it("follows the performance and both tones' values against the loaded snapshots", () => {
    const { store } = setup();
    const values: Record<number, number> = { 3: 0, 29: 0.5, 78: 0.25, 117: 0 };
    expect(isPatchModified(store.getState(), values)).toBe(false);
    store
      .getState()
      .markPatchLoaded({ name: "P", path: "/p" }, { name: "U", path: "/u" }, { name: "L", path: "/l" }, values);
    expect(isPatchModified(store.getState(), values)).toBe(false);
    expect(isPatchModified(store.getState(), { ...values, 78: 0.3 })).toBe(true);
    expect(isPatchModified(store.getState(), { ...values, 117: 1 / 15 })).toBe(true);
    expect(isPatchModified(store.getState(), { ...values, 0: 0.9, 115: 1 })).toBe(false);
    store.getState().setLoadingPreset(true);
    expect(isPatchModified(store.getState(), { ...values, 78: 0.3 })).toBe(false);
  });

  it.each([
    ["/lib/a.onp#u", "/lib/a.onp#u", {}, {}, true],
    ["/lib/a.onp#u", "/lib/b.onp#u", {}, {}, false],
    ["embedded:x#upper", "embedded:x#lower", { "29": 0.5 }, { "29": 0.5 + 1e-10 }, true],
    ["embedded:x#upper", "embedded:x#lower", { "29": 0.5 }, { "29": 0.6 }, false],
    ["embedded:x#upper", "embedded:y#lower", { "29": 0.5 }, { "29": 0.5 }, false],
    [null, null, {}, {}, false],
  ])("%s and %s are the same tone: %s", (a, b, snapA, snapB, same) => {
    const { store } = setup();
    store.setState({
      upperTone: { name: "A", path: a },
      lowerTone: { name: "B", path: b },
      loadedUpperToneParams: snapA,
      loadedLowerToneParams: snapB,
    });
    expect(isSameToneInBothSlots(store.getState())).toBe(same);
  });
});
