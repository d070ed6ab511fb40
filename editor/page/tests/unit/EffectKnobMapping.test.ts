import { describe, expect, it } from "vitest";
import { effectNormalized, effectPlainValue, effectReadout, knobVisible } from "../../src/effects/EffectKnobMapping";
import { EffectTypes, TypeMenuOrder, effectTypeOf } from "../../src/effects/EffectTypes";

// Every knob of every type: readouts at normalized 0, 0.5 and 1 (from the
// knob table's ranges, curves, centres, decimals and option names; an exact
// half rounds up: 48.5 % reads 49 %).
const readouts: [string, number, string, string, string][] = [
  ["Synth Chorus", 0, "60", "106", "106"],
  ["Synth Chorus", 1, "I", "II", "I+II"],
  ["Synth Chorus", 2, "0 %", "100 %", "200 %"],
  ["Synth Chorus", 3, "0 %", "50 %", "100 %"],
  ["Studio Chorus", 0, "1", "3", "4"],
  ["Studio Chorus", 1, "0 %", "100 %", "200 %"],
  ["Pitch Chorus", 0, "-50.0 cent", "0.0 cent", "50.0 cent"],
  ["Pitch Chorus", 1, "-50.0 cent", "0.0 cent", "50.0 cent"],
  ["Pitch Chorus", 2, "0.0 ms", "250.0 ms", "500.0 ms"],
  ["Pitch Chorus", 3, "0.0 ms", "250.0 ms", "500.0 ms"],
  ["Pitch Chorus", 4, "0 %", "50 %", "100 %"],
  ["Pitch Chorus", 5, "0.05 Hz", "0.55 Hz", "6.00 Hz"],
  ["Pitch Chorus", 6, "0 %", "50 %", "100 %"],
  ["Pitch Chorus", 7, "0 %", "50 %", "100 %"],
  ["Digital Chorus", 0, "0.05 Hz", "0.55 Hz", "6.00 Hz"],
  ["Digital Chorus", 1, "0 %", "50 %", "100 %"],
  ["Digital Chorus", 5, "1", "3", "4"],
  ["Digital Chorus", 6, "0 %", "50 %", "100 %"],
  ["Digital Chorus", 2, "0 %", "100 %", "200 %"],
  ["Digital Chorus", 3, "0 %", "50 %", "100 %"],
  ["Digital Chorus", 4, "0 %", "50 %", "100 %"],
  ["Delay", 0, "Sync", "Free", "Free"],
  ["Delay", 1, "1/64", "1/8", "1/2"],
  ["Delay", 2, "1 ms", "45 ms", "2000 ms"],
  ["Delay", 3, "Mono", "Ping-Pong", "Ping-Pong"],
  ["Delay", 4, "0 %", "48 %", "95 %"],
  ["Delay", 5, "500 Hz", "3000 Hz", "18000 Hz"],
  ["Delay", 6, "0 %", "100 %", "200 %"],
  ["Delay", 7, "0 %", "50 %", "100 %"],
  ["Phaser", 0, "0.05 Hz", "0.71 Hz", "10.00 Hz"],
  ["Phaser", 1, "0 %", "50 %", "100 %"],
  ["Phaser", 2, "0 %", "49 %", "97 %"],
  ["Phaser", 3, "4", "8", "12"],
  ["Phaser", 4, "200 Hz", "894 Hz", "4000 Hz"],
  ["Phaser", 5, "Mono", "Stereo", "Stereo"],
  ["Phaser", 6, "0 %", "50 %", "100 %"],
  ["Phaser", 7, "0.50", "1.41", "4.00"],
  ["Flanger", 0, "0.05 Hz", "0.63 Hz", "8.00 Hz"],
  ["Flanger", 1, "0 %", "50 %", "100 %"],
  ["Flanger", 2, "0 %", "49 %", "97 %"],
  ["Flanger", 3, "0.50 ms", "2.45 ms", "12.00 ms"],
  ["Flanger", 4, "Mono", "Stereo", "Stereo"],
  ["Flanger", 5, "0 %", "50 %", "100 %"],
  ["Flanger", 6, "Normal", "Inv", "Inv"],
  ["Flanger", 7, "Off", "On", "On"],
  ["EQ", 0, "-36.0 dB", "0.0 dB", "12.0 dB"],
  ["EQ", 1, "50 Hz", "158 Hz", "500 Hz"],
  ["EQ", 2, "-36.0 dB", "0.0 dB", "12.0 dB"],
  ["EQ", 3, "200 Hz", "1000 Hz", "5000 Hz"],
  ["EQ", 4, "-36.0 dB", "0.0 dB", "12.0 dB"],
  ["EQ", 5, "2000 Hz", "4899 Hz", "12000 Hz"],
  ["Compressor", 5, "Clean", "FET", "Vari-Mu"],
  ["Compressor", 0, "-60.0 dB", "-30.0 dB", "0.0 dB"],
  ["Compressor", 1, "1.0 :1", "5.8 :1", "20.0 :1"],
  ["Compressor", 6, "0 dB", "12 dB", "24 dB"],
  ["Compressor", 2, "0.1 ms", "4.5 ms", "200.0 ms"],
  ["Compressor", 3, "5 ms", "71 ms", "1000 ms"],
  ["Compressor", 4, "0 %", "50 %", "100 %"],
  ["Distortion", 0, "Clip", "Waveshaper", "Tape"],
  ["Distortion", 1, "0.0 dB", "18.0 dB", "36.0 dB"],
  ["Distortion", 2, "-24.0 dB", "0.0 dB", "12.0 dB"],
  ["Distortion", 3, "0 %", "50 %", "100 %"],
  ["Reverb", 0, "Hall", "Plate", "Room"],
  ["Reverb", 1, "0 ms", "100 ms", "200 ms"],
  ["Reverb", 2, "0.3 s", "1.7 s", "10.0 s"],
  ["Reverb", 3, "0 %", "50 %", "100 %"],
  ["Reverb", 4, "0 %", "50 %", "100 %"],
  ["Reverb", 5, "0 %", "50 %", "100 %"],
  ["Reverb", 6, "0 %", "100 %", "200 %"],
  ["Reverb", 7, "0 %", "50 %", "100 %"],
  ["Arpeggiator", 0, "Up", "Random", "Chord"],
  ["Arpeggiator", 1, "1 Oct", "3 Oct", "4 Oct"],
  ["Arpeggiator", 2, "1/64", "1/8", "1/2"],
  ["Arpeggiator", 3, "5 %", "53 %", "100 %"],
  ["Arpeggiator", 4, "50 %", "63 %", "75 %"],
  ["Arpeggiator", 5, "Off", "On", "On"],
]; // prettier-ignore

