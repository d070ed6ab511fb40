import { describe, expect, it, vi } from "vitest";
import {
  BANK_TITLE,
  BLOCK_NAMES,
  TONE_NAMES,
  buildDatBody,
  patchValuesOfDocument,
  toneValuesOfDocument,
  TONE_KEYS,
  base64ToBytesForTest,
  buildBankSmf,
  convertDumpFile,
  encodeCurrentSound,
  encodeTone,
  prepareFileForSend,
  runBankExport,
  ReadDocumentsFailed,
  type PatchDocument,
} from "./testApi";
import { dat, hexLines, patchApr, programNumber, smf, sysexEvent, toneApr } from "./fixtures";

// A set the device could hold: tone bytes (39) and patch bytes (23) with the tone numbers.
function tone(seed: number): number[] {
  const t = new Array(39).fill(0).map((_, k) => (k < 33 ? (seed * 7 + k * 3) % 101 : 0));
  t[9] = 24;
  t[10] = 13;
  t.splice(33, 6, 1 | (1 << 2), 1 | (2 << 2), 2 | (1 << 2), 0b1010, 2 | (1 << 2), 2 | 4);
  return t;
}
function patch(upper: number, lower: number, seed = 0): number[] {
  return [1, 60, 50, upper, 3, 1, 6, 5, 10 + seed, 20, 30, 40, 70, lower, 4, 2, 8, 6, 11, 21, 31, 41, 71];
}
const image = (sets: number[][]): number[] => sets.flat();
function datFile(data: number[], unit = 0): Uint8Array {
  const frames: number[] = [];
  for (let at = 0; at < data.length; at += 248) {
    const piece = data.slice(at, at + 248);
    while (piece.length < 248) piece.push(0);
    frames.push(...dat(piece, unit));
  }
  return Uint8Array.from(frames);
}

describe("dump files into patch documents", () => {
  it("converts every valid set of a dump, naming it by its place", () => {
    const data = image([
      [...tone(1), ...patch(1, 2)],
      [...tone(2), ...patch(0, 0)],
      [...tone(3), ...patch(2, 1)],
    ]);
    const r = convertDumpFile(smf(sysexEvent(Array.from(datFile(data)))));
    expect(r.error).toBeUndefined();
    expect(r.patches.map((p) => p.name)).toEqual(["11", "12", "13"]);
    const first = r.patches[0].document;
    expect(first.format).toBe("com.ondrel.patch");
    expect(first.patch.toneA.modelRevision).toBe("rev4");
    expect(Object.keys(first.patch.toneA.params)).toEqual([...TONE_KEYS]);
    // Set 0 plays tones 1 (upper) and 2 (lower).
    expect(encodeTone(valuesOf(first, "toneA"))).toEqual(tone(2));
    expect(encodeTone(valuesOf(first, "toneB"))).toEqual(tone(3));
    expect(first.patch.params["patch.fx5.p7"]).toBe(0);
    expect(first.patch.params["patch.lower.lfo2SyncDiv"]).toBe(8 / 21);
    expect(first.patch.params["patch.splitPoint"]).toBeCloseTo(39 / 87, 12);
    expect(r.stats.setsTotal).toBe(4); // one DAT holds four sets; the padding makes an empty one
    expect(r.stats.setsEmpty).toBe(1);
  });

  it("reports an empty bank as DAT messages without valid patch data", () => {
    const r = convertDumpFile(Uint8Array.from(dat(new Array(248).fill(0))));
    expect(r.patches).toEqual([]);
    expect(r.stats.setsEmpty).toBe(4);
    expect(r.error).toBe(
      "MKS-80 DAT messages were found, but no valid patch data could be decoded. The file may be corrupted.",
    );
  });

  it("rejects a frame whose data is not a whole number of sets and uses one with a wrong checksum", () => {
    const good = [...tone(4), ...patch(0, 0)];
    const bytes = Uint8Array.from([
      ...dat(new Array(100).fill(1)),
      ...dat([...good, ...new Array(248 - 62).fill(0)], 0, 5),
    ]);
    const r = convertDumpFile(bytes);
    expect(r.stats.dat.rejectedBadLength).toBe(1);
    expect(r.stats.dat.checksumMismatches).toBe(1);
    expect(r.patches.map((p) => p.name)).toEqual(["11"]);
  });

  it("gives a patch whose tone numbers lie beyond the dump the last set's tone", () => {
    // One DAT: exactly four sets.
    const data = image([
      [...tone(5), ...patch(40, 63)],
      [...tone(6), ...patch(0, 1)],
      [...tone(8), ...patch(0, 0)],
      [...tone(7), ...patch(1, 1)],
    ]);
    const r = convertDumpFile(datFile(data));
    expect(r.stats.setsTotal).toBe(4);
    const doc = r.patches[0].document;
    expect(encodeTone(valuesOf(doc, "toneA"))).toEqual(tone(7));
    expect(encodeTone(valuesOf(doc, "toneB"))).toEqual(tone(7));
  });

  it("skips sets with more than two bytes out of range", () => {
    const bad = [...tone(1), ...patch(0, 0)];
    bad[0] = 120;
    bad[12] = 101;
    bad[39 + 2] = 101;
    const r = convertDumpFile(datFile(image([bad, [...tone(2), ...patch(1, 1)]])));
    expect(r.stats.setsInvalid).toBe(1);
    expect(r.patches.map((p) => p.name)).toEqual(["12"]);
  });

  it("reads a hex text dump like the binary one", () => {
    const data = image([[...tone(1), ...patch(0, 0)]]);
    const frames = [dat([...data, ...new Array(248 - 62).fill(0)], 2)];
    const fromHex = convertDumpFile(new TextEncoder().encode(hexLines(frames, "ZZ")));
    const fromBinary = convertDumpFile(Uint8Array.from(frames.flat()));
    expect(fromHex.patches).toEqual(fromBinary.patches);
    expect(fromHex.patches).toHaveLength(1);
  });
});

