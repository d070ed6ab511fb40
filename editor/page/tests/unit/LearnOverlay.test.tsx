// The MIDI learn overlay: one box per learn target on screen, selection by
// click, a typed controller number, and nothing for hidden or empty controls.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createMidiLearnStore } from "../../src/stores/MidiLearnStore";
import { LearnOverlay, measureBoxes } from "../../src/ui/instrument/LearnOverlay";
import { testPageServices } from "./testPageServices";
import { PageContext, type PageServices } from "../../src/ui/PageContext";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
(globalThis as { ResizeObserver?: unknown }).ResizeObserver ??= class {
  observe() {}
  disconnect() {}
};

let container: HTMLDivElement;
let root: Root;
let sent: object[];
let page: PageServices;

function control(rect: { left: number; top: number; width: number; height: number }, style = "") {
  const el = document.createElement("div");
  el.setAttribute("style", style);
  el.getBoundingClientRect = () =>
    ({ ...rect, right: rect.left + rect.width, bottom: rect.top + rect.height, x: rect.left, y: rect.top }) as DOMRect;
  document.body.appendChild(el);
  return el;
}

beforeEach(() => {
  sent = [];
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  page = testPageServices({
    midiLearnStore: createMidiLearnStore({ sendMidiLearnRequest: (r) => sent.push(r) }),
  });
});

afterEach(() => {
  act(() => root.unmount());
  document.body.innerHTML = "";
});

const render = () =>
  act(() =>
    root.render(
      <PageContext.Provider value={page}>
        <LearnOverlay />
      </PageContext.Provider>,
    ),
  );
const box = (id: string) => document.querySelector(`[data-learn-target="${id}"]`) as HTMLElement | null;
const label = (id: string) => box(id)?.querySelector("[data-learn-label]")?.textContent;