const knobOf = (name: string, p: number) => {
  const type = EffectTypes.find((t) => t.name === name)!;
  return type.knobs.find((k) => k.paramOffset === p)!;
};

describe("effect knob mappings", () => {
  it("covers all 76 knobs of the 12 types", () => {
    expect(EffectTypes.slice(1).reduce((n, t) => n + t.knobs.length, 0)).toBe(76);
    expect(readouts.length).toBe(76);
    expect(new Set(EffectTypes.flatMap((t) => t.knobs.map((k) => k.hintKey))).size).toBe(76);
  });

  it.each(readouts)("%s P%i reads %s, %s, %s at 0, 0.5, 1", (name, p, r0, r5, r1) => {
    const knob = knobOf(name, p);
    expect([0, 0.5, 1].map((v) => effectReadout(knob, v))).toEqual([r0, r5, r1]);
  });

  it.each(readouts.filter((r) => !knobOf(r[0], r[1]).enumOptions))(
    "%s P%i maps plain values back to the same normalized ones",
    (name, p) => {
      const knob = knobOf(name, p);
      for (const v of [0, 0.25, 0.5, 0.75, 1])
        expect(effectNormalized(knob, effectPlainValue(knob, v))).toBeCloseTo(v, 9);
    },
  );

  it("the EQ gain reads -18.0 dB at 0.25 and 6.0 dB at 0.75", () => {
    const gain = knobOf("EQ", 2);
    expect(effectReadout(gain, 0.25)).toBe("-18.0 dB");
    expect(effectReadout(gain, 0.75)).toBe("6.0 dB");
  });

  it("clamps plain values outside the range and inverts selectors to their steps", () => {
    expect(effectNormalized(knobOf("Delay", 2), 5000)).toBe(1);
    expect(effectNormalized(knobOf("Delay", 2), 0)).toBe(0);
    expect(effectNormalized(knobOf("EQ", 0), -99)).toBe(0);
    expect(effectNormalized(knobOf("Reverb", 0), 2)).toBe(1);
    expect(effectNormalized(knobOf("Compressor", 1), 5.75)).toBeCloseTo(0.5, 12);
  });

  it("shows the synced Delay time with Sync and the one in ms with Free", () => {
    const delay = effectTypeOf(4).knobs;
    const shown = (mode: number) =>
      delay.filter((k) => knobVisible(k, [mode, 0, 0, 0, 0, 0, 0, 0], delay)).map((k) => `${k.label} ${k.unit ?? ""}`);
    expect(shown(0)).toContain("Time ");
    expect(shown(0)).not.toContain("Time ms");
    expect(shown(1)).toContain("Time ms");
    expect(shown(1)).not.toContain("Time ");
  });

  it("lists the types in menu order and shows types 13..15 as Off", () => {
    expect(TypeMenuOrder.map((t) => effectTypeOf(t).name)).toEqual([
      "Off", "Synth Chorus", "Studio Chorus", "Pitch Chorus", "Digital Chorus", "Delay", "Phaser", "Flanger", "EQ",
      "Compressor", "Distortion", "Reverb", "Arpeggiator",
    ]); // prettier-ignore
    expect(effectTypeOf(14).name).toBe("Off");
    expect(effectTypeOf(14).knobs).toEqual([]);
  });
});
