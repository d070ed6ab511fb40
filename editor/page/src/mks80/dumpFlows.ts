// What the page does with the plug-in's answers in the dump flows: which
// request follows and which message the user sees. Pure: the caller sends
// the request and shows the dialog. Texts come from `t` (the page's text
// table in the current language; English by default).

import { base64ToBytes, bytesToBase64 } from "../host/Base64";
import { englishText, type TextFn } from "../i18n/Texts";
import { encodeCurrentSound } from "./datFrames";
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
const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
const errorText = (e: unknown): string => (e instanceof Error ? e.message : String(e));

// The result of "importMksDump" (a file, or the device's dump as "patchTone").
export function importResultStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  const failed = (message: string): FlowStep => ({ dialog: { title: t("sysexImportErrorTitle"), text: message } });
  if (result.status === "cancelled") return {};
  if (result.status === "error") return failed(text(result.message) || t("sysexImportFailedFallback"));
  const data = text(result.data);
  const folder = text(result.patchFolderPath);
  if (!data || !folder) return failed(t("sysexImportPayloadEmpty"));
  let patches;
  try {
    const converted = convertDumpFile(base64ToBytes(data), t);
    if (converted.error) return failed(converted.error);
    patches = converted.patches;
  } catch (e) {
    return failed(t("sysexImportDecodeFailed", { err: errorText(e) }));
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
// "ok" with "patchesFailed" wrote only some of the patches: the dialog says
// so, with the plug-in's reason ("message").
export function bulkImportCompleteStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  if (result.status !== "ok")
    return {
      dialog: { title: t("sysexImportErrorTitle"), text: text(result.message) || t("sysexImportWriteFailed") },
    };
  const done = t("sysexImportCompleteContent", { p: count(result.patchesWritten), patchDir: text(result.patchDir) });
  const failed = count(result.patchesFailed);
  return {
    request: { operation: "refreshLibrary" },
    dialog:
      failed > 0
        ? {
            title: t("sysexImportIncompleteTitle"),
            text: `${done}\n${text(result.message) || t("sysexImportPartlyFailed", { f: failed })}`,
          }
        : { title: t("sysexImportCompleteTitle"), text: done },
  };
}

export const TIMEOUT_CHECKLIST = englishText("mksBulkDumpTimeoutMessage");

// An "error" result of "requestMksBulkDump" or of the format choice.
export function bulkDumpErrorStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  const message = text(result.message);
  const body = /timed out/i.test(message) ? t("mksBulkDumpTimeoutMessage") : message || t("mksBulkDumpFailedFallback");
  return { dialog: { title: t("mksBulkDumpErrorTitle"), text: body } };
}

// The format question after "mksBulkDumpAvailable".
export function bulkDumpReceivedText(
  result: OperationResult,
  t: TextFn = englishText,
): { title: string; text: string } {
  return {
    title: t("mksBulkDumpReceivedTitle"),
    text: t("mksBulkDumpReceivedContent", { n: count(result.datMessages) }),
  };
}

export type FormatChoice = "patchTone" | "mid" | "cancel";

// The format question's answer (the clicked button's text, or null when
// dismissed) as the choice sent with "mksBulkDumpFormatChoice".
export function formatChoiceOf(answer: string | null, t: TextFn = englishText): FormatChoice {
  if (answer === t("mksBulkDumpChoicePatchTone")) return "patchTone";
  if (answer === t("mksBulkDumpChoiceMid")) return "mid";
  return "cancel";
}

// The result of "mksBulkDumpFormatChoice" (the "mid" choice; "patchTone"
// answers as "importMksDump").
export function formatChoiceResultStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  if (result.status === "cancelled") return {};
  if (result.status === "error") return bulkDumpErrorStep({ message: text(result.message) }, t);
  return {
    dialog: {
      title: t("mksBulkDumpMidSaveCompleteTitle"),
      text: t("mksBulkDumpMidSaveCompleteContent", { n: count(result.datMessages), path: text(result.filePath) }),
    },
  };
}

// "Save current patch as .mid": the current sound (values by parameter
// index) as a MIDI file for "exportCurrentAsMid".
export function exportCurrentStep(
  values: Record<number, number>,
  patchName: string,
  t: TextFn = englishText,
): FlowStep {
  let file: Uint8Array;
  try {
    file = encodeCurrentSound(values);
  } catch (e) {
    return { dialog: { title: t("sysexExportErrorTitle"), text: t("sysexExportEncodeFailed", { err: errorText(e) }) } };
  }
  return {
    request: { operation: "exportCurrentAsMid", defaultName: patchName || "patch", data: bytesToBase64(file) },
  };
}

// The result of "exportCurrentAsMid".
export function exportResultStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  if (result.status === "cancelled") return {};
  if (result.status === "error")
    return {
      dialog: { title: t("sysexExportErrorTitle"), text: text(result.message) || t("sysexExportFailedFallback") },
    };
  return {
    dialog: {
      title: t("sysexExportCompleteTitle"),
      text: t("sysexExportCompleteContent", { path: text(result.filePath) }),
    },
  };
}

// The result of "dumpCurrentToMidi": only a failure is shown.
export function dumpCurrentResultStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  if (result.status !== "error") return {};
  return { dialog: { title: t("sysexDumpErrorTitle"), text: text(result.message) || t("sysexDumpErrorContent") } };
}

const sendFailed = (t: TextFn, message: string): FlowStep => ({
  dialog: { title: t("dumpMidFileErrorTitle"), text: message },
});

// The result of "loadMksMidForDump": the file's DAT frames re-packed for "dumpMidFileStart".
export function sendFileStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  if (result.status === "cancelled") return {};
  if (result.status === "error") return sendFailed(t, text(result.message) || t("dumpMidFileFailedFallback"));
  const data = text(result.data);
  if (!data) return sendFailed(t, t("sysexImportPayloadEmpty"));
  let prepared;
  try {
    prepared = prepareFileForSend(base64ToBytes(data), t);
  } catch (e) {
    return sendFailed(t, t("sysexImportDecodeFailed", { err: errorText(e) }));
  }
  if ("error" in prepared) return sendFailed(t, prepared.error);
  return {
    request: {
      operation: "dumpMidFileStart",
      data: bytesToBase64(prepared.bytes),
      datCount: prepared.count,
      sourceName: text(result.sourceName) || "MKS-80 dump",
    },
  };
}

// The end of a transfer to the device ("dumpMidFileStart", also its cancel).
export function dumpTransferResultStep(result: OperationResult, t: TextFn = englishText): FlowStep {
  if (result.status === "cancelled") return {};
  if (result.status === "error") return sendFailed(t, text(result.message) || t("dumpMidFileFailedFallback"));
  return {
    dialog: {
      title: t("dumpMidFileCompleteTitle"),
      text: t("dumpMidFileCompleteContent", { n: count(result.datMessages) }),
    },
  };
}
