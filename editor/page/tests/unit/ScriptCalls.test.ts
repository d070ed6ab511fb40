import { describe, expect, it, vi } from "vitest";
import { createScriptCalls, type PageMessageHandlers } from "../../src/host/ScriptCalls";
import { CtrlTag, MsgTag } from "../../src/host/MsgTag";

const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");
const b64Bytes = (bytes: number[]) => Buffer.from(bytes).toString("base64");

function setup() {
  const calls: Array<[keyof PageMessageHandlers, unknown[]]> = [];
  const handlers = new Proxy({} as PageMessageHandlers, {
    get:
      (_t, name: keyof PageMessageHandlers) =>
      (...args: unknown[]) =>
        calls.push([name, args]),
  });
  const log = { error: vi.fn() };
  return { calls, log, page: createScriptCalls(handlers, log) };
}

// Records of ParamRealValue: int32 index and float64 plain value, little-endian.
function records(...entries: Array<[number, number]>): number[] {
  const bytes = Buffer.alloc(entries.length * 12);
  entries.forEach(([index, value], i) => {
    bytes.writeInt32LE(index, i * 12);
    bytes.writeDoubleLE(value, i * 12 + 4);
  });
  return Array.from(bytes);
}

describe("SAMFD dispatch of JSON messages", () => {
  it.each([
    [MsgTag.BankStateRestore, "bankStateRestore", "[main] failed to parse BankStateRestore"],
    [MsgTag.PresetLibrary, "presetLibrary", "[main] failed to parse PresetLibrary"],
    [MsgTag.PresetActionResult, "presetActionResult", "[main] failed to parse PresetActionResult"],
    [MsgTag.MidiPortList, "midiPortList", "[main] failed to parse MidiPortList"],
    [MsgTag.UIPrefs, "uiPrefs", "[main] failed to parse UIPrefs"],
    [MsgTag.MidiLearnState, "midiLearnState", "[main] failed to parse MidiLearnState"],
    [MsgTag.MidiLearnActionResult, "midiLearnActionResult", "[main] failed to parse MidiLearnActionResult"],
  ])("tag %i goes to %s, and an unreadable one logs %j", (tag, handler, failure) => {
    const { calls, log, page } = setup();
    page.SAMFD(tag, 0, b64('{"name":"Strings – 音","n":[1,2]}'));
    expect(calls).toEqual([[handler, [{ name: "Strings – 音", n: [1, 2] }]]]);
    expect(log.error).not.toHaveBeenCalled();

    for (const bad of [b64("{not json"), "%%% not base64 %%%", b64Bytes([0x7b, 0x22, 0xff, 0x22, 0x7d]), ""]) {
      page.SAMFD(tag, 0, bad);
    }
    expect(calls).toHaveLength(1);
    expect(log.error).toHaveBeenCalledTimes(4);
    for (const call of log.error.mock.calls) expect(call[0]).toBe(failure);
  });

  it("a handler that throws counts as an unreadable message and the next message still arrives", () => {
    const log = { error: vi.fn() };
    const seen: unknown[] = [];
    let first = true;
    const page = createScriptCalls(
      {
        presetLibrary: (lib: unknown) => {
          if (first) {
            first = false;
            throw new TypeError("bad shape");
          }
          seen.push(lib);
        },
      } as unknown as PageMessageHandlers,
      log,
    );
    page.SAMFD(MsgTag.PresetLibrary, 0, b64("[1]"));
    page.SAMFD(MsgTag.PresetLibrary, 0, b64("[2]"));
    expect(log.error.mock.calls[0][0]).toBe("[main] failed to parse PresetLibrary");
    expect(seen).toEqual([[2]]);
  });
});

describe("SAMFD PluginVariant", () => {
  it.each([
    ["fx", "fx"],
    ["  fx \n", "fx"],
    ["synth", "synth"],
    ["FX", null],
    ["effect", null],
    ["", null],
  ])("%j selects %j", (text, variant) => {
    const { calls, log, page } = setup();
    page.SAMFD(MsgTag.PluginVariant, text.length + 1, b64(text));
    expect(calls).toEqual(variant ? [["pluginVariant", [variant]]] : []);
    expect(log.error).not.toHaveBeenCalled();
  });

  it("bytes that are not UTF-8 are reported", () => {
    const { calls, log, page } = setup();
    page.SAMFD(MsgTag.PluginVariant, 0, b64Bytes([0x66, 0xc3]));
    expect(calls).toEqual([]);
    expect(log.error.mock.calls[0][0]).toBe("[main] failed to parse PluginVariant");
  });
});

