// Finding MKS-80 patch data among the messages of a file: DAT frames of a
// bulk dump first, else APR snapshots (program number, two patch and two
// tone APR), else the reason why nothing usable was found.

import type { Payload } from "./sysexReaders";
import { englishText, type TextFn } from "../i18n/Texts";

export interface DatFrame {
  unit: number;
  data: Uint8Array;
}

export interface DatStats {
  sysexMessages: number;
  rolandDatFrames: number;
  acceptedDatFrames: number;
  rejectedBadLength: number;
  checksumMismatches: number;
  foreignManufacturerIds: string[];
  rolandOtherOpcodes: number[];
  datFormatTypes: number[];
}

export interface DatAnalysis {
  frames: DatFrame[];
  stats: DatStats;
}

export type AprSlot = "toneUpper" | "toneLower" | "patchUpper" | "patchLower";

export interface AprSnapshot {
  program: number | null;
  slots: Partial<Record<AprSlot, Uint8Array>>;
}

export interface AprStats {
  pgrMessages: number;
  aprMessages: number;
  snapshotsTotal: number;
  snapshotsIncomplete: number;
}

export interface AprAnalysis {
  snapshots: AprSnapshot[];
  stats: AprStats;
}

const ROLAND = 0x41;
const OP_PROGRAM = 0x34;
const OP_APR = 0x35;
const OP_IPR = 0x36;
const OP_DAT = 0x42;

const hex2 = (b: number): string => b.toString(16).toUpperCase().padStart(2, "0");

function dropF7(p: Payload): Payload {
  return p.length > 0 && p[p.length - 1] === 0xf7 ? p.subarray(0, p.length - 1) : p;
}

// The position of `second` right after the Roland id within the first five bytes, or -1.
function findRoland(body: Payload, seconds: number[]): number {
  const last = Math.min(4, body.length - 2);
  for (let i = 0; i <= last; i++) if (body[i] === ROLAND && seconds.includes(body[i + 1])) return i;
  return -1;
}

export function analyzeDat(payloads: Payload[]): DatAnalysis {
  const stats: DatStats = {
    sysexMessages: payloads.length,
    rolandDatFrames: 0,
    acceptedDatFrames: 0,
    rejectedBadLength: 0,
    checksumMismatches: 0,
    foreignManufacturerIds: [],
    rolandOtherOpcodes: [],
    datFormatTypes: [],
  };
  const frames: DatFrame[] = [];
  for (const payload of payloads) {
    const body = dropF7(payload);
    if (body.length < 2) continue;
    const at = findRoland(body, [OP_DAT]);
    if (at < 0) {
      if (body[0] === ROLAND) {
        if (!stats.rolandOtherOpcodes.includes(body[1])) stats.rolandOtherOpcodes.push(body[1]);
      } else if (body[0] < 0x80) {
        const id = body[0] === 0 ? Array.from(body.subarray(0, 3), hex2).join(" ") : hex2(body[0]);
        if (!stats.foreignManufacturerIds.includes(id)) stats.foreignManufacturerIds.push(id);
      }
      continue;
    }
    stats.rolandDatFrames++;
    const frame = body.subarray(at);
    const d = frame.length - 5;
    if (d <= 0 || d % 62 !== 0) {
      stats.rejectedBadLength++;
      continue;
    }
    if (!stats.datFormatTypes.includes(frame[3])) stats.datFormatTypes.push(frame[3]);
    const data = frame.slice(4, 4 + d);
    let sum = 0;
    for (const b of data) sum = (sum + b) & 127;
    // A file's checksum errors are only counted: the frame is still used.
    if (((sum + frame[4 + d]) & 127) !== 0) stats.checksumMismatches++;
    stats.acceptedDatFrames++;
    frames.push({ unit: frame[2] & 15, data });
  }
  return { frames, stats };
}

const SLOT_OF: Record<string, AprSlot> = {
  "32-1": "toneUpper",
  "32-2": "toneLower",
  "48-1": "patchUpper",
  "48-2": "patchLower",
};
const ALL_SLOTS: AprSlot[] = ["toneUpper", "toneLower", "patchUpper", "patchLower"];

