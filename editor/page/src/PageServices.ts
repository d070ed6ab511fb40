import { HostBridge } from "./host/HostBridge";
import { findHostTransport } from "./host/PageTransport";
import type { PageMessageHandlers } from "./host/ScriptCalls";
import { createDialogStore } from "./stores/DialogStore";
import { createHostDataStore, type HostDataState } from "./stores/HostDataStore";
import { createMeterStore } from "./stores/MeterStore";
import { createParamStore } from "./stores/ParamStore";
import { createVariantStore } from "./stores/VariantStore";
import type { PageServices } from "./ui/PageContext";

export function createPageServices(win: Window): PageServices {
  const bridge = new HostBridge(findHostTransport(win));
  return {
    bridge,
    paramStore: createParamStore(bridge),
    meterStore: createMeterStore(),
    variantStore: createVariantStore(),
    dialogStore: createDialogStore(),
    hostDataStore: createHostDataStore(),
  };
}

// Where each call of the plug-in lands.
export function createPageHandlers(services: PageServices): PageMessageHandlers {
  const params = () => services.paramStore.getState();
  const hostData = (partial: Partial<Omit<HostDataState, "set">>) => services.hostDataStore.getState().set(partial);
  return {
    paramValue: (paramIdx, value) => params().setFromHost(paramIdx, value),
    controlValue: (ctrlTag, value) => services.meterStore.getState().setLevel(ctrlTag, value),
    paramSchema: (schema) => params().registerParams(schema),
    paramRealValue: (paramIdx, value) => params().setRealValueFromHost(paramIdx, value),
    paramRealValues: (values) => params().setManyRealValuesFromHost(values),
    pluginVariant: (variant) => services.variantStore.getState().setVariant(variant),
    bankStateRestore: (bankState) => hostData({ bankState }),
    presetLibrary: (presetLibrary) => hostData({ presetLibrary }),
    presetActionResult: (lastPresetActionResult) => hostData({ lastPresetActionResult }),
    clipboardReadResult: (text) => services.bridge.settleClipboardRead(text),
    midiPortList: (midiPortList) => hostData({ midiPortList }),
    uiPrefs: (uiPrefs) => hostData({ uiPrefs }),
    midiLearnState: (midiLearnState) => hostData({ midiLearnState }),
    midiLearnActionResult: (lastMidiLearnActionResult) => hostData({ lastMidiLearnActionResult }),
  };
}
