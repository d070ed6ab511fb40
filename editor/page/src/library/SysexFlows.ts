// The SYSEX panel's menus and the dump flows behind them: each entry sends
// its preset action (or opens its dialog first), and the plug-in's results
// lead to the next request or to a message. The steps themselves are the
// pure functions of the codec's dump flows; this module sends and shows.

import type { ReactNode } from "react";
import { textsIn, type Lang, type TextFn, type TextKey } from "../i18n/Texts";
import {
  bulkDumpErrorStep,
  bulkDumpReceivedText,
  bulkImportCompleteStep,
  dumpCurrentResultStep,
  dumpTransferResultStep,
  exportCurrentStep,
  exportResultStep,
  formatChoiceOf,
  formatChoiceResultStep,
  importResultStep,
  sendFileStep,
  type FlowStep,
  type OperationResult,
} from "../mks80/dumpFlows";
import type { DialogOptions, DialogStore } from "../stores/DialogStore";
import type { ResultHandler } from "./PresetActions";

export type SysexEntry =
  "importFromFile" | "importFromDevice" | "exportCurrent" | "exportBank" | "dumpCurrent" | "dumpMidFile";

// The three menus of the panel, in order, with their entries.
export const SysexMenus: { label: "Import" | "Export" | "Dump"; entries: { entry: SysexEntry; text: TextKey }[] }[] = [
  {
    label: "Import",
    entries: [
      { entry: "importFromFile", text: "sysexImportFromFile" },
      { entry: "importFromDevice", text: "sysexImportFromHardware" },
    ],
  },
  {
    label: "Export",
    entries: [
      { entry: "exportCurrent", text: "sysexExportCurrentPatch" },
      { entry: "exportBank", text: "sysexExportBankBuilder" },
    ],
  },
  {
    label: "Dump",
    entries: [
      { entry: "dumpCurrent", text: "sysexDumpFromCurrentPatch" },
      { entry: "dumpMidFile", text: "sysexDumpFromMidFile" },
    ],
  },
];

export interface SysexFlowDeps {
  send(action: Record<string, unknown>): void;
  addResultHandler(handler: ResultHandler): () => void;
  dialogs: DialogStore;
  lang(): Lang;
  // The current sound by parameter index and the patch's name.
  values(): Record<number, number>;
  patchName(): string;
  openBankBuilder(): void;
  // A waiting dialog's body: the text beside a progress ring.
  waitingContent(text: string): ReactNode;
}

// Results this module handles (the bank builder's own reads and export wait
// for theirs before any handler sees them).
const Operations = new Set([
  "importMksDump",
  "bulkImportComplete",
  "requestMksBulkDump",
  "mksBulkDumpAvailable",
  "mksBulkDumpFormatChoice",
  "exportCurrentAsMid",
  "dumpCurrentToMidi",
  "loadMksMidForDump",
  "dumpMidFileStart",
]);

