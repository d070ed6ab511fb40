// The effects' vocabulary: for every effect type the knobs its panel shows
// (in panel order), what each P0..P7 means on screen and the normalized value
// written when the type is chosen. Each knob's unit, range, curve, centre and
// number of choices are those of tests/fixtures/effect_knobs.tsv, the table
// the effects themselves are tested against; a unit test compares the two.

export type Curve = "log" | "cube" | "square";

export interface EffectKnob {
  paramOffset: number;
  label: string;
  unit?: string;
  min?: number;
  max?: number;
  curve?: Curve;
  precision?: number;
  enumOptions?: string[];
  bipolarCenter?: number;
  visibleWhen?: { paramOffset: number; enumIdx: number };
  defaultValue?: number;
  hintKey: string;
}

export interface EffectType {
  type: number;
  name: string;
  knobs: EffectKnob[];
}

const NoteValues = ["1/64", "1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/4.", "1/2"];

type Row = [number, string, string, number?, number?, Curve?, number?, string[]?, number?, string?, number?];

// [P, label, unit, min, max, curve, decimals, options, centre, shown when "P=i", default]
function knobs(hintPrefix: string, hints: string[], rows: Row[]): EffectKnob[] {
  return rows.map(([p, label, unit, min, max, curve, precision, options, centre, when, def], k) => {
    const knob: EffectKnob = { paramOffset: p, label, hintKey: `${hintPrefix}.${hints[k]}` };
    if (unit) knob.unit = unit;
    if (min !== undefined) knob.min = min;
    if (max !== undefined) knob.max = max;
    if (curve) knob.curve = curve;
    if (precision !== undefined) knob.precision = precision;
    if (options) knob.enumOptions = options;
    if (centre !== undefined) knob.bipolarCenter = centre;
    if (when) {
      const [q, i] = when.split("=").map(Number);
      knob.visibleWhen = { paramOffset: q, enumIdx: i };
    }
    if (def !== undefined) knob.defaultValue = def;
    return knob;
  });
}

const U = undefined;