export function analyzeApr(payloads: Payload[]): AprAnalysis {
  const stats: AprStats = { pgrMessages: 0, aprMessages: 0, snapshotsTotal: 0, snapshotsIncomplete: 0 };
  const all: AprSnapshot[] = [];
  const open: AprSnapshot[] = [];
  const isComplete = (s: AprSnapshot): boolean => ALL_SLOTS.every((k) => s.slots[k] !== undefined);
  for (const payload of payloads) {
    const body = dropF7(payload);
    if (body.length < 8) continue;
    const at = findRoland(body, [OP_PROGRAM, OP_APR]);
    if (at < 0) continue;
    const frame = body.subarray(at);
    if (frame.length < 8 || frame[3] !== 0x20) continue;
    if (frame[1] === OP_PROGRAM) {
      if (frame[4] !== 0x30) continue;
      stats.pgrMessages++;
      // The program number stands where the program's own builder writes it:
      // F0 41 34 unit 20 30 00 program 00 F7.
      const snapshot: AprSnapshot = { program: frame[6] & 63, slots: {} };
      all.push(snapshot);
      open.push(snapshot);
      continue;
    }
    const level = frame[4];
    const group = frame[5];
    const slot = SLOT_OF[`${level}-${group}`];
    if (!slot) continue;
    const length = level === 0x20 ? 48 : 15;
    if (frame.length < 6 + length) continue;
    stats.aprMessages++;
    let target = open.find((s) => s.slots[slot] === undefined);
    if (!target) {
      target = { program: null, slots: {} };
      all.push(target);
      open.push(target);
    }
    target.slots[slot] = frame.slice(6, 6 + length);
    if (isComplete(target)) open.splice(open.indexOf(target), 1);
  }
  const snapshots = all.filter(isComplete);
  stats.snapshotsTotal = all.length;
  stats.snapshotsIncomplete = all.length - snapshots.length;
  return { snapshots, stats };
}

export interface Analysis {
  kind: "dat" | "apr" | "none";
  dat: DatAnalysis;
  apr: AprAnalysis;
}

// The best reading of the candidate message lists of one file.
export function chooseCandidate(candidates: Payload[][]): Analysis {
  const list = candidates.length > 0 ? candidates : [[]];
  const dats = list.map(analyzeDat);
  const aprs = list.map(analyzeApr);
  const withDat = dats.findIndex((d) => d.stats.acceptedDatFrames > 0);
  if (withDat >= 0) return { kind: "dat", dat: dats[withDat], apr: aprs[withDat] };
  let best = -1;
  aprs.forEach((a, k) => {
    if (a.snapshots.length > 0 && (best < 0 || a.snapshots.length > aprs[best].snapshots.length)) best = k;
  });
  if (best >= 0) return { kind: "apr", dat: dats[best], apr: aprs[best] };
  const score = (d: DatStats): number => (d.rolandDatFrames > 0 ? 2 : d.rolandOtherOpcodes.length > 0 ? 1 : 0);
  let pick = 0;
  dats.forEach((d, k) => {
    const p = dats[pick].stats;
    if (score(d.stats) > score(p) || (score(d.stats) === score(p) && d.stats.sysexMessages > p.sysexMessages)) pick = k;
  });
  return { kind: "none", dat: dats[pick], apr: aprs[pick] };
}

// Why nothing usable was found. `aprSeen` (program-number or APR messages)
// is known only to the import flow.
export function noUsableDataText(stats: DatStats, aprSeen = false, t: TextFn = englishText): string {
  if (stats.sysexMessages === 0) return t("sysexImportNoDat");
  if (stats.rolandDatFrames > 0) return t("sysexImportDatUnusable");
  if (aprSeen) return t("sysexImportAprUnusable");
  if (stats.rolandOtherOpcodes.length > 0) {
    if (stats.rolandOtherOpcodes.every((op) => op === OP_IPR)) return t("sysexImportIprOnly");
    return t("sysexImportNoDatInSysex");
  }
  if (stats.foreignManufacturerIds.length > 0)
    return t("sysexImportForeignManufacturer", { ids: stats.foreignManufacturerIds.join(", ") });
  return t("sysexImportNoDatInSysex");
}
