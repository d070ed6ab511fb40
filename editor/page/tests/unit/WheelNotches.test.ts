import { describe, expect, it } from "vitest";
import { createWheelNotches, type WheelTurn } from "../../src/ui/instrument/Gestures";

const turns = (webKitHost: boolean, list: WheelTurn[]) => {
  const notchesOf = createWheelNotches(webKitHost);
  return list.map(notchesOf);
};

describe("wheel notches", () => {
  it.each([
    ["a notch of 100 pixels, down", [{ deltaY: 100, deltaMode: 0 }], [-1]],
    ["a notch in four parts, up", Array(4).fill({ deltaY: -25, deltaMode: 0 }), [0, 0, 0, 1]],
    ["a notch in three parts (a rounding error short)", Array(3).fill({ deltaY: 100 / 3, deltaMode: 0 }), [0, 0, -1]],
    ["a fast turn of three notches in one event", [{ deltaY: -300, deltaMode: 0 }], [3]],
    ["a line", [{ deltaY: 1, deltaMode: 1 }], [-1]],
    ["a page", [{ deltaY: -1, deltaMode: 2 }], [1]],
    ["a part notch, then the other way", [-60, 30, 30, 40].map((deltaY) => ({ deltaY, deltaMode: 0 })), [0, 0, 0, -1]],
  ])("%s", (_name, list, expected) => {
    expect(turns(false, list)).toEqual(expected);
  });

  // WebKitGTK turns a notch into 40 to 44 pixels: it counts the notches
  // itself, 120 to a notch, parts from a touchpad included.
  it("in a WebKit host each notch of WebKit's counts, whatever its pixels", () => {
    expect(turns(true, Array(3).fill({ deltaY: 44, deltaMode: 0, wheelDeltaY: -120 }))).toEqual([-1, -1, -1]);
    expect(turns(true, Array(4).fill({ deltaY: -11, deltaMode: 0, wheelDeltaY: 30 }))).toEqual([0, 0, 0, 1]);
  });

  it("elsewhere the pixels count (a browser that reports every event as a whole notch)", () => {
    expect(turns(false, Array(4).fill({ deltaY: -25, deltaMode: 0, wheelDeltaY: 120 }))).toEqual([0, 0, 0, 1]);
  });
});
