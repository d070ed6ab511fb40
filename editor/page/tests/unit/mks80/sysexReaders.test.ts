import { describe, expect, it } from "vitest";
import fc from "fast-check";
import { rawScan, readCandidates, readHexText, readSmf } from "../../../src/mks80";
import { dat, hexLines, smf, sysexEvent, vlq } from "./fixtures";

const list = (payloads: Uint8Array[]): number[][] => payloads.map((p) => Array.from(p));

describe("MIDI file reader", () => {
  it("reads SysEx events among channel messages, running status and meta events", () => {
    const a = [0xf0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x32, 0xf7];
    const events = [
      ...[0x00, 0xff, 0x03, 0x02, 0x41, 0x42], // track name
      ...[0x10, 0x90, 60, 100, 0x05, 62, 100], // note on, then running status
      ...[0x00, 0xc0, 0x05, 0x00, 0xd0, 0x40, 0x00, 0xe0, 0x00, 0x40],
      ...sysexEvent(a),
      ...[0x00, 0xb0, 0x07, 0x64, 0x00, 0x0a, 0x40], // control change and running status
    ];
    const r = readSmf(smf(events));
    expect(r.error).toBeUndefined();
    expect(list(r.payloads)).toEqual([a.slice(1)]);
  });

  it("joins an F0 event and its F7 continuations into one message", () => {
    const message = dat(new Array(248).fill(5));
    const body = message.slice(1);
    const events = [
      ...[0x00, 0xf0, ...vlq(100), ...body.slice(0, 100)],
      ...[0x60, 0xf7, ...vlq(100), ...body.slice(100, 200)],
      ...[0x60, 0xf7, ...vlq(body.length - 200), ...body.slice(200)],
    ];
    expect(list(readSmf(smf(events)).payloads)).toEqual([body]);
  });

  it("takes an F7 event that begins with F0 as a message of its own", () => {
    const events = [0x00, 0xf7, 0x06, 0xf0, 0x41, 0x43, 0x00, 0x20, 0xf7];
    expect(list(readSmf(smf(events)).payloads)).toEqual([[0x41, 0x43, 0x00, 0x20, 0xf7]]);
  });

  it.each([
    [
      "not a MIDI file",
      Uint8Array.from([0x52, 0x49, 0x46, 0x46, 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xe0]),
      'Expected MThd, got "RIFF"',
    ],
    ["header too short", Uint8Array.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 4, 0, 0, 0, 1]), "MThd length too small: 4"],
    [
      "header longer than the file",
      Uint8Array.from([0x4d, 0x54, 0x68, 0x64, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 1, 1, 0xe0]),
      "MThd length beyond the end of the file: 4294967295",
    ],
    [
      "wrong chunk",
      (() => {
        const f = smf([]);
        f[14] = 0x58;
        return f;
      })(),
      'Expected MTrk, got "XTrk"',
    ],
    [
      "track longer than the file",
      (() => {
        const f = smf([]);
        f[18] = 0x7f;
        return f;
      })(),
      "MTrk length beyond the end of the file",
    ],
    [
      "five-byte number",
      smf([0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1]),
      "Variable-length number longer than 4 bytes",
    ],
    [
      "SysEx longer than its track",
      smf([0x00, 0xf0, 0x7f, 0x41, 0xf7]),
      "Event length beyond the end of the track: 127",
    ],
    ["data byte first", smf([0x00, 0x40, 0x40]), "Data byte without a running status"],
    ["event cut off", Uint8Array.from([...smf([]).slice(0, 18), 0, 0, 0, 2, 0x00, 0xff]), "Track ends inside an event"],
  ])("fails with a clear error on %s", (_, bytes, error) => {
    const r = readSmf(bytes);
    expect(r.payloads).toEqual([]);
    expect(r.error).toContain(error);
  });

  it("falls back to the raw scan of a broken MIDI file", () => {
    const message = dat(new Array(248).fill(1), 2);
    const file = smf(sysexEvent(message));
    file[7] = 5; // header length 5: the reading fails
    const candidates = readCandidates(file);
    expect(candidates).toHaveLength(1);
    // The raw scan keeps the event's length bytes (81 7E); the analysis looks past them.
    expect(list(candidates[0])).toEqual([[0x81, 0x7e, ...message.slice(1)]]);
  });

  it("never throws, loops or reads past the end of any bytes behind MThd", () => {
    const header = [0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, 2, 1, 0xe0];
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), fc.boolean(), (tail, withTrack) => {
        const bytes = Uint8Array.from([...header, ...(withTrack ? [0x4d, 0x54, 0x72, 0x6b] : []), ...tail]);
        const r = readSmf(bytes);
        expect(r.error === undefined || r.payloads.length === 0).toBe(true);
        for (const p of r.payloads) expect(p.length).toBeLessThanOrEqual(bytes.length);
        readCandidates(bytes);
      }),
    );
  });

  it("survives every single-byte change of a valid file", () => {
    const file = smf([...sysexEvent(dat(new Array(248).fill(3))), 0x00, 0x90, 60, 100, 0x10, 0xff, 0x01, 0x01, 0x41]);
    fc.assert(
      fc.property(fc.nat(file.length - 1), fc.integer({ min: 0, max: 255 }), (at, value) => {
        const mutated = file.slice();
        mutated[at] = value;
        expect(() => readCandidates(mutated)).not.toThrow();
      }),
    );
  });
});

describe("raw scan", () => {
  it("keeps complete messages, skips real-time bytes, restarts at a new F0 and drops a cut-off message", () => {
    const bytes = Uint8Array.from([
      0x00, 0xf0, 0x41, 0xf8, 0x43, 0xf7, 0x90, 0xf0, 0x41, 0xf0, 0x41, 0x45, 0xf7, 0xf0, 0x41, 0x42,
    ]);
    expect(list(rawScan(bytes).payloads)).toEqual([
      [0x41, 0x43, 0xf7],
      [0x41, 0x45, 0xf7],
    ]);
  });
});

describe("hex text", () => {
  const messages = [dat(new Array(248).fill(9), 1), [0xf0, 0x41, 0x45, 0x01, 0x20, 0xf7]];

  it("reads like the binary file, with a trailing ZZ on some lines and blank lines", () => {
    const text = "  " + hexLines([messages[0]], "zz") + "\r\n\r\n" + hexLines([messages[1]]).toUpperCase() + " ZZ\n";
    const fromHex = readCandidates(new TextEncoder().encode(text));
    const fromBinary = readCandidates(Uint8Array.from(messages.flat()));
    expect(list(fromHex[0])).toEqual(list(fromBinary[0]));
    expect(fromHex[0]).toHaveLength(2);
  });

  it.each([
    ["F041 42F7", 'Invalid hex line: "F041 42F7..."'],
    ["F04142F", "Hex line has odd length: 7"],
    ["4142F7", "Expected F0 prefix, got 0x41"],
  ])("refuses %s", (line, error) => {
    const r = readHexText(new TextEncoder().encode(line));
    expect(r.payloads).toEqual([]);
    expect(r.error).toBe(error);
  });
});