export function createSysexFlows(deps: SysexFlowDeps) {
  const t = (): TextFn => textsIn(deps.lang());
  // The waiting dialog on screen (its sequence number in the dialog store).
  let waitingSeq: number | null = null;
  // Waiting dialogs closed by a result rather than by the user.
  const closedByProgram = new Set<number>();

  const show = (options: DialogOptions): Promise<string | null> => deps.dialogs.getState().showDialog(options);
  const openSeq = (): number | null => deps.dialogs.getState().open?.seq ?? null;

  // Closes the waiting dialog when it is still the one on screen.
  function closeWaiting(): void {
    const seq = waitingSeq;
    waitingSeq = null;
    if (seq === null || openSeq() !== seq) return;
    closedByProgram.add(seq);
    deps.dialogs.getState().handleClose(null);
  }

  // Shows a waiting dialog with "Cancel"; `onCancel` runs when the user
  // (not the program) closes it.
  function showWaiting(title: TextKey, text: TextKey, onCancel?: () => void): void {
    const tt = t();
    const answer = show({
      title: tt(title),
      content: deps.waitingContent(tt(text)),
      primaryButton: { text: tt("dialogCancel"), variant: "text" },
    });
    const seq = openSeq();
    waitingSeq = seq;
    void answer.then(() => {
      if (seq !== null && closedByProgram.delete(seq)) return;
      if (waitingSeq === seq) waitingSeq = null;
      onCancel?.();
    });
  }

  function apply(step: FlowStep): void {
    if (step.request) deps.send(step.request);
    if (step.dialog) void show({ title: step.dialog.title, content: step.dialog.text });
  }

  async function askFormat(result: OperationResult): Promise<void> {
    const tt = t();
    const question = bulkDumpReceivedText(result, tt);
    const answer = await show({
      title: question.title,
      content: question.text,
      primaryButton: { text: tt("mksBulkDumpChoicePatchTone") },
      secondaryButton: { text: tt("mksBulkDumpChoiceMid"), variant: "outlined" },
      tertiaryButton: { text: tt("dialogCancel") },
    });
    deps.send({ operation: "mksBulkDumpFormatChoice", choice: formatChoiceOf(answer, tt) });
  }

  async function prepareSend(): Promise<void> {
    const tt = t();
    const answer = await show({
      title: tt("dumpMidFilePrepareTitle"),
      content: tt("dumpMidFilePrepareContent"),
      primaryButton: { text: tt("dialogContinue") },
      secondaryButton: { text: tt("dialogCancel") },
    });
    if (answer === tt("dialogContinue")) deps.send({ operation: "loadMksMidForDump" });
  }

  function handleResult(r: OperationResult): boolean {
    const op = typeof r.operation === "string" ? r.operation : "";
    if (!Operations.has(op)) return false;
    const tt = t();
    switch (op) {
      case "importMksDump":
        apply(importResultStep(r, tt));
        break;
      case "bulkImportComplete":
        apply(bulkImportCompleteStep(r, tt));
        break;
      case "requestMksBulkDump":
        closeWaiting();
        if (r.status === "error") apply(bulkDumpErrorStep(r, tt));
        break;
      case "mksBulkDumpAvailable":
        closeWaiting();
        void askFormat(r);
        break;
      case "mksBulkDumpFormatChoice":
        apply(formatChoiceResultStep(r, tt));
        break;
      case "exportCurrentAsMid":
        apply(exportResultStep(r, tt));
        break;
      case "dumpCurrentToMidi":
        apply(dumpCurrentResultStep(r, tt));
        break;
      case "loadMksMidForDump": {
        const step = sendFileStep(r, tt);
        if (step.request) {
          showWaiting("dumpMidFileWaitingTitle", "dumpMidFileWaitingContent", () =>
            deps.send({ operation: "dumpMidFileCancel" }),
          );
          deps.send(step.request);
        } else apply(step);
        break;
      }
      case "dumpMidFileStart":
        closeWaiting();
        apply(dumpTransferResultStep(r, tt));
        break;
    }
    return true;
  }

  const removeHandler = deps.addResultHandler(handleResult);

  return {
    // A menu entry was chosen.
    run(entry: SysexEntry): void {
      switch (entry) {
        case "importFromFile":
          deps.send({ operation: "importMksDump" });
          break;
        case "importFromDevice":
          showWaiting("mksBulkDumpWaitingTitle", "mksBulkDumpWaitingContent");
          deps.send({ operation: "requestMksBulkDump" });
          break;
        case "exportCurrent":
          apply(exportCurrentStep(deps.values(), deps.patchName(), t()));
          break;
        case "exportBank":
          deps.openBankBuilder();
          break;
        case "dumpCurrent":
          deps.send({ operation: "dumpCurrentToMidi" });
          break;
        case "dumpMidFile":
          void prepareSend();
          break;
      }
    },
    handleResult,
    dispose: removeHandler,
  };
}

export type SysexFlows = ReturnType<typeof createSysexFlows>;
