import { createContext, useContext } from "react";
import { useStore } from "zustand";
import type { StoreApi } from "zustand/vanilla";
import type { HostBridge } from "../host/HostBridge";
import type { PresetActions } from "../library/PresetActions";
import type { SysexFlows } from "../library/SysexFlows";
import type { BankBuilderStore } from "../stores/BankBuilderStore";
import type { DialogStore } from "../stores/DialogStore";
import type { EditorStore } from "../stores/EditorStore";
import type { HostDataStore } from "../stores/HostDataStore";
import type { LibraryStore } from "../stores/LibraryStore";
import type { LearnTargetRegistry } from "../stores/LearnTargetRegistry";
import type { MidiLearnStore } from "../stores/MidiLearnStore";
import type { MidiPortStore } from "../stores/MidiPortStore";
import type { MeterStore } from "../stores/MeterStore";
import type { ParamStore } from "../stores/ParamStore";
import type { UIPrefsStore } from "../stores/UIPrefsStore";
import type { VariantStore } from "../stores/VariantStore";

// Everything the page's components share: the bridge to the plug-in and the
// stores, created once at start-up.
export interface PageServices {
  bridge: HostBridge;
  paramStore: ParamStore;
  meterStore: MeterStore;
  variantStore: VariantStore;
  dialogStore: DialogStore;
  hostDataStore: HostDataStore;
  editorStore: EditorStore;
  uiPrefsStore: UIPrefsStore;
  midiLearnStore: MidiLearnStore;
  midiPortStore: MidiPortStore;
  learnTargets: LearnTargetRegistry;
  libraryStore: LibraryStore;
  bankBuilderStore: BankBuilderStore;
  presetActions: PresetActions;
  sysexFlows: SysexFlows;
}

export const PageContext = createContext<PageServices | null>(null);

export function usePage(): PageServices {
  const services = useContext(PageContext);
  if (!services) throw new Error("PageContext is missing");
  return services;
}

export function useSelected<S, T>(store: StoreApi<S>, selector: (state: S) => T): T {
  return useStore(store, selector);
}
