// The page's library requests (PresetAction) and the routing
// of their results (PresetActionResult). A result that a waiting request asked for
// (the bank export's document reads and file export) goes to it first;
// then the result handlers added by the dump flows; then the library's own
// handling of loads and saves.

import { ReadDocumentsFailed } from "../mks80/bankExport";
import type { OperationResult } from "../mks80/dumpFlows";
import type { EditorStore, ToneSlot } from "../stores/EditorStore";
import type { ParamStore } from "../stores/ParamStore";
import type { ReactNode } from "react";
import type { Lang } from "../i18n/Texts";
import { createBankBuilderStore } from "../stores/BankBuilderStore";
import { createDialogStore, type DialogStore } from "../stores/DialogStore";
import { createLibraryStore } from "../stores/LibraryStore";
import { handleLibraryResult } from "./PresetResults";
import { createSysexFlows } from "./SysexFlows";

export interface PresetRequester {
  requestPresetAction(action: object): void;
  // False for a page without a plug-in, which never gets a library listing.
  readonly hasHostBridge?: boolean;
}

export type ResultHandler = (result: OperationResult) => boolean;

// How long the page waits for documents it asked for before giving up.
export const ReadDocumentsTimeoutMs = 15000;

export interface PresetActionsDeps {
  bridge: PresetRequester;
  params: ParamStore;
  editor: EditorStore;
  showError(message: string | null): void;
}

export function createPresetActions(deps: PresetActionsDeps) {
  const waiting: { operation: string; resolve(result: OperationResult): void }[] = [];
  const handlers: ResultHandler[] = [];
  const send = (action: Record<string, unknown>) => deps.bridge.requestPresetAction(action);

  // Sends a request and resolves with the next result of the same operation.
  function requestAndWait(action: Record<string, unknown>, timeoutMs = 0): Promise<OperationResult> {
    return new Promise<OperationResult>((resolve, reject) => {
      const operation = String(action.operation);
      let timer: ReturnType<typeof setTimeout> | undefined;
      const entry = {
        operation,
        resolve(result: OperationResult) {
          if (timer !== undefined) clearTimeout(timer);
          resolve(result);
        },
      };
      waiting.push(entry);
      if (timeoutMs > 0)
        timer = setTimeout(() => {
          const at = waiting.indexOf(entry);
          if (at >= 0) waiting.splice(at, 1);
          reject(new Error(`no answer to ${operation}`));
        }, timeoutMs);
      send(action);
    });
  }

  return {
    // Any preset action whose result the result handlers take.
    request: send,
    refreshLibrary: () => send({ operation: "refreshLibrary" }),
    loadPatch(path: string) {
      deps.editor.getState().setLoadingPreset(true);
      send({ operation: "loadPatch", path });
    },
    loadTone(slot: ToneSlot, path: string, source: ToneSlot) {
      deps.editor.getState().setLoadingPreset(true);
      send({ operation: "loadTone", slot, path, source });
    },
    savePatch: (defaultName: string) => send({ operation: "savePatch", defaultName }),

    // "readPatchDocuments": path -> document, null for one the plug-in could
    // not read; an answer that is not "ok" rejects (ReadDocumentsFailed).
    async readDocuments(paths: string[]): Promise<Record<string, unknown | null>> {
      const result = await requestAndWait({ operation: "readPatchDocuments", paths }, ReadDocumentsTimeoutMs);
      if (result.status !== "ok") throw new ReadDocumentsFailed(result);
      const out: Record<string, unknown | null> = {};
      const documents = Array.isArray(result.documents) ? result.documents : [];
      for (const d of documents) {
        const item = d as { path?: unknown; document?: unknown };
        if (typeof item?.path === "string") out[item.path] = item.document ?? null;
      }
      return out;
    },
    exportMid: (defaultName: string, data: string) =>
      requestAndWait({ operation: "exportCurrentAsMid", defaultName, data }),

    addResultHandler(handler: ResultHandler): () => void {
      handlers.push(handler);
      return () => {
        const at = handlers.indexOf(handler);
        if (at >= 0) handlers.splice(at, 1);
      };
    },

    // PresetActionResult.
    handleResult(result: unknown): boolean {
      if (typeof result !== "object" || result === null || Array.isArray(result)) return false;
      const r = result as OperationResult;
      const at = waiting.findIndex((w) => w.operation === r.operation);
      if (at >= 0) {
        waiting.splice(at, 1)[0].resolve(r);
        return true;
      }
      for (const handler of handlers) if (handler(r)) return true;
      return handleLibraryResult(r, deps);
    },
  };
}

export type PresetActions = ReturnType<typeof createPresetActions>;

// What the dump flows need beyond the library's own dependencies; a page
// without them (tests of other parts) gets a private dialog store, English
// and plain waiting texts.
export interface SysexServiceDeps {
  dialogs: DialogStore;
  lang(): Lang;
  waitingContent(text: string): ReactNode;
}

// The library's part of the page services.
export function createLibraryServices(deps: PresetActionsDeps, sysex: Partial<SysexServiceDeps> = {}) {
  const bankBuilderStore = createBankBuilderStore();
  const presetActions = createPresetActions(deps);
  const sysexFlows = createSysexFlows({
    send: presetActions.request,
    addResultHandler: presetActions.addResultHandler,
    dialogs: sysex.dialogs ?? createDialogStore(),
    lang: sysex.lang ?? (() => "en"),
    values: () => deps.params.getState().values,
    patchName: () => deps.editor.getState().patch.name,
    openBankBuilder: () => bankBuilderStore.getState().openBuilder(),
    waitingContent: sysex.waitingContent ?? ((text) => text),
  });
  return {
    libraryStore: createLibraryStore(deps.bridge.hasHostBridge !== false),
    bankBuilderStore,
    presetActions,
    sysexFlows,
  };
}