export const EffectTypes: EffectType[] = [
  { type: 0, name: "Off", knobs: [] },
  {
    type: 1,
    name: "Synth Chorus",
    knobs: knobs(
      "fx.synthChorus",
      ["model", "mode", "width", "amount"],
      [
        [0, "Model", "", U, U, U, U, ["60", "106"], U, U, 0],
        [1, "Mode", "", U, U, U, U, ["I", "II", "I+II"], U, U, 0],
        [2, "Width", "%", 0, 200, U, 0, U, 100, U, 0.5],
        [3, "Amount", "%", 0, 100, U, 0, U, U, U, 1],
      ],
    ),
  },
  {
    type: 2,
    name: "Studio Chorus",
    knobs: knobs(
      "fx.studioChorus",
      ["mode", "width"],
      [
        [0, "Mode", "", U, U, U, U, ["1", "2", "3", "4"], U, U, 0.3333],
        [1, "Width", "%", 0, 200, U, 0, U, 100, U, 0.5],
      ],
    ),
  },
  {
    type: 3,
    name: "Digital Chorus",
    knobs: knobs(
      "fx.digitalChorus",
      ["rate", "depth", "voices", "detune", "width", "feedback", "mix"],
      [
        [0, "Rate", "Hz", 0.05, 6, "log", 2, U, U, U, 0.7132],
        [1, "Depth", "%", 0, 100, U, 0, U, U, U, 0.05],
        [5, "Voices", "", U, U, U, U, ["1", "2", "3", "4"], U, U, 0.3333],
        [6, "Detune", "%", 0, 100, U, 0, U, U, U, 0.3],
        [2, "Width", "%", 0, 200, U, 0, U, 100, U, 0.5],
        [3, "Feedback", "%", 0, 100, U, 0, U, U, U, 0.5],
        [4, "Mix", "%", 0, 100, U, 0, U, U, U, 0.5],
      ],
    ),
  },
  {
    type: 4,
    name: "Delay",
    knobs: knobs(
      "fx.delay",
      ["mode", "timeSync", "timeFree", "stereo", "feedback", "tone", "width", "mix"],
      [
        [0, "Mode", "", U, U, U, U, ["Sync", "Free"], U, U, 0],
        [1, "Time", "", U, U, U, U, NoteValues, U, "0=0", 0.5455],
        [2, "Time", "ms", 1, 2000, "log", 0, U, U, "0=1", 0.7707],
        [3, "Stereo", "", U, U, U, U, ["Mono", "Ping-Pong"], U, U, 0],
        [4, "Feedback", "%", 0, 95, U, 0, U, U, U, 0.4],
        [5, "Tone", "Hz", 500, 18000, "log", 0, U, U, U, 0.7738],
        [6, "Width", "%", 0, 200, U, 0, U, 100, U, 0.5],
        [7, "Mix", "%", 0, 100, U, 0, U, U, U, 0.3],
      ],
    ),
  },
  {
    type: 5,
    name: "Phaser",
    knobs: knobs(
      "fx.phaser",
      ["rate", "depth", "feedback", "stages", "center", "stereo", "mix", "sharp"],
      [
        [0, "Rate", "Hz", 0.05, 10, "log", 2, U, U, U, 0.1803],
        [1, "Depth", "%", 0, 100, U, 0, U, U, U, 0.85],
        [2, "Feedback", "%", 0, 97, U, 0, U, U, U, 0.7216],
        [3, "Stages", "", U, U, U, U, ["4", "6", "8", "12"], U, U, 0.6667],
        [4, "Center", "Hz", 200, 4000, "log", 0, U, U, U, 0.5981],
        [5, "Stereo", "", U, U, U, U, ["Mono", "Stereo"], U, U, 1],
        [6, "Mix", "%", 0, 100, U, 0, U, U, U, 1],
        [7, "Sharp", "", 0.5, 4, "log", 2, U, U, U, 0.4],
      ],
    ),
  },
  {
    type: 6,
    name: "Flanger",
    knobs: knobs(
      "fx.flanger",
      ["rate", "depth", "feedback", "manual", "stereo", "mix", "color", "tzf"],
      [
        [0, "Rate", "Hz", 0.05, 8, "log", 2, U, U, U, 0.3531],
        [1, "Depth", "%", 0, 100, U, 0, U, U, U, 0.6],
        [2, "Feedback", "%", 0, 97, U, 0, U, U, U, 0.8247],
        [3, "Manual", "ms", 0.5, 12, "log", 2, U, U, U, 0.4362],
        [4, "Stereo", "", U, U, U, U, ["Mono", "Stereo"], U, U, 1],
        [5, "Mix", "%", 0, 100, U, 0, U, U, U, 1],
        [6, "Color", "", U, U, U, U, ["Normal", "Inv"], U, U, 0],
        [7, "TZF", "", U, U, U, U, ["Off", "On"], U, U, 0],
      ],
    ),
  },
  {
    type: 7,
    name: "EQ",
    knobs: knobs(
      "fx.eq3band",
      ["lowGain", "lowFreq", "midGain", "midFreq", "highGain", "highFreq"],
      [
        [0, "Low\nGain", "dB", -36, 12, U, 1, U, 0, U, 0.5],
        [1, "Low\nFreq", "Hz", 50, 500, "log", 0, U, U, U, 0.602],
        [2, "Mid\nGain", "dB", -36, 12, U, 1, U, 0, U, 0.5],
        [3, "Mid\nFreq", "Hz", 200, 5000, "log", 0, U, U, U, 0.5],
        [4, "High\nGain", "dB", -36, 12, U, 1, U, 0, U, 0.5],
        [5, "High\nFreq", "Hz", 2000, 12000, "log", 0, U, U, U, 0.5114],
      ],
    ),
  },
  {
    type: 8,
    name: "Compressor",
    knobs: knobs(
      "fx.compressor",
      ["mode", "thresh", "ratio", "knee", "attack", "release", "mix"],
      [
        [5, "Mode", "", U, U, U, U, ["Clean", "Opto", "FET", "Vari-Mu"], U, U, 0],
        [0, "Thresh", "dB", -60, 0, U, 1, U, U, U, 0.8],
        [1, "Ratio", ":1", 1, 20, "square", 1, U, U, U, 0.397],
        [6, "Knee", "dB", 0, 24, U, 0, U, U, U, 0.25],
        [2, "Attack", "ms", 0.1, 200, "log", 1, U, U, U, 0.6062],
        [3, "Release", "ms", 5, 1000, "log", 0, U, U, U, 0.5654],
        [4, "Mix", "%", 0, 100, U, 0, U, U, U, 1],
      ],
    ),
  },
  {
    type: 9,
    name: "Distortion",
    knobs: knobs(
      "fx.distortion",
      ["algo", "drive", "output", "mix"],
      [
        [0, "Algo", "", U, U, U, U, ["Clip", "Overdrive", "Waveshaper", "Tube", "Tape"], U, U, 0.25],
        [1, "Drive", "dB", 0, 36, U, 1, U, U, U, 0.1667],
        [2, "Output", "dB", -24, 12, U, 1, U, 0, U, 0.5],
        [3, "Mix", "%", 0, 100, U, 0, U, U, U, 1],
      ],
    ),
  },
  {
    type: 10,
    name: "Reverb",
    knobs: knobs(
      "fx.reverb",
      ["mode", "preDelay", "decay", "damping", "diffusion", "tone", "width", "mix"],
      [
        [0, "Mode", "", U, U, U, U, ["Hall", "Plate", "Room"], U, U, 0.5],
        [1, "Pre-\nDelay", "ms", 0, 200, U, 0, U, U, U, 0.175],
        [2, "Decay", "s", 0.3, 10, "log", 1, U, U, U, 0.6266],
        [3, "Damping", "%", 0, 100, U, 0, U, U, U, 0.35],
        [4, "Diffusion", "%", 0, 100, U, 0, U, U, U, 0.5],
        [5, "Tone", "%", 0, 100, U, 0, U, U, U, 0.5],
        [6, "Width", "%", 0, 200, U, 0, U, 100, U, 0.5],
        [7, "Mix", "%", 0, 100, U, 0, U, U, U, 0.15],
      ],
    ),
  },
  {
    type: 11,
    name: "Pitch Chorus",
    knobs: knobs(
      "fx.pitchChorus",
      ["pitchA", "pitchB", "delayA", "delayB", "modDepth", "modRate", "feedback", "mix"],
      [
        [0, "Pitch A", "cent", -50, 50, U, 1, U, 0, U, 0.59],
        [1, "Pitch B", "cent", -50, 50, U, 1, U, 0, U, 0.41],
        [2, "Delay A", "ms", 0, 500, U, 1, U, U, U, 0],
        [3, "Delay B", "ms", 0, 500, U, 1, U, U, U, 0.05],
        [4, "Mod Depth", "%", 0, 100, U, 0, U, U, U, 0.1],
        [5, "Mod Rate", "Hz", 0.05, 6, "log", 2, U, U, U, 0.481],
        [6, "Feedback", "%", 0, 100, U, 0, U, U, U, 0],
        [7, "Mix", "%", 0, 100, U, 0, U, U, U, 0.5],
      ],
    ),
  },
  {
    type: 12,
    name: "Arpeggiator",
    knobs: knobs(
      "fx.arp",
      ["mode", "range", "rate", "gate", "swing", "hold"],
      [
        [0, "Mode", "", U, U, U, U, ["Up", "Down", "Up-Down", "Random", "Played", "Chord"], U, U, 0],
        [1, "Range", "", U, U, U, U, ["1 Oct", "2 Oct", "3 Oct", "4 Oct"], U, U, 0],
        [2, "Rate", "", U, U, U, U, NoteValues, U, U, 0.2727],
        [3, "Gate", "%", 5, 100, U, 0, U, U, U, 0.4737],
        [4, "Swing", "%", 50, 75, U, 0, U, U, U, 0],
        [5, "Hold", "", U, U, U, U, ["Off", "On"], U, U, 0],
      ],
    ),
  },
];

// The type menu's order.
export const TypeMenuOrder = [0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10, 12];

// The description of a type; types without one (13..15) are shown as "Off".
export function effectTypeOf(type: number): EffectType {
  return EffectTypes.find((t) => t.type === type) ?? EffectTypes[0];
}
