// What the page does with the plug-in's answers in the dump flows: which
// request follows and which message the user sees. Pure: the caller sends
// the request and shows the dialog.

import { base64ToBytes, bytesToBase64 } from "../host/Base64";
import { convertDumpFile, prepareFileForSend } from "./dumpConversion";

export interface OperationResult {
  operation?: string;
  status?: string;
  message?: string;
  [key: string]: unknown;
}

export interface FlowStep {
  // A message for the user (title and text), or none.
  dialog?: { title: string; text: string };
  // The preset action to send next, or none.
  request?: Record<string, unknown>;
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

// The result of "importMksDump" (a file, or the device's dump as "patchTone").
export function importResultStep(result: OperationResult): FlowStep {
  if (result.status === "cancelled") return {};
  if (result.status === "error")
    return { dialog: { title: "SysEx import error", text: text(result.message) || "Import failed." } };
  const data = text(result.data);
  const folder = text(result.patchFolderPath);
  if (!data || !folder)
    return { dialog: { title: "SysEx import error", text: "Failed to receive import payload from host." } };
  let patches;
  try {
    const converted = convertDumpFile(base64ToBytes(data));
    if (converted.error) return { dialog: { title: "SysEx import error", text: converted.error } };
    patches = converted.patches;
  } catch (e) {
    return { dialog: { title: "SysEx import error", text: `Decode failed: ${errorText(e)}` } };
  }
  return {
    request: {
      operation: "bulkImportComplete",
      patchFolderPath: folder,
      sourceName: text(result.sourceName) || "MKS80",
      patches,
    },
  };
}

// The result of "bulkImportComplete"; "ok" also asks for the library again.
export function bulkImportCompleteStep(result: OperationResult): FlowStep {
  if (result.status !== "ok")
    return { dialog: { title: "SysEx import error", text: text(result.message) || "Failed to write files." } };
  const written = typeof result.patchesWritten === "number" ? result.patchesWritten : 0;
  return {
    request: { operation: "refreshLibrary" },
    dialog: {
      title: "SysEx import complete",
      text: `Wrote ${written} patches.\nFolder: ${text(result.patchDir)}`,
    },
  };
}

export const TIMEOUT_CHECKLIST = [
  "MKS-80 did not respond within 5 seconds.",
  "",
  "Check:",
  "• MKS-80 is powered on",
  "• MIDI cables are connected to this plug-in / standalone’s MIDI in & out",
  "• MIDI FUNCTION is set to III",
  "• MIDI channel matches MKS-80’s Basic Channel",
].join("\n");

// An "error" result of "requestMksBulkDump" or of the format choice.
export function bulkDumpErrorStep(result: OperationResult): FlowStep {
  const message = text(result.message);
  const body = /timed out/i.test(message) ? TIMEOUT_CHECKLIST : message || "Bulk dump request failed.";
  return { dialog: { title: "MKS-80 bulk dump error", text: body } };
}

// The result of "loadMksMidForDump": the file's DAT frames re-packed for "dumpMidFileStart".
export function sendFileStep(result: OperationResult): FlowStep {
  if (result.status === "cancelled") return {};
  if (result.status === "error")
    return { dialog: { title: "Bulk load to MKS-80 failed", text: text(result.message) || "Bulk load failed." } };
  const data = text(result.data);
  if (!data)
    return { dialog: { title: "Bulk load to MKS-80 failed", text: "Failed to receive import payload from host." } };
  let prepared;
  try {
    prepared = prepareFileForSend(base64ToBytes(data));
  } catch (e) {
    return { dialog: { title: "Bulk load to MKS-80 failed", text: `Decode failed: ${errorText(e)}` } };
  }
  if ("error" in prepared) return { dialog: { title: "Bulk load to MKS-80 failed", text: prepared.error } };
  return {
    request: {
      operation: "dumpMidFileStart",
      data: bytesToBase64(prepared.bytes),
      datCount: prepared.count,
      sourceName: text(result.sourceName) || "MKS-80 dump",
    },
  };
}
