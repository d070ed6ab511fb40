// A dump file's bytes turned into patch documents, a dump's frames prepared
// for sending, and the bank of the bank builder.

import { englishText, type TextFn } from "../i18n/Texts";
import { chooseCandidate, noUsableDataText, type AprStats, type DatStats } from "./dumpAnalysis";
import { buildPatchDocument, patchValuesOfDocument, toneValuesOfDocument, type NamedPatch } from "./patchDocuments";
import { readCandidates } from "./sysexReaders";
import { bankImage, datBodiesOf, repackForSend, writeSysexSmf } from "./datFrames";
import {
  PATCH_BYTES,
  SET_BYTES,
  TONE_BYTES,
  decodePatch,
  decodeTone,
  isEmptySet,
  isValidSet,
  patchFromApr,
  setName,
  toneFromApr,
  type PatchValues,
  type ToneValues,
} from "./toneCodec";

export interface ConversionStats {
  dat: DatStats;
  apr: AprStats & { snapshotsInvalid: number; snapshotsDuplicate: number };
  setsTotal: number;
  setsEmpty: number;
  setsInvalid: number;
}

export interface ConversionResult {
  patches: NamedPatch[];
  stats: ConversionStats;
  // Set when no patch came out of the file.
  error?: string;
}

// Reads a dump file (MIDI file, raw System Exclusive or hex text) into patch documents.
export function convertDumpFile(bytes: Uint8Array, t: TextFn = englishText): ConversionResult {
  const analysis = chooseCandidate(readCandidates(bytes));
  const stats: ConversionStats = {
    dat: analysis.dat.stats,
    apr: { ...analysis.apr.stats, snapshotsInvalid: 0, snapshotsDuplicate: 0 },
    setsTotal: 0,
    setsEmpty: 0,
    setsInvalid: 0,
  };
  const patches: NamedPatch[] = [];

  // The memory image of the accepted DAT frames.
  const image: number[] = [];
  if (analysis.kind === "dat") for (const f of analysis.dat.frames) for (const b of f.data) image.push(b);
  const sets = Math.floor(image.length / SET_BYTES);
  stats.setsTotal = sets;
  const tones: ToneValues[] = [];
  for (let k = 0; k < sets; k++) tones.push(decodeTone(image, k * SET_BYTES));
  for (let k = 0; k < sets; k++) {
    const at = k * SET_BYTES;
    if (isEmptySet(image, at)) {
      stats.setsEmpty++;
      continue;
    }
    if (!isValidSet(image, at)) {
      stats.setsInvalid++;
      continue;
    }
    const patch = decodePatch(image, at + TONE_BYTES);
    const upper = Math.min(patch.upperToneNumber, sets - 1);
    const lower = Math.min(patch.lowerToneNumber, sets - 1);
    patches.push({ name: setName(k), document: buildPatchDocument(patch, tones[upper], tones[lower]) });
  }

  if (patches.length === 0 && analysis.apr.snapshots.length > 0) {
    const seen: string[] = [];
    const names = new Map<string, number>();
    for (const s of analysis.apr.snapshots) {
      const toneU = toneFromApr(s.slots.toneUpper!);
      const toneL = toneFromApr(s.slots.toneLower!);
      const patch = patchFromApr(s.slots.patchUpper!, s.slots.patchLower!);
      const key = `${s.program}|${toneU.join(",")}|${toneL.join(",")}|${patch.join(",")}`;
      if (seen.includes(key)) {
        stats.apr.snapshotsDuplicate++;
        continue;
      }
      seen.push(key);
      if (!isValidSet([...toneU, ...patch]) || !isValidSet([...toneL, ...patch])) {
        stats.apr.snapshotsInvalid++;
        continue;
      }
      let name = s.program !== null ? setName(s.program) : `patch-${patches.length + 1}`;
      const repeat = (names.get(name) ?? 0) + 1;
      names.set(name, repeat);
      if (repeat > 1) name = `${name} (${repeat})`;
      patches.push({ name, document: buildPatchDocument(decodePatch(patch), decodeTone(toneU), decodeTone(toneL)) });
    }
  }

  const result: ConversionResult = { patches, stats };
  if (patches.length === 0) {
    const aprSeen = stats.apr.pgrMessages > 0 || stats.apr.aprMessages > 0;
    result.error = noUsableDataText(stats.dat, aprSeen, t);
  }
  return result;
}

// The DAT frames of a file, re-packed for "dumpMidFileStart"; only DATs count.
export function prepareFileForSend(
  bytes: Uint8Array,
  t: TextFn = englishText,
): { bytes: Uint8Array; count: number } | { error: string } {
  const analysis = chooseCandidate(readCandidates(bytes));
  if (analysis.kind !== "dat") return { error: noUsableDataText(analysis.dat.stats, false, t) };
  return repackForSend(analysis.dat.frames);
}

// The bank of the bank builder: 32 selections (a document or null), the Init
// document for the empty ones and for patches 32..63.
export function buildBankSmf(selections: (unknown | null)[], init: unknown): Uint8Array {
  const tones: ToneValues[] = [];
  const patches: PatchValues[] = [];
  for (let n = 0; n < 32; n++) {
    const doc = selections[n] ?? init;
    tones[2 * n] = toneValuesOfDocument(doc, "toneA");
    tones[2 * n + 1] = toneValuesOfDocument(doc, "toneB");
    patches[n] = patchValuesOfDocument(doc, 2 * n, 2 * n + 1);
  }
  for (let n = 32; n < 64; n++) patches[n] = patchValuesOfDocument(init, 0, 0);
  const image = bankImage(tones, patches);
  return writeSysexSmf(datBodiesOf(image, 0));
}

export const BANK_IMAGE_BYTES = 64 * (TONE_BYTES + PATCH_BYTES);