describe("APR snapshots", () => {
  const toneValues = (seed: number): number[] => Array.from({ length: 48 }, (_, n) => (n * 3 + seed) % 60);
  const patchValues = (seed: number): number[] => [1, 60, 50, seed, 2, 3, 10, 1, 20, 30, 2, 1, 40, 1, 70];
  const snapshot = (program: number | null, seed: number): number[][] => [
    ...(program === null ? [] : [programNumber(program)]),
    patchApr(1, patchValues(seed)),
    patchApr(2, patchValues(seed + 1)),
    toneApr(1, toneValues(seed)),
    toneApr(2, toneValues(seed + 2)),
  ];
  const file = (messages: number[][]): Uint8Array => smf(messages.flatMap(sysexEvent));

  it("names a snapshot by the program number where the program's own builder writes it", () => {
    const r = convertDumpFile(file(snapshot(13, 1)));
    expect(r.patches.map((p) => p.name)).toEqual(["26"]);
    expect(r.stats.apr.pgrMessages).toBe(1);
  });

  it("skips a repeated snapshot, counts repeated names and numbers snapshots without a program", () => {
    const r = convertDumpFile(
      file([...snapshot(0, 1), ...snapshot(0, 1), ...snapshot(0, 2), ...snapshot(null, 3), ...snapshot(null, 4)]),
    );
    expect(r.stats.apr.snapshotsDuplicate).toBe(1);
    expect(r.patches.map((p) => p.name)).toEqual(["11", "11 (2)", "patch-3", "patch-4"]);
  });

  it("explains APR messages that never make a whole snapshot", () => {
    const r = convertDumpFile(file([programNumber(1), patchApr(1, patchValues(1))]));
    expect(r.error).toBe(
      "MKS-80 patch dump (APR) messages were found, but no complete patch could be reconstructed. The file may be truncated or corrupted.",
    );
  });
});

describe("error texts", () => {
  it.each([
    ["no SysEx at all", Uint8Array.from([1, 2, 3]), "No MKS-80 DAT messages found in file."],
    [
      "only IPR",
      Uint8Array.from([0xf0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x32, 0xf7]),
      "This file contains only MKS-80 individual parameter changes (IPR) — e.g. a recording of knob movements. It does not contain complete patch data that can be imported.",
    ],
    [
      "another maker",
      Uint8Array.from([0xf0, 0x43, 0x10, 0x4c, 0xf7, 0xf0, 0x00, 0x20, 0x29, 0x01, 0xf7]),
      "SysEx messages were found, but the manufacturer ID is not Roland (found: 43, 00 20 29). This file is not a Roland MKS-80 bulk dump.",
    ],
    [
      "other Roland messages",
      Uint8Array.from([0xf0, 0x41, 0x10, 0x16, 0x12, 0xf7]),
      "SysEx messages were found, but none of them is an MKS-80 bulk dump (DAT) or patch dump (APR) message.",
    ],
  ])("%s", (_, bytes, text) => {
    expect(convertDumpFile(bytes).error).toBe(text);
  });
});

