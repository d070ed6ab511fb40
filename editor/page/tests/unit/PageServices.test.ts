import { describe, expect, it } from "vitest";
import { createScriptCalls } from "../../src/host/ScriptCalls";
import { createPageHandlers, createPageServices } from "../../src/PageServices";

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
      -1,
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
    calls.SAMFD(207, 0, record.toString("base64"));
    calls.SAMFD(211, 0, b64("fx"));
    calls.SCVFD(0, -3.5);
    await Promise.resolve();

    const params = services.paramStore.getState();
    expect(params.isInitialized).toBe(true);
    expect(params.metas[29].name).toBe("VCF Cutoff");
    expect(params.values[29]).toBe(0.5);
    expect(params.realValues[29]).toBe(1234.5);
    expect(services.variantStore.getState()).toMatchObject({ variant: "fx", resolved: true });
    expect(services.meterStore.getState().levels[0]).toBe(-3.5);
  });

  it("the host's clipboard answer resolves the page's pending read", async () => {
    const { posted, services, calls } = hostWindow();
    const read = services.bridge.readClipboardViaHost(1000);
    expect(posted.at(-1)).toMatchObject({ msg: "SAMFUI", msgTag: 216 });
    calls.SAMFD(217, 0, b64("C4 E4 G4"));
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