describe("the learn overlay", () => {
  it("draws nothing while learning is off", () => {
    page.learnTargets
      .getState()
      .register("param:upper:vcf.cutoff", control({ left: 10, top: 10, width: 20, height: 80 }));
    render();
    expect(document.querySelector('[data-testid="learn-overlay"]')).toBeNull();
  });

  it("boxes shown controls grown by 2 px, once per id, and skips hidden and empty ones", () => {
    const reg = page.learnTargets.getState();
    reg.register("param:upper:vcf.cutoff", control({ left: 10, top: 20, width: 30, height: 80 }));
    reg.register("param:oct-shift", control({ left: 100, top: 20, width: 40, height: 60 }, "display: none"));
    reg.register("param:oct-shift", control({ left: 200, top: 20, width: 40, height: 60 }));
    reg.register("param:glide", control({ left: 300, top: 20, width: 0, height: 0 }));
    reg.register("param:balance", control({ left: 400, top: 20, width: 40, height: 40 }, "opacity: 0"));
    page.midiLearnStore.getState().applyState({ active: true, selectedParamIdx: null, assignments: { "6": 12 } });
    render();
    const boxes = [...document.querySelectorAll("[data-learn-target]")].map((e) => e.getAttribute("data-learn-target"));
    expect(boxes.sort()).toEqual(["param:oct-shift", "param:upper:vcf.cutoff"]);
    const cutoff = box("param:upper:vcf.cutoff")!;
    expect([cutoff.style.left, cutoff.style.top, cutoff.style.width, cutoff.style.height]).toEqual([
      "8px",
      "18px",
      "34px",
      "84px",
    ]);
    expect(box("param:oct-shift")!.style.left).toBe("198px");
    expect(label("param:upper:vcf.cutoff")).toBe("\u2014");
    expect(label("param:oct-shift")).toBe("12");
    expect(box("param:oct-shift")!.querySelector('[title="Clear CC assignment"]')).not.toBeNull();
  });

  it("a click selects, a typed number assigns, Escape deselects; clicks never reach the control", () => {
    const el = control({ left: 10, top: 20, width: 30, height: 80 });
    let reached = 0;
    document.body.addEventListener("click", () => reached++);
    page.learnTargets.getState().register("param:lower:vcf.cutoff", el);
    page.midiLearnStore.getState().startLearning();
    render();
    act(() => box("param:lower:vcf.cutoff")!.click());
    expect(sent.at(-1)).toEqual({ op: "selectTarget", paramIdx: 78 });
    expect(label("param:lower:vcf.cutoff")).toBe("?");
    const input = document.querySelector('[data-testid="learn-entry"] input') as HTMLInputElement;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      setValue.call(input, "2a00");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(input.value).toBe("200");
    act(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(sent.at(-1)).toEqual({ op: "assign", paramIdx: 78, cc: 127 });
    expect(label("param:lower:vcf.cutoff")).toBe("127");
    act(() => box("param:lower:vcf.cutoff")!.click());
    const again = document.querySelector('[data-testid="learn-entry"] input') as HTMLInputElement;
    act(() => again.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
    expect(sent.at(-1)).toEqual({ op: "selectTarget", paramIdx: null });
    expect(document.querySelector('[data-testid="learn-entry"]')).toBeNull();
    expect(reached).toBe(0);
  });

  it.each([
    ["12.6", "12.6", 13],
    ["12.4", "12.4", 12],
    ["1.2.3", "1.23", 1],
    ["7a", "7", 7],
    ["300", "300", 127],
  ])("a typed %j reads %j in the field and assigns %i", (typed, shown, cc) => {
    page.learnTargets
      .getState()
      .register("param:upper:vcf.cutoff", control({ left: 10, top: 20, width: 30, height: 80 }));
    page.midiLearnStore.getState().startLearning();
    render();
    act(() => box("param:upper:vcf.cutoff")!.click());
    const input = document.querySelector('[data-testid="learn-entry"] input') as HTMLInputElement;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      setValue.call(input, typed);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(input.value).toBe(shown);
    act(() => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    expect(sent.at(-1)).toEqual({ op: "assign", paramIdx: 29, cc });
  });

  it("Escape on the page deselects the selected target first, then leaves learning", () => {
    page.learnTargets
      .getState()
      .register("param:upper:vcf.cutoff", control({ left: 10, top: 20, width: 30, height: 80 }));
    page.midiLearnStore.getState().applyState({ active: true, selectedParamIdx: 29, assignments: {} });
    render();
    const escape = () => act(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    escape();
    expect(sent).toEqual([{ op: "selectTarget", paramIdx: null }]);
    expect(document.querySelector('[data-testid="learn-overlay"]')).not.toBeNull();
    escape();
    expect(sent.at(-1)).toEqual({ op: "setActive", active: false });
    expect(document.querySelector('[data-testid="learn-overlay"]')).toBeNull();
    escape();
    expect(sent).toHaveLength(2);
  });

  it("Escape meant for an open menu leaves learning on", () => {
    page.midiLearnStore.getState().startLearning();
    render();
    const menu = document.createElement("div");
    menu.setAttribute("role", "menu");
    document.body.appendChild(menu);
    act(() => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(page.midiLearnStore.getState().active).toBe(true);
  });

  it("moves a label that would cover the label of a box just above it below that one", () => {
    const targets = new Map<string, HTMLElement[]>([
      ["param:upper:lfo-1.sync", [control({ left: 10, top: 20, width: 26, height: 12 })]],
      ["param:upper:lfo-1.rate", [control({ left: 4, top: 33, width: 40, height: 200 })]],
      ["param:upper:lfo-1.delay", [control({ left: 50, top: 33, width: 40, height: 200 })]],
    ]);
    const boxes = Object.fromEntries(measureBoxes(targets).map((b) => [b.id, b]));
    const sync = boxes["param:upper:lfo-1.sync"];
    const rate = boxes["param:upper:lfo-1.rate"];
    expect(sync.labelTop).toBe(2);
    expect(rate.top + rate.labelTop).toBe(sync.top + sync.labelTop + 17 + 1);
    // A neighbour beside it keeps its label at the top.
    expect(boxes["param:upper:lfo-1.delay"].labelTop).toBe(2);
    // The switch's box, and its label, which reaches into the rate's box,
    // lie above the rate's: a click there is the switch's.
    expect(sync.layer).toBeGreaterThan(rate.layer);
  });
});