// Normalized values the device stores exactly, by parameter index.
function currentSound(): Record<number, number> {
  const v: Record<number, number> = { 3: 1 / 3, 4: 39 / 87, 5: 0.5 };
  const upperBlock = [0.5, 0.25, 0.1, 0, 0.3, 0.4, 0.5, 1, 0.7, 0.8, 0];
  const lowerBlock = [0.75, 1, 0.2, 1, 0.31, 0.41, 0, 0.5, 0.71, 0.81, 1];
  upperBlock.forEach((x, k) => (v[6 + k] = x));
  lowerBlock.forEach((x, k) => (v[170 + k] = x));
  for (let k = 0; k < 49; k++) {
    v[17 + k] = ((k * 13) % 100) / 100;
    v[66 + k] = ((k * 17) % 100) / 100;
  }
  return v;
}

describe("export and re-import", () => {
  it("re-imports the current patch as two documents 11 and 12 with the exported sound", () => {
    const values = currentSound();
    const file = encodeCurrentSound(values);
    expect(Array.from(file.slice(0, 22))).toEqual([
      0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xe0, 0x4d, 0x54, 0x72, 0x6b, 0, 0, 1, 6,
    ]);
    expect(file.length).toBe(284);
    const r = convertDumpFile(file);
    expect(r.patches.map((p) => p.name)).toEqual(["11", "12"]);
    expect(r.stats.setsEmpty).toBe(2);
    const [a, b] = r.patches.map((p) => p.document);
    expect(a).toEqual(b);
    // The re-imported sound encodes to the same bytes as the exported one.
    const again = encodeCurrentSound(valuesByIndex(a));
    expect(Array.from(again)).toEqual(Array.from(file));
  });

  it("builds a bank with the selections on their own tones and Init elsewhere", () => {
    const doc = (seed: number): PatchDocument =>
      convertDumpFile(datFile([...tone(seed), ...patch(0, 0, seed)])).patches[0].document;
    const init = doc(9);
    const selections = [doc(1), doc(2), doc(3)];
    const file = buildBankSmf(selections, init);
    const r = convertDumpFile(file);
    expect(r.stats.dat.acceptedDatFrames).toBe(16);
    expect(r.stats.setsTotal).toBe(64);
    expect(r.patches).toHaveLength(64);
    const perf = (d: PatchDocument): number => d.patch.params["patch.unisonDetune"];
    expect(r.patches.slice(0, 3).map((p) => perf(p.document))).toEqual([0.11, 0.12, 0.13]);
    expect(encodeTone(valuesOf(r.patches[2].document, "toneA"))).toEqual(encodeTone(valuesOf(selections[2], "toneA")));
    expect(encodeTone(valuesOf(r.patches[2].document, "toneB"))).toEqual(encodeTone(valuesOf(selections[2], "toneB")));
    for (const k of [3, 31, 32, 63]) expect(perf(r.patches[k].document)).toBe(0.19);
    // Patches 32..63 play tone 0 on both layers.
    expect(r.patches[40].document.patch.toneB).toEqual(r.patches[0].document.patch.toneA);
  });

  it("re-packs a file's DAT data on the unit of its first frame with fresh checksums", () => {
    const data = [...tone(1), ...patch(0, 0)];
    const bytes = Uint8Array.from([
      ...dat(
        new Array(62).fill(0).map((_, k) => data[k]),
        6,
        3,
      ),
      ...dat(new Array(62).fill(1), 2),
    ]);
    const out = prepareFileForSend(bytes);
    if ("error" in out) throw new Error(out.error);
    expect(out.count).toBe(1);
    expect(Array.from(out.bytes)).toEqual(dat([...data, ...new Array(62).fill(1), ...new Array(124).fill(0)], 6));
    expect(prepareFileForSend(Uint8Array.from([1, 2]))).toEqual({ error: "No MKS-80 DAT messages found in file." });
  });

  it("refuses DAT data longer than a frame", () => {
    expect(() => buildDatBody(new Array(249).fill(0))).toThrow("DAT data too long: 249 > 248");
    expect(Array.from(buildDatBody([1, 2, 3], 0x13)).slice(0, 8)).toEqual([0x41, 0x42, 0x03, 0x20, 1, 2, 3, 0]);
  });
});

