// Reading System Exclusive messages out of a file's bytes: a Standard MIDI
// File, a raw System Exclusive stream, or hex text with one message per
// line. Every reader is bounded by the bytes it was given: a malformed file
// ends in an error text (or, for a MIDI file, falls back to the raw scan),
// never in an exception, an endless loop or a read past the end.

// One message: the bytes after its F0, up to and including the F7 when present.
export type Payload = Uint8Array;

export interface ReadResult {
  payloads: Payload[];
  error?: string;
}

const MAX_VLQ_BYTES = 4;

function fourChars(bytes: Uint8Array, at: number): string {
  let s = "";
  for (let i = at; i < at + 4 && i < bytes.length; i++) s += String.fromCharCode(bytes[i]);
  return s;
}

function u32(bytes: Uint8Array, at: number): number {
  return ((bytes[at] << 24) >>> 0) + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3];
}

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  const out = new Uint8Array(a.length + b.length);
  out.set(a, 0);
  out.set(b, a.length);
  return out;
}

export function startsWithMThd(bytes: Uint8Array): boolean {
  return fourChars(bytes, 0) === "MThd";
}

class SmfError extends Error {}

// A Standard MIDI File: the SysEx events of all its tracks in file order, an
// F0 event and its F7 continuations joined into one message.
export function readSmf(bytes: Uint8Array): ReadResult {
  try {
    return { payloads: readSmfOrThrow(bytes) };
  } catch (e) {
    if (e instanceof SmfError) return { payloads: [], error: e.message };
    throw e;
  }
}

function readSmfOrThrow(bytes: Uint8Array): Payload[] {
  if (bytes.length < 8 || fourChars(bytes, 0) !== "MThd")
    throw new SmfError(`Expected MThd, got "${fourChars(bytes, 0)}"`);
  const headerLength = u32(bytes, 4);
  if (headerLength < 6) throw new SmfError(`MThd length too small: ${headerLength}`);
  if (headerLength > bytes.length - 8) throw new SmfError(`MThd length beyond the end of the file: ${headerLength}`);
  const trackCount = (bytes[10] << 8) | bytes[11];
  let pos = 8 + headerLength;
  const payloads: Payload[] = [];
  for (let t = 0; t < trackCount && pos < bytes.length; t++) {
    if (bytes.length - pos < 8 || fourChars(bytes, pos) !== "MTrk")
      throw new SmfError(`Expected MTrk, got "${fourChars(bytes, pos)}"`);
    const length = u32(bytes, pos + 4);
    const start = pos + 8;
    if (length > bytes.length - start) throw new SmfError(`MTrk length beyond the end of the file: ${length}`);
    readTrack(bytes, start, start + length, payloads);
    pos = start + length;
  }
  return payloads;
}

function readTrack(bytes: Uint8Array, start: number, end: number, out: Payload[]): void {
  let pos = start;
  const byte = (): number => {
    if (pos >= end) throw new SmfError("Track ends inside an event");
    return bytes[pos++];
  };
  const vlq = (): number => {
    let value = 0;
    for (let k = 0; k < MAX_VLQ_BYTES; k++) {
      const b = byte();
      value = value * 128 + (b & 0x7f);
      if ((b & 0x80) === 0) return value;
    }
    throw new SmfError("Variable-length number longer than 4 bytes");
  };
  const take = (length: number): Uint8Array => {
    if (length > end - pos) throw new SmfError(`Event length beyond the end of the track: ${length}`);
    const data = bytes.slice(pos, pos + length);
    pos += length;
    return data;
  };

  let runningStatus = 0;
  let pending: Uint8Array | null = null;
  while (pos < end) {
    vlq(); // delta time
    let status = byte();
    let dataBytesRead = 0;
    if (status < 0x80) {
      if (runningStatus === 0) throw new SmfError("Data byte without a running status");
      status = runningStatus;
      dataBytesRead = 1;
    }
    if (status === 0xff) {
      runningStatus = 0;
      byte(); // type
      take(vlq());
    } else if (status === 0xf0) {
      runningStatus = 0;
      const data = take(vlq());
      if (data.length > 0 && data[data.length - 1] === 0xf7) {
        out.push(data);
        pending = null;
      } else {
        pending = data;
      }
    } else if (status === 0xf7) {
      runningStatus = 0;
      const data = take(vlq());
      if (pending) {
        pending = concat(pending, data);
        if (pending.length > 0 && pending[pending.length - 1] === 0xf7) {
          out.push(pending);
          pending = null;
        }
      } else if (data.length > 0 && data[0] === 0xf0) {
        const rest = data.slice(1);
        if (rest.length > 0 && rest[rest.length - 1] === 0xf7) out.push(rest);
        else pending = rest;
      }
    } else if (status >= 0x80 && status < 0xf0) {
      runningStatus = status;
      const kind = status & 0xf0;
      const count = kind === 0xc0 || kind === 0xd0 ? 1 : 2;
      take(count - dataBytesRead);
    } else {
      throw new SmfError(`Unexpected status byte 0x${status.toString(16)} in a track`);
    }
  }
}

