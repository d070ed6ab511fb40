import { base64ToBytes, base64ToText } from "./Base64";
import { MsgTag } from "./MsgTag";
import { decodeParamRealValueRecords } from "./ParamRealValueRecord";
import type { ParamMeta } from "../stores/ParamStore";
import type { PluginVariant } from "../stores/VariantStore";

// What the page does with each call the plug-in makes. Handlers for JSON
// messages receive the parsed value; a handler that throws counts as a
// failure to read that message.
export interface PageMessageHandlers {
  paramValue(paramIdx: number, value: number): void;
  controlValue(ctrlTag: number, value: number): void;
  paramSchema(params: ParamMeta[]): void;
  paramRealValue(paramIdx: number, value: number): void;
  paramRealValues(values: Record<number, number>): void;
  pluginVariant(variant: PluginVariant): void;
  bankStateRestore(state: unknown): void;
  presetLibrary(library: unknown): void;
  presetActionResult(result: unknown): void;
  clipboardReadResult(text: string): void;
  midiPortList(list: unknown): void;
  uiPrefs(prefs: unknown): void;
  midiLearnState(state: unknown): void;
  midiLearnActionResult(result: unknown): void;
}

export interface ScriptCalls {
  SPVFD(paramIdx: number, value: number): void;
  SCVFD(ctrlTag: number, value: number): void;
  SAMFD(msgTag: number, length: number, base64: string): void;
  SCMFD(...args: unknown[]): void;
  SMMFD(...args: unknown[]): void;
}

export type ConsoleLike = Pick<Console, "error">;

const parseJson = (base64: string): unknown => JSON.parse(base64ToText(base64));

type JsonHandlerName =
  | "bankStateRestore"
  | "presetLibrary"
  | "presetActionResult"
  | "midiPortList"
  | "uiPrefs"
  | "midiLearnState"
  | "midiLearnActionResult";

const jsonMessages: Record<number, { handler: JsonHandlerName; failure: string }> = {
  [MsgTag.BankStateRestore]: { handler: "bankStateRestore", failure: "[main] failed to parse BankStateRestore" },
  [MsgTag.PresetLibrary]: { handler: "presetLibrary", failure: "[main] failed to parse PresetLibrary" },
  [MsgTag.PresetActionResult]: { handler: "presetActionResult", failure: "[main] failed to parse PresetActionResult" },
  [MsgTag.MidiPortList]: { handler: "midiPortList", failure: "[main] failed to parse MidiPortList" },
  [MsgTag.UIPrefs]: { handler: "uiPrefs", failure: "[main] failed to parse UIPrefs" },
  [MsgTag.MidiLearnState]: { handler: "midiLearnState", failure: "[main] failed to parse MidiLearnState" },
  [MsgTag.MidiLearnActionResult]: {
    handler: "midiLearnActionResult",
    failure: "[main] failed to parse MidiLearnActionResult",
  },
};

// The global functions the plug-in calls in the page. Every tagged message
// is read on its own: a message that cannot be read is reported on the
// console with its failure text and dropped, and the page keeps its state.
export function createScriptCalls(handlers: PageMessageHandlers, log: ConsoleLike = console): ScriptCalls {
  const attempt = (failure: string, body: () => void) => {
    try {
      body();
    } catch (error) {
      log.error(failure, error);
    }
  };

  const receiveTagged = (msgTag: number, base64: string) => {
    const json = jsonMessages[msgTag];
    if (json) {
      attempt(json.failure, () => handlers[json.handler](parseJson(base64)));
      return;
    }
    switch (msgTag) {
      case MsgTag.PluginVariant:
        attempt("[main] failed to parse PluginVariant", () => {
          const text = base64ToText(base64).trim();
          if (text === "fx" || text === "synth") handlers.pluginVariant(text);
        });
        return;
      case MsgTag.ClipboardReadResult: {
        let text = "";
        try {
          text = base64ToText(base64);
        } catch (error) {
          log.error("[main] failed to parse ClipboardReadResult", error);
        }
        handlers.clipboardReadResult(text);
        return;
      }
      case MsgTag.ParamRealValue:
        attempt("[main] failed to parse ParamRealValue", () => {
          const records = decodeParamRealValueRecords(base64ToBytes(base64));
          if (records.length === 1) {
            handlers.paramRealValue(records[0].paramIdx, records[0].value);
          } else if (records.length > 1) {
            const values: Record<number, number> = {};
            for (const r of records) values[r.paramIdx] = r.value;
            handlers.paramRealValues(values);
          }
        });
        return;
      case MsgTag.ParamDescription:
        attempt("[main] failed to parse SAMFD param JSON", () => {
          const description = parseJson(base64) as { id?: unknown; params?: unknown } | null;
          if (description && description.id === "params" && Array.isArray(description.params)) {
            handlers.paramSchema(description.params as ParamMeta[]);
          }
        });
        return;
      default:
        // A tag the page does not read.
        return;
    }
  };

  return {
    SPVFD: (paramIdx, value) => handlers.paramValue(paramIdx, value),
    SCVFD: (ctrlTag, value) => handlers.controlValue(ctrlTag, value),
    // The length argument is not needed: the text carries its own length.
    SAMFD: (msgTag, _length, base64) => receiveTagged(msgTag, typeof base64 === "string" ? base64 : ""),
    SCMFD: () => {},
    SMMFD: () => {},
  };
}

export function installScriptCalls(win: Window, calls: ScriptCalls): void {
  Object.assign(win, calls);
}