describe("bank export flow", () => {
  const init = { patch: { params: {}, toneA: { params: {} }, toneB: { params: {} } } };
  function deps(result: unknown, docs: Record<string, unknown> = { "builtin:init": init }) {
    return {
      readDocuments: vi.fn(async (paths: string[]) => Object.fromEntries(paths.map((p) => [p, docs[p] ?? null]))),
      exportMid: vi.fn(async (_name: string, _data: string) => result as { status: string }),
      setBusy: vi.fn(),
      close: vi.fn(),
      showMessage: vi.fn(),
    };
  }

  it("reads at most 12 paths at a time, each once, and sends the bank", async () => {
    const d = deps({ status: "ok", filePath: "/x/MKS-80 Bank.mid" });
    const selections = Array.from({ length: 32 }, (_, n) => (n < 26 ? `p${n % 13}` : null));
    await runBankExport(selections, d);
    expect(d.readDocuments.mock.calls.map((c) => c[0].length)).toEqual([12, 2]);
    expect(d.exportMid).toHaveBeenCalledWith("MKS-80 Bank", expect.any(String));
    expect(base64ToBytesForTest(d.exportMid.mock.calls[0][1]).length).toBe(22 + 16 * 258 + 4);
    expect(d.setBusy.mock.calls).toEqual([[true], [false]]);
    expect(d.close).toHaveBeenCalled();
    expect(d.showMessage).toHaveBeenCalledWith("SysEx export complete", "Wrote to /x/MKS-80 Bank.mid.");
  });

  it.each([
    ["an error reply", { status: "error", message: "Disk full" }, ["SysEx export error", "Disk full"]],
    ["an error reply without text", { status: "error" }, ["SysEx export error", "Export failed."]],
    ["a cancelled save", { status: "cancelled" }, null],
  ])("is no longer busy after %s", async (_, result, message) => {
    const d = deps(result);
    await runBankExport([], d);
    expect(d.setBusy.mock.calls).toEqual([[true], [false]]);
    if (message) expect(d.showMessage).toHaveBeenCalledWith(...message);
    else expect(d.showMessage).not.toHaveBeenCalled();
  });

  it.each([
    [
      "a reply too large for the page",
      { status: "error", message: "The reply is too large for the editor page" },
      "The reply is too large for the editor page",
    ],
    ["an error without text", { status: "error" }, "Export failed."],
    ["an answer with no status", {}, "Export failed."],
  ])("ends with SysEx export error, and writes no file, after %s to a document read", async (_, reply, text) => {
    const d = deps({ status: "ok" });
    d.readDocuments.mockRejectedValueOnce(new ReadDocumentsFailed(reply));
    await runBankExport(["big.onp"], d);
    expect(d.exportMid).not.toHaveBeenCalled();
    expect(d.setBusy.mock.calls).toEqual([[true], [false]]);
    expect(d.close).not.toHaveBeenCalled();
    expect(d.showMessage.mock.calls).toEqual([["SysEx export error", text]]);
  });

  it("stops without Init and when the library does not answer", async () => {
    const d = deps({ status: "ok" }, {});
    await runBankExport(["a"], d);
    expect(d.showMessage).toHaveBeenCalledWith(BANK_TITLE, "Init patch could not be loaded. Cannot build the bank.");
    expect(d.exportMid).not.toHaveBeenCalled();
    const failing = deps({ status: "ok" });
    failing.readDocuments.mockRejectedValueOnce(new Error("gone"));
    await runBankExport(["a"], failing);
    expect(failing.setBusy.mock.calls).toEqual([[true], [false]]);
    expect(failing.showMessage).toHaveBeenCalledWith("SysEx export error", "Encode failed: gone");
  });
});

function valuesOf(doc: PatchDocument, which: "toneA" | "toneB") {
  return toneValuesOfDocument(doc, which);
}

// A document's sound by parameter index, as the page's store would hold it.
function valuesByIndex(doc: PatchDocument): Record<number, number> {
  const v: Record<number, number> = {};
  const a = toneValuesOfDocument(doc, "toneA");
  const b = toneValuesOfDocument(doc, "toneB");
  TONE_NAMES.forEach((n, k) => {
    v[17 + k] = a[n] ?? 0;
    v[66 + k] = b[n] ?? 0;
  });
  const p = patchValuesOfDocument(doc, 0, 1);
  v[3] = p.KeyMode ?? 0;
  v[4] = p.SplitPoint ?? 0;
  v[5] = p.Balance ?? 0;
  BLOCK_NAMES.forEach((n, k) => {
    v[6 + k] = p.upper[n] ?? 0;
    v[170 + k] = p.lower[n] ?? 0;
  });
  return v;
}
