// The three-byte MIDI messages of the page's performance controls.
export type ShortMidi = [status: number, data1: number, data2: number];

const to7Bit = (v: number) => Math.min(127, Math.max(0, Math.round(127 * v)));

// Volume (controller 7), v in 0..1.
export const volumeMidi = (v: number): ShortMidi => [176, 7, to7Bit(v)];

// Modulation wheel (controller 1), v in 0..1.
export const modWheelMidi = (v: number): ShortMidi => [176, 1, to7Bit(v)];

// Pitch bend, v in 0..1 with 0.5 the centre: 14 bits, low 7 bits first.
export function pitchBendMidi(v: number): ShortMidi {
  const n = Math.min(16383, Math.max(0, Math.round(16383 * v)));
  return [224, n & 127, (n >> 7) & 127];
}
