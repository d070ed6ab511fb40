import { describe, expect, it } from "vitest";
import { createScriptCalls } from "../../src/host/ScriptCalls";
import { createPageHandlers, createPageServices } from "../../src/PageServices";
import { CtrlTag, MsgTag } from "../../src/host/MsgTag";

const b64 = (text: string) => Buffer.from(text, "utf8").toString("base64");

function hostWindow() {
  const posted: Array<Record<string, unknown>> = [];
  const win = {
    webkit: { messageHandlers: { callback: { postMessage: (m: Record<string, unknown>) => posted.push(m) } } },
  } as unknown as Window;
  const services = createPageServices(win);
  const calls = createScriptCalls(createPageHandlers(services), { error: () => {} });
  return { posted, services, calls };
}

describe("the page's stores follow the plug-in's calls", () => {
  it("schema, values, real values, variant and control values land in their stores", async () => {
    const { services, calls } = hostWindow();
    calls.SAMFD(
      MsgTag.ParamDescription,
      0,
      b64(
        JSON.stringify({
          id: "params",
          params: [{ id: 29, name: "VCF Cutoff", type: "float", min: 5, max: 30000, default: 548.75 }],
        }),
      ),
    );
    calls.SPVFD(29, 0.5);
    const record = Buffer.alloc(12);
    record.writeInt32LE(29, 0);
    record.writeDoubleLE(1234.5, 4);
    calls.SAMFD(MsgTag.ParamRealValue, 0, record.toString("base64"));
    calls.SAMFD(MsgTag.PluginVariant, 0, b64("fx"));
    calls.SCVFD(CtrlTag.OutMeterL, -3.5);
    await Promise.resolve();

    const params = services.paramStore.getState();
    expect(params.isInitialized).toBe(true);
    expect(params.metas[29].name).toBe("VCF Cutoff");
    expect(params.values[29]).toBe(0.5);
    expect(params.realValues[29]).toBe(1234.5);
    expect(services.variantStore.getState()).toMatchObject({ variant: "fx", resolved: true });
    expect(services.meterStore.getState().levels[0]).toBe(-3.5);
  });

  it("the library listing fills the library store, and a failed load shows the preset error", async () => {
    const { services, calls } = hostWindow();
    calls.SAMFD(
      MsgTag.PresetLibrary,
      0,
      b64(JSON.stringify({ presetRoot: "C:\\Ondrel", patches: [{ name: "Pad", path: "Pad.onp" }] })),
    );
    expect(services.libraryStore.getState().patches.map((e) => e.path)).toEqual(["Pad.onp", "builtin:init"]);
    services.presetActions.loadPatch("Pad.onp");
    expect(services.editorStore.getState().isLoadingPreset).toBe(true);
    calls.SAMFD(MsgTag.PresetActionResult, 0, b64(JSON.stringify({ operation: "loadPatch", status: "error" })));
    expect(services.editorStore.getState().isLoadingPreset).toBe(false);
    expect(services.dialogStore.getState().open?.options).toMatchObject({
      title: "Preset error",
      content: "Preset operation failed.",
    });
  });

  it("with a plug-in the library is being read until its listing comes; without one it never is", () => {
    const { services, calls } = hostWindow();
    expect(services.libraryStore.getState().reading).toBe(true);
    calls.SAMFD(MsgTag.PresetLibrary, 0, b64(JSON.stringify({ presetRoot: "/home/me/Ondrel", patches: [] })));
    expect(services.libraryStore.getState().reading).toBe(false);
    expect(createPageServices({} as Window).libraryStore.getState().reading).toBe(false);
  });

  it("the host's clipboard answer resolves the page's pending read", async () => {
    const { posted, services, calls } = hostWindow();
    const read = services.bridge.readClipboardViaHost(1000);
    expect(posted.at(-1)).toMatchObject({ msg: "SAMFUI", msgTag: MsgTag.ClipboardReadRequest });
    calls.SAMFD(MsgTag.ClipboardReadResult, 0, b64("C4 E4 G4"));
    await expect(read).resolves.toBe("C4 E4 G4");
  });

  it("a change made on the page goes out through the host's callback handler", () => {
    const { posted, services } = hostWindow();
    const params = services.paramStore.getState();
    params.beginGesture(5);
    params.setFromUIRaw(5, 0.75);
    params.endGesture(5);
    expect(posted).toEqual([
      { msg: "BPCFUI", paramIdx: 5 },
      { msg: "SPVFUI", paramIdx: 5, value: 0.75 },
      { msg: "EPCFUI", paramIdx: 5 },
    ]);
  });

  it("stores a burst of values once, at the end of the task, in arrival order", async () => {
    const { services, calls } = hostWindow();
    const changes: unknown[] = [];
    services.paramStore.subscribe((s) => changes.push(s.values));
    calls.SPVFD(29, 0.25);
    calls.SPVFD(30, 0.5);
    calls.SPVFD(29, 0.75);
    expect(changes).toEqual([]);
    await Promise.resolve();
    expect(changes).toEqual([{ 29: 0.75, 30: 0.5 }]);
  });
});

describe("MIDI learn and MIDI ports follow the plug-in's messages", () => {
  it("a map state reaches the learn store; an ignored one leaves it", () => {
    const { services, calls } = hostWindow();
    calls.SAMFD(
      MsgTag.MidiLearnState,
      0,
      b64(JSON.stringify({ active: true, selectedParamIdx: null, assignments: { "29": 74 } })),
    );
    calls.SAMFD(
      MsgTag.MidiLearnState,
      0,
      b64(JSON.stringify({ active: "yes", selectedParamIdx: null, assignments: {} })),
    );
    expect(services.midiLearnStore.getState()).toMatchObject({ active: true, assignments: { 29: 74 } });
    calls.SAMFD(MsgTag.MidiLearnActionResult, 0, b64(JSON.stringify({ op: "save", status: "cancel" })));
    expect(services.midiLearnStore.getState().lastResult).toEqual({ op: "save", status: "cancel" });
  });

  it("a port that could not be opened is explained after the list is taken", () => {
    const { services, calls } = hostWindow();
    calls.SAMFD(
      MsgTag.MidiPortList,
      0,
      b64(
        JSON.stringify({
          inputs: ["A"],
          outputs: ["B"],
          selectedIn: "",
          selectedOut: "B",
          openFailed: { direction: "in", name: "A" },
        }),
      ),
    );
    expect(services.midiPortStore.getState()).toMatchObject({ inputs: ["A"], outputs: ["B"], selectedOut: "B" });
    expect(services.dialogStore.getState().open?.options).toEqual({
      title: "MIDI Port",
      content: "The port could not be selected because it is already in use.",
    });
  });

  it("a list without a failure opens no dialog", () => {
    const { services, calls } = hostWindow();
    calls.SAMFD(
      MsgTag.MidiPortList,
      0,
      b64(JSON.stringify({ inputs: [], outputs: [], selectedIn: "", selectedOut: "" })),
    );
    expect(services.dialogStore.getState().open).toBeNull();
  });

  it("the page's learn and port actions go out as tagged messages", () => {
    const { posted, services } = hostWindow();
    services.midiLearnStore.getState().startLearning();
    services.midiPortStore.getState().select("out", "Synth");
    const decoded = posted
      .filter((m) => m.msg === "SAMFUI")
      .map((m) => [m.msgTag, Buffer.from(String(m.data), "base64").toString("utf8")]);
    expect(decoded).toContainEqual([218, JSON.stringify({ op: "setActive", active: true })]);
    expect(decoded).toContainEqual([209, JSON.stringify({ direction: "out", name: "Synth" })]);
  });
});
