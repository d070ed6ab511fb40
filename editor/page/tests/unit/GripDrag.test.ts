import { describe, expect, it } from "vitest";
import { GripDrag, gripDragSize } from "../../src/instrument/GripDrag";

describe("the size a grip drag asks for", () => {
  it.each<[string, [number, number], number, number, boolean, [number, number]]>([
    ["grows with the pointer", [1180, 760], 40, 20, false, [1220, 780]],
    ["stops at the minimum 910 x 650", [1180, 760], -400, -300, false, [910, 650]],
    ["stops at 1000 high while the tones are expanded", [1180, 1100], 0, -300, true, [1180, 1000]],
    ["stops at the maximum", [99990, 99990], 50, 50, false, [100000, 100000]],
    ["a window smaller than the minimum is raised to it", [800, 600], 0, 0, false, [910, 650]],
  ])("%s", (_name, start, dx, dy, expanded, size) => {
    expect(gripDragSize(start, dx, dy, expanded)).toEqual(size);
  });
});

function dragFrom(point: [number, number], size: [number, number]) {
  const sent: string[] = [];
  let queued: (() => void) | null = null;
  let handle = 0;
  const grip = new GripDrag(point, size, (w, h) => sent.push(`${w}x${h}`), {
    request: (run) => {
      queued = run;
      return ++handle;
    },
    cancel: () => (queued = null),
  });
  const frame = () => {
    const run = queued;
    queued = null;
    run?.();
  };
  return { grip, sent, frame, framePending: () => queued !== null };
}

describe("a grip drag", () => {
  it("sends the newest size once per frame", () => {
    const { grip, sent, frame } = dragFrom([1000, 700], [1180, 760]);
    grip.move([1010, 705], false);
    grip.move([1020, 710], false);
    frame();
    grip.move([1030, 715], false);
    frame();
    frame();
    expect(sent).toEqual(["1200x770", "1210x775"]);
  });

  it("ending at the size of the last frame sends nothing more", () => {
    const { grip, sent, frame } = dragFrom([1000, 700], [1180, 760]);
    grip.move([1010, 705], false);
    frame();
    grip.end();
    expect(sent).toEqual(["1190x765"]);
  });

  it("a release between frames sends the final size exactly once", () => {
    const { grip, sent, frame, framePending } = dragFrom([1000, 700], [1180, 760]);
    grip.move([1010, 705], false);
    frame();
    grip.move([1050, 725], false);
    grip.end();
    expect(framePending()).toBe(false);
    frame();
    expect(sent).toEqual(["1190x765", "1230x785"]);
  });

  it("a drag back to the start size, or one that stays at a limit, sends nothing", () => {
    const { grip, sent, frame } = dragFrom([1000, 700], [910, 650]);
    grip.move([900, 600], false);
    frame();
    grip.move([1000, 700], false);
    grip.end();
    expect(sent).toEqual([]);
  });
});
