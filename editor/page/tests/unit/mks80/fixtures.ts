// Byte fixtures for the MKS-80 codec tests, written out from the device's
// message layouts (not from the codec under test).

export function dat(data: number[], unit = 0, checksumDelta = 0): number[] {
  let s = 0;
  for (const b of data) s = (s + b) & 127;
  return [0xf0, 0x41, 0x42, unit, 0x20, ...data, ((128 - s + checksumDelta) & 127) >>> 0, 0xf7];
}

export function vlq(value: number): number[] {
  const out = [value & 0x7f];
  for (let v = Math.floor(value / 128); v > 0; v = Math.floor(v / 128)) out.unshift((v & 0x7f) | 0x80);
  return out;
}

const be32 = (v: number): number[] => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];

// A MIDI file of one track holding the events (delta times included).
export function smf(events: number[], tracks = 1): Uint8Array {
  return Uint8Array.from([
    0x4d,
    0x54,
    0x68,
    0x64,
    ...be32(6),
    0,
    0,
    0,
    tracks,
    0x01,
    0xe0,
    0x4d,
    0x54,
    0x72,
    0x6b,
    ...be32(events.length + 4),
    ...events,
    0x00,
    0xff,
    0x2f,
    0x00,
  ]);
}

// A SysEx event at delta 0 holding the message after its F0.
export function sysexEvent(message: number[]): number[] {
  return [0x00, 0xf0, ...vlq(message.length - 1), ...message.slice(1)];
}

export const programNumber = (program: number, unit = 0): number[] => [
  0xf0,
  0x41,
  0x34,
  unit,
  0x20,
  0x30,
  0x00,
  program,
  0x00,
  0xf7,
];
export const toneApr = (group: number, values: number[]): number[] => [
  0xf0,
  0x41,
  0x35,
  0x00,
  0x20,
  0x20,
  group,
  ...values,
  0xf7,
];
export const patchApr = (group: number, values: number[]): number[] => [
  0xf0,
  0x41,
  0x35,
  0x00,
  0x20,
  0x30,
  group,
  ...values,
  0xf7,
];

export function hexLines(messages: number[][], trailer = ""): string {
  return messages.map((m) => m.map((b) => b.toString(16).padStart(2, "0")).join("") + trailer).join("\n");
}
