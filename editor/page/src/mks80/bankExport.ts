// The bank builder's export: read the selected documents and the Init
// document from the library, build the bank and hand the MIDI file to the
// plug-in. The builder is busy from the start until the last answer, and is
// never left busy, whatever goes wrong.

import { bytesToBase64 } from "../host/Base64";
import { buildBankSmf } from "./dumpConversion";

import { englishText, type TextFn } from "../i18n/Texts";
import { exportResultStep, type OperationResult } from "./dumpFlows";

// The plug-in answered a document read with a status other than "ok" (a
// group of documents too large for one reply, say): the export ends there.
export class ReadDocumentsFailed extends Error {
  constructor(readonly result: OperationResult) {
    super(typeof result.message === "string" ? result.message : `readPatchDocuments: ${String(result.status)}`);
  }
}

export interface BankExportDeps {
  // "readPatchDocuments" for at most 12 paths: path -> document (null when
  // missing); rejects with ReadDocumentsFailed when the plug-in's answer is
  // not "ok".
  readDocuments(paths: string[]): Promise<Record<string, unknown | null>>;
  // "exportCurrentAsMid" with the default name and the Base64 file.
  exportMid(defaultName: string, data: string): Promise<OperationResult>;
  setBusy(busy: boolean): void;
  close(): void;
  showMessage(title: string, text: string): void;
  // The page's texts in the current language (English when not given).
  t?: TextFn;
}

export const BANK_TITLE = "Bank Builder — MKS-80 8 bank (64 patches + 64 tones)";
const INIT_PATH = "builtin:init";
const READ_GROUP = 12;

export async function runBankExport(selections: (string | null)[], deps: BankExportDeps): Promise<void> {
  const t = deps.t ?? englishText;
  deps.setBusy(true);
  let result: OperationResult;
  try {
    const paths = [...new Set(selections.filter((p): p is string => typeof p === "string" && p.length > 0))];
    paths.push(INIT_PATH);
    const docs: Record<string, unknown | null> = {};
    for (let at = 0; at < paths.length; at += READ_GROUP) {
      const group = paths.slice(at, at + READ_GROUP);
      const answer = await deps.readDocuments(group);
      for (const p of group) docs[p] = answer[p] ?? null;
    }
    const init = docs[INIT_PATH];
    if (!init) {
      deps.setBusy(false);
      deps.showMessage(t("bankBuilderTitle"), t("bankBuilderInitMissing"));
      return;
    }
    const chosen = Array.from({ length: 32 }, (_, n) => {
      const p = selections[n];
      return typeof p === "string" && p.length > 0 ? (docs[p] ?? null) : null;
    });
    const file = buildBankSmf(chosen, init);
    result = await deps.exportMid("MKS-80 Bank", bytesToBase64(file));
  } catch (e) {
    deps.setBusy(false);
    if (e instanceof ReadDocumentsFailed) {
      // Never a bank with Init where a chosen patch could not be read.
      if (e.result.status === "cancelled") return;
      const message = typeof e.result.message === "string" ? e.result.message : "";
      deps.showMessage(t("sysexExportErrorTitle"), message || t("sysexExportFailedFallback"));
      return;
    }
    deps.showMessage(
      t("sysexExportErrorTitle"),
      t("sysexExportEncodeFailed", { err: e instanceof Error ? e.message : String(e) }),
    );
    return;
  }
  deps.setBusy(false);
  if (result.status === "cancelled") return;
  const step = exportResultStep(result, t);
  if (result.status !== "error") deps.close();
  if (step.dialog) deps.showMessage(step.dialog.title, step.dialog.text);
}
