// DAT messages and the Standard MIDI File the page writes: the current sound
// as one DAT, a bank of 64 patches and 64 tones as 16 DATs, and the frames
// re-packed for sending a file to the device.

import { PATCH_BYTES, TONE_BYTES, TONE_NAMES, UPPER_TONE_FIRST_INDEX, LOWER_TONE_OFFSET } from "./toneCodec";
import { BLOCK_NAMES, encodePatch, encodeTone, type BlockValues, type PatchValues, type ToneValues } from "./toneCodec";
import type { DatFrame } from "./dumpAnalysis";

export const DAT_DATA_BYTES = 248;
export const DAT_BODY_BYTES = 254;

// Checksum of the data bytes: (128 - s) & 127 over the 7-bit running sum s.
export function datChecksum(data: ArrayLike<number>): number {
  let s = 0;
  for (let k = 0; k < data.length; k++) s = (s + data[k]) & 127;
  return (128 - s) & 127;
}

// 41 42 unit 20, 248 data bytes (zero-padded), checksum, F7.
export function buildDatBody(data: ArrayLike<number>, unit = 0): Uint8Array {
  if (data.length > DAT_DATA_BYTES) throw new Error(`DAT data too long: ${data.length} > 248`);
  const padded = new Uint8Array(DAT_DATA_BYTES);
  padded.set(Array.from(data), 0);
  const body = new Uint8Array(DAT_BODY_BYTES);
  body.set([0x41, 0x42, unit & 0x0f, 0x20], 0);
  body.set(padded, 4);
  body[252] = datChecksum(padded);
  body[253] = 0xf7;
  return body;
}

export function appendVlq(out: number[], value: number): void {
  const groups: number[] = [];
  let v = value >>> 0;
  do {
    groups.unshift(v & 0x7f);
    v = Math.floor(v / 128);
  } while (v > 0);
  groups.forEach((g, k) => out.push(k < groups.length - 1 ? g | 0x80 : g));
}

const u32 = (v: number): number[] => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];

// Format 0, one track, 480 ticks per quarter note; every body at delta 0.
export function writeSysexSmf(bodies: Uint8Array[]): Uint8Array {
  const track: number[] = [];
  for (const body of bodies) {
    track.push(0x00, 0xf0);
    appendVlq(track, body.length);
    for (const b of body) track.push(b);
  }
  track.push(0x00, 0xff, 0x2f, 0x00);
  return Uint8Array.from([
    ...[0x4d, 0x54, 0x68, 0x64],
    ...u32(6),
    0x00,
    0x00,
    0x00,
    0x01,
    0x01,
    0xe0,
    ...[0x4d, 0x54, 0x72, 0x6b],
    ...u32(track.length),
    ...track,
  ]);
}

// The data cut into 248-byte pieces, each a DAT body on the unit.
export function datBodiesOf(image: ArrayLike<number>, unit = 0): Uint8Array[] {
  const bytes = Array.from(image);
  const bodies: Uint8Array[] = [];
  for (let at = 0; at < bytes.length; at += DAT_DATA_BYTES)
    bodies.push(buildDatBody(bytes.slice(at, at + DAT_DATA_BYTES), unit));
  return bodies;
}

// The page's parameter indices of the performance (upper 6..16, lower 170..180).
const UPPER_BLOCK_FIRST = 6;
const LOWER_BLOCK_FIRST = 170;

// The current sound by parameter index (normalized values): tone upper,
// patch (tones 0 and 1), tone lower, the patch again, as one DAT on unit 0.
export function encodeCurrentSound(values: Record<number, number>): Uint8Array {
  const tone = (offset: number): ToneValues => {
    const t: ToneValues = {};
    TONE_NAMES.forEach((name, k) => (t[name] = values[UPPER_TONE_FIRST_INDEX + offset + k]));
    return t;
  };
  const block = (first: number): BlockValues => {
    const b: BlockValues = {};
    BLOCK_NAMES.forEach((name, k) => (b[name] = values[first + k]));
    return b;
  };
  const patch: PatchValues = {
    KeyMode: values[3],
    SplitPoint: values[4],
    Balance: values[5],
    upperToneNumber: 0,
    lowerToneNumber: 1,
    upper: block(UPPER_BLOCK_FIRST),
    lower: block(LOWER_BLOCK_FIRST),
  };
  const p = encodePatch(patch);
  const data = [...encodeTone(tone(0)), ...p, ...encodeTone(tone(LOWER_TONE_OFFSET)), ...p];
  return writeSysexSmf([buildDatBody(data, 0)]);
}

// 64 sets (tone k, patch k) in one image of 3968 bytes.
export function bankImage(tones: ToneValues[], patches: PatchValues[]): number[] {
  const image: number[] = [];
  for (let k = 0; k < 64; k++) image.push(...encodeTone(tones[k] ?? {}), ...encodePatch(patches[k]));
  return image;
}

export const SET_IMAGE_BYTES = 64 * (TONE_BYTES + PATCH_BYTES);

// The accepted frames' data, cut again into 248-byte pieces on the first
// frame's unit (checksums recomputed), each prefixed with F0 and concatenated.
export function repackForSend(frames: DatFrame[]): { bytes: Uint8Array; count: number } {
  const data: number[] = [];
  for (const f of frames) for (const b of f.data) data.push(b);
  const unit = frames.length > 0 ? frames[0].unit : 0;
  const bodies = datBodiesOf(data, unit);
  const bytes = new Uint8Array(bodies.length * (DAT_BODY_BYTES + 1));
  bodies.forEach((body, k) => {
    bytes[k * (DAT_BODY_BYTES + 1)] = 0xf0;
    bytes.set(body, k * (DAT_BODY_BYTES + 1) + 1);
  });
  return { bytes, count: bodies.length };
}