describe("SAMFD ParamRealValue records", () => {
  it("one record of 12 bytes sets one real value", () => {
    const { calls, page } = setup();
    page.SAMFD(MsgTag.ParamRealValue, 0, b64Bytes(records([29, 548.75])));
    expect(calls).toEqual([["paramRealValue", [29, 548.75]]]);
  });

  it("a payload of 25 bytes gives two records and ignores the partial third", () => {
    const { calls, page } = setup();
    const bytes = [...records([0, -6.5], [377, 1e9]), 0x42];
    expect(bytes).toHaveLength(25);
    page.SAMFD(MsgTag.ParamRealValue, 0, b64Bytes(bytes));
    expect(calls).toEqual([["paramRealValues", [{ 0: -6.5, 377: 1e9 }]]]);
  });

  it("a payload of 11 bytes gives no record", () => {
    const { calls, log, page } = setup();
    page.SAMFD(MsgTag.ParamRealValue, 0, b64Bytes(records([5, 0.5]).slice(0, 11)));
    expect(calls).toEqual([]);
    expect(log.error).not.toHaveBeenCalled();
  });

  it("the initial push of 378 records arrives as one map in index order", () => {
    const { calls, page } = setup();
    const all = Array.from({ length: 378 }, (_, i) => [i, i * 0.5] as [number, number]);
    const text = b64Bytes(records(...all));
    expect(text).toHaveLength(6048);
    page.SAMFD(MsgTag.ParamRealValue, text.length + 1, text);
    expect(calls).toHaveLength(1);
    const [name, [values]] = calls[0] as [string, [Record<number, number>]];
    expect(name).toBe("paramRealValues");
    expect(Object.keys(values)).toHaveLength(378);
    expect(values[377]).toBe(188.5);
  });
});

describe("SAMFD parameter schema", () => {
  const schema = {
    id: "params",
    params: [{ id: 0, name: "Master Volume", type: "float", min: -60, max: 6, default: 0 }],
  };

  it("registers the parameters of a schema", () => {
    const { calls, page } = setup();
    page.SAMFD(MsgTag.ParamDescription, 0, b64(JSON.stringify(schema)));
    expect(calls).toEqual([["paramSchema", [schema.params]]]);
  });

  it.each([
    ['{"id":"other","params":[]}', false],
    ['{"id":"params","params":{}}', false],
    ["null", false],
    ['{"id":"params",', true],
  ])("ignores %s (logged: %s)", (text, logged) => {
    const { calls, log, page } = setup();
    page.SAMFD(MsgTag.ParamDescription, 0, b64(text));
    expect(calls).toEqual([]);
    expect(log.error.mock.calls.map((c) => c[0])).toEqual(logged ? ["[main] failed to parse SAMFD param JSON"] : []);
  });
});

describe("SAMFD clipboard answer", () => {
  it("resolves with the decoded text", () => {
    const { calls, page } = setup();
    page.SAMFD(MsgTag.ClipboardReadResult, 0, b64("pasted ✓"));
    expect(calls).toEqual([["clipboardReadResult", ["pasted ✓"]]]);
  });

  it("resolves with an empty text and logs when the text cannot be read", () => {
    const { calls, log, page } = setup();
    page.SAMFD(MsgTag.ClipboardReadResult, 0, b64Bytes([0xff, 0xfe]));
    expect(calls).toEqual([["clipboardReadResult", [""]]]);
    expect(log.error.mock.calls[0][0]).toBe("[main] failed to parse ClipboardReadResult");
  });
});

describe("the other calls", () => {
  it("SPVFD and SCVFD pass their values; tags the page does not read, SCMFD and SMMFD do nothing", () => {
    const { calls, log, page } = setup();
    page.SPVFD(29, 0.75);
    page.SCVFD(CtrlTag.HostTempo, 0.12);
    page.SAMFD(MsgTag.ResizeEditor, 0, b64("x"));
    page.SAMFD(MsgTag.RequestInit, 0, "");
    page.SCMFD(1, 2, 3, "AA==");
    page.SMMFD(144, 60, 100);
    expect(calls).toEqual([
      ["paramValue", [29, 0.75]],
      ["controlValue", [5, 0.12]],
    ]);
    expect(log.error).not.toHaveBeenCalled();
  });
});