// Complete F0 ... F7 messages anywhere in the bytes. Real-time bytes inside
// a message are skipped; a new F0 before the F7 abandons the message.
export function rawScan(bytes: Uint8Array): ReadResult {
  const payloads: Payload[] = [];
  let i = 0;
  while (i < bytes.length) {
    if (bytes[i] !== 0xf0) {
      i++;
      continue;
    }
    const body: number[] = [];
    let j = i + 1;
    let restart = -1;
    let complete = false;
    for (; j < bytes.length; j++) {
      const b = bytes[j];
      if (b === 0xf0) {
        restart = j;
        break;
      }
      if (b >= 0xf8) continue;
      body.push(b);
      if (b === 0xf7) {
        complete = true;
        break;
      }
    }
    if (complete) {
      payloads.push(Uint8Array.from(body));
      i = j + 1;
    } else if (restart >= 0) {
      i = restart;
    } else {
      break;
    }
  }
  return { payloads };
}

// Hex text: one message per line, each starting with F0; a trailing "ZZ" is ignored.
export function readHexText(bytes: Uint8Array): ReadResult {
  const text = new TextDecoder("utf-8").decode(bytes);
  const payloads: Payload[] = [];
  for (const rawLine of text.split(/\r\n|\r|\n/)) {
    let line = rawLine.trim();
    if (line.length >= 2 && line.slice(-2).toUpperCase() === "ZZ") line = line.slice(0, -2).trim();
    if (line.length === 0) continue;
    if (!/^[0-9a-fA-F]+$/.test(line)) return { payloads: [], error: `Invalid hex line: "${line.slice(0, 32)}..."` };
    if (line.length % 2 !== 0) return { payloads: [], error: `Hex line has odd length: ${line.length}` };
    const data = new Uint8Array(line.length / 2);
    for (let k = 0; k < data.length; k++) data[k] = parseInt(line.substr(2 * k, 2), 16);
    if (data[0] !== 0xf0)
      return { payloads: [], error: `Expected F0 prefix, got 0x${data[0].toString(16).padStart(2, "0")}` };
    payloads.push(data.slice(1));
  }
  return { payloads };
}

function withoutRealtime(p: Payload): Payload {
  return p.some((b) => b >= 0xf8) ? p.filter((b) => b < 0xf8) : p;
}

// The candidate message lists of a file, best reading first: a MIDI file is
// read as such and scanned raw; other bytes are scanned raw, and read as hex
// text when the scan finds nothing. Real-time bytes are removed.
export function readCandidates(bytes: Uint8Array): Payload[][] {
  const candidates: Payload[][] = [];
  if (startsWithMThd(bytes)) {
    const smf = readSmf(bytes);
    if (!smf.error) candidates.push(smf.payloads);
    candidates.push(rawScan(bytes).payloads);
  } else {
    const raw = rawScan(bytes);
    candidates.push(raw.payloads.length > 0 ? raw.payloads : readHexText(bytes).payloads);
  }
  return candidates.map((c) => c.map(withoutRealtime));
}
