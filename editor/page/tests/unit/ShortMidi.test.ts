import { describe, expect, it } from "vitest";
import { modWheelMidi, pitchBendMidi, volumeMidi } from "../../src/host/ShortMidi";

describe("short MIDI of the performance controls", () => {
  it.each([
    [0, [176, 7, 0]],
    [0.5, [176, 7, 64]],
    [1, [176, 7, 127]],
    [1.5, [176, 7, 127]],
    [-0.2, [176, 7, 0]],
  ])("volume %d", (v, bytes) => expect(volumeMidi(v)).toEqual(bytes));

  it.each([
    [0, [176, 1, 0]],
    [0.25, [176, 1, 32]],
    [1, [176, 1, 127]],
  ])("modulation wheel %d", (v, bytes) => expect(modWheelMidi(v)).toEqual(bytes));

  it.each([
    [0, [224, 0, 0]],
    [0.5, [224, 0, 64]],
    [1, [224, 127, 127]],
    [2, [224, 127, 127]],
    [0.25, [224, 0, 32]],
  ])("pitch bend %d", (v, bytes) => expect(pitchBendMidi(v)).toEqual(bytes));
});
