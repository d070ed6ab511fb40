// The page's services for component tests: fresh stores, a bridge without a
// host, and the library services on the same parameter and editor stores.
// A test passes the services it wants to watch or preset.
import { HostBridge } from "../../src/host/HostBridge";
import { createLibraryServices } from "../../src/library/PresetActions";
import { createDialogStore } from "../../src/stores/DialogStore";
import { createEditorStore } from "../../src/stores/EditorStore";
import { createHostDataStore } from "../../src/stores/HostDataStore";
import { createLearnTargetRegistry } from "../../src/stores/LearnTargetRegistry";
import { createMeterStore } from "../../src/stores/MeterStore";
import { createMidiLearnStore } from "../../src/stores/MidiLearnStore";
import { createMidiPortStore } from "../../src/stores/MidiPortStore";
import { createParamStore } from "../../src/stores/ParamStore";
import { createUIPrefsStore, defaultPrefs } from "../../src/stores/UIPrefsStore";
import { createVariantStore } from "../../src/stores/VariantStore";
import type { PageServices } from "../../src/ui/PageContext";

export function testPageServices(over: Partial<PageServices> = {}): PageServices {
  const base = {
    bridge: new HostBridge(null),
    paramStore: createParamStore(),
    meterStore: createMeterStore(),
    variantStore: createVariantStore(),
    dialogStore: createDialogStore(),
    hostDataStore: createHostDataStore(),
    editorStore: createEditorStore(),
    uiPrefsStore: createUIPrefsStore(defaultPrefs(), () => {}),
    midiLearnStore: createMidiLearnStore({ sendMidiLearnRequest: () => {} }),
    midiPortStore: createMidiPortStore({ selectMidiPort: () => {}, refreshMidiPorts: () => {} }),
    learnTargets: createLearnTargetRegistry(),
    ...over,
  };
  const library = createLibraryServices({
    bridge: new HostBridge(null),
    params: base.paramStore,
    editor: base.editorStore,
    showError: () => {},
  });
  return { ...library, ...base };
}
