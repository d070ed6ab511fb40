import { describe, expect, it } from "vitest";
import { installZoomGuard } from "../../src/host/ZoomGuard";

installZoomGuard(window);

function keydown(init: KeyboardEventInit): { prevented: boolean; reachedPage: boolean } {
  let reachedPage = false;
  const listener = () => (reachedPage = true);
  document.body.addEventListener("keydown", listener);
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  document.body.removeEventListener("keydown", listener);
  return { prevented: event.defaultPrevented, reachedPage };
}

describe("zoom suppression", () => {
  it.each([
    [{ ctrlKey: true, key: "=" }, true],
    [{ ctrlKey: true, key: "+" }, true],
    [{ metaKey: true, key: "-" }, true],
    [{ ctrlKey: true, key: "_" }, true],
    [{ ctrlKey: true, key: "0" }, true],
    [{ ctrlKey: true, key: "ß", code: "Minus" }, true],
    [{ ctrlKey: true, key: "x", code: "NumpadAdd" }, true],
    [{ ctrlKey: true, key: "à", code: "Digit0" }, true],
    [{ key: "=" }, false],
    [{ shiftKey: true, key: "+" }, false],
    [{ ctrlKey: true, key: "z", code: "KeyZ" }, false],
  ])("keydown %j is swallowed: %s", (init, swallowed) => {
    expect(keydown(init)).toEqual({ prevented: swallowed, reachedPage: !swallowed });
  });

  it("a wheel turn with Ctrl is prevented, a plain one is not", () => {
    const zoom = new WheelEvent("wheel", { ctrlKey: true, deltaY: -100, cancelable: true, bubbles: true });
    const scroll = new WheelEvent("wheel", { deltaY: -100, cancelable: true, bubbles: true });
    document.body.dispatchEvent(zoom);
    document.body.dispatchEvent(scroll);
    expect(zoom.defaultPrevented).toBe(true);
    expect(scroll.defaultPrevented).toBe(false);
  });
});
