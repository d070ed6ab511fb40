import { HostBridge } from "./host/HostBridge";
import { findHostTransport } from "./host/PageTransport";
import type { PageMessageHandlers } from "./host/ScriptCalls";
import { createEditHook } from "./instrument/EditHook";
import { createLibraryServices } from "./library/PresetActions";
import { createDialogStore } from "./stores/DialogStore";
import { createEditorStore, sendBankStateOnChange } from "./stores/EditorStore";
import { createHostDataStore, type HostDataState } from "./stores/HostDataStore";
import { lookupText } from "./i18n/Texts";
import { createLearnTargetRegistry } from "./stores/LearnTargetRegistry";
import { createMidiLearnStore } from "./stores/MidiLearnStore";
import { createMidiPortStore } from "./stores/MidiPortStore";
import { createMeterStore } from "./stores/MeterStore";
import { createParamStore } from "./stores/ParamStore";
import { LocalStorageKey, createUIPrefsStore, defaultPrefs, readStoredPrefs } from "./stores/UIPrefsStore";
import { createVariantStore } from "./stores/VariantStore";
import type { PageServices } from "./ui/PageContext";
import { waitingContent } from "./ui/library/WaitingContent";

// The schema's values become the snapshots' baseline this long after it
// arrives, unless the restored editor state brought snapshots of its own.
export const BaselineDelayMs = 50;

function readLocalStorage(win: Window): string | null {
  try {
    return win.localStorage?.getItem(LocalStorageKey) ?? null;
  } catch {
    return null;
  }
}

function writeLocalStorage(win: Window, json: string): void {
  try {
    win.localStorage?.setItem(LocalStorageKey, json);
  } catch {
    // storage errors are ignored
  }
}

export function createPageServices(win: Window): PageServices {
  const bridge = new HostBridge(findHostTransport(win));
  const languages = win.navigator?.languages ?? [];
  // With a host the preferences come from the plug-in (UIPrefs); without
  // one they live in local storage.
  const prefs = bridge.hasHostBridge ? defaultPrefs(languages) : readStoredPrefs(readLocalStorage(win), languages);
  const uiPrefsStore = createUIPrefsStore(prefs, (json) =>
    bridge.hasHostBridge ? bridge.sendUIPrefs(json) : writeLocalStorage(win, json),
  );
  const paramStore = createParamStore(bridge);
  const editorStore = createEditorStore();
  paramStore.getState().setEditHook(createEditHook(paramStore, editorStore));
  sendBankStateOnChange(editorStore, (json) => bridge.sendBankState(json));
  const dialogStore = createDialogStore();
  const library = createLibraryServices(
    {
      bridge,
      params: paramStore,
      editor: editorStore,
      showError: (message) => {
        const lang = uiPrefsStore.getState().lang;
        void dialogStore.getState().showDialog({
          title: lookupText("presetErrorTitle", lang),
          content: message ?? lookupText("presetErrorFallback", lang),
        });
      },
    },
    { dialogs: dialogStore, lang: () => uiPrefsStore.getState().lang, waitingContent },
  );
  return {
    bridge,
    paramStore,
    meterStore: createMeterStore(),
    variantStore: createVariantStore(),
    dialogStore,
    hostDataStore: createHostDataStore(),
    editorStore,
    uiPrefsStore,
    midiLearnStore: createMidiLearnStore(bridge),
    midiPortStore: createMidiPortStore(bridge),
    learnTargets: createLearnTargetRegistry(),
    ...library,
  };
}

// Where each call of the plug-in lands.
export function createPageHandlers(
  services: PageServices,
  screenHeight: () => number | undefined = () => globalThis.screen?.height,
): PageMessageHandlers {
  const params = () => services.paramStore.getState();
  // Values of one burst (the plug-in sends all 378 after a preset load) are
  // stored together at the end of the task that brought them, so the page
  // updates and draws once.
  let pending: Record<number, number> | null = null;
  const flushValues = () => {
    const values = pending;
    pending = null;
    if (values) params().setManyFromHost(values);
  };
  const hostData = (partial: Partial<Omit<HostDataState, "set">>) => services.hostDataStore.getState().set(partial);
  return {
    paramValue: (paramIdx, value) => {
      if (pending === null) {
        pending = {};
        queueMicrotask(flushValues);
      }
      pending[paramIdx] = value;
    },
    controlValue: (ctrlTag, value) => services.meterStore.getState().setLevel(ctrlTag, value),
    paramSchema: (schema) => {
      flushValues();
      params().registerParams(schema);
      setTimeout(() => services.editorStore.getState().takeBaseline(params().values), BaselineDelayMs);
    },
    paramRealValue: (paramIdx, value) => {
      flushValues();
      params().setRealValueFromHost(paramIdx, value);
    },
    paramRealValues: (values) => {
      flushValues();
      params().setManyRealValuesFromHost(values);
    },
    pluginVariant: (variant) => services.variantStore.getState().setVariant(variant),
    bankStateRestore: (bankState) => {
      hostData({ bankState });
      services.editorStore.getState().restore(bankState, screenHeight());
    },
    presetLibrary: (presetLibrary) => {
      hostData({ presetLibrary });
      services.libraryStore.getState().applyLibrary(presetLibrary);
    },
    presetActionResult: (lastPresetActionResult) => {
      flushValues();
      hostData({ lastPresetActionResult });
      services.presetActions.handleResult(lastPresetActionResult);
    },
    clipboardReadResult: (text) => services.bridge.settleClipboardRead(text),
    midiPortList: (midiPortList) => {
      hostData({ midiPortList });
      // The list first (its selected name is then the plug-in's), then the notice.
      if (services.midiPortStore.getState().applyList(midiPortList)) {
        const lang = services.uiPrefsStore.getState().lang;
        void services.dialogStore.getState().showDialog({
          title: lookupText("midiPortBusyTitle", lang),
          content: lookupText("midiPortOpenFailed", lang),
        });
      }
    },
    uiPrefs: (uiPrefs) => {
      hostData({ uiPrefs });
      services.uiPrefsStore.getState().hydrateFromHost(uiPrefs);
    },
    midiLearnState: (midiLearnState) => {
      hostData({ midiLearnState });
      services.midiLearnStore.getState().applyState(midiLearnState);
    },
    midiLearnActionResult: (lastMidiLearnActionResult) => {
      hostData({ lastMidiLearnActionResult });
      services.midiLearnStore.getState().applyActionResult(lastMidiLearnActionResult);
    },
  };
}
