import { describe, expect, it, vi } from "vitest";
import { bytesToBase64 } from "../../../src/host/Base64";
import type { Lang } from "../../../src/i18n/Texts";
import { createSysexFlows, type SysexEntry } from "../../../src/library/SysexFlows";
import type { ResultHandler } from "../../../src/library/PresetActions";
import { createDialogStore } from "../../../src/stores/DialogStore";
import { dat } from "../mks80/fixtures";

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

// One DAT holding one valid set and three empty ones.
const set = [...new Array(33).fill(10), 0, 0, 0, 0, 0, 0, 0, 60, 50, ...new Array(20).fill(0)];
const dumpFile = Uint8Array.from(dat([...set, ...new Array(248 - 62).fill(0)], 5));

function setup(lang: Lang = "en") {
  const sent: Record<string, unknown>[] = [];
  let handler: ResultHandler = () => false;
  const dialogs = createDialogStore();
  const openBankBuilder = vi.fn();
  const flows = createSysexFlows({
    send: (action) => sent.push(action),
    addResultHandler: (h) => {
      handler = h;
      return () => {};
    },
    dialogs,
    lang: () => lang,
    values: () => ({ 29: 0.25 }),
    patchName: () => "Juno Bass",
    openBankBuilder,
    waitingContent: (text) => `waiting: ${text}`,
  });
  const dialog = () => dialogs.getState().open?.options;
  const answer = async (text: string | null) => {
    dialogs.getState().handleClose(text);
    await flush();
  };
  const result = async (r: Record<string, unknown>) => {
    const taken = handler(r);
    await flush();
    return taken;
  };
  const operations = () => sent.map((a) => a.operation);
  return { flows, sent, operations, dialog, answer, result, openBankBuilder };
}

describe("the SYSEX menu entries", () => {
  it.each<[SysexEntry, string[], string | undefined]>([
    ["importFromFile", ["importMksDump"], undefined],
    ["importFromDevice", ["requestMksBulkDump"], "Waiting for MKS-80"],
    ["exportCurrent", ["exportCurrentAsMid"], undefined],
    ["exportBank", [], undefined],
    ["dumpCurrent", ["dumpCurrentToMidi"], undefined],
    ["dumpMidFile", [], "Prepare MKS-80 for bulk load"],
  ])("%s sends %j and shows %s", async (entry, operations, title) => {
    const s = setup();
    s.flows.run(entry);
    await flush();
    expect(s.operations()).toEqual(operations);
    expect(s.dialog()?.title).toBe(title);
  });

  it("exports the current sound under the patch's name as Base64", () => {
    const s = setup();
    s.flows.run("exportCurrent");
    const request = s.sent[0];
    expect(request.defaultName).toBe("Juno Bass");
    expect(request.data).toMatch(/^TVRoZA/); // "MThd"
  });

  it("opens the bank builder", () => {
    const s = setup();
    s.flows.run("exportBank");
    expect(s.openBankBuilder).toHaveBeenCalledOnce();
  });

  it.each([
    ["Continue", ["loadMksMidForDump"]],
    ["Cancel", []],
    [null, []],
  ])("the preparation dialog answered %s sends %j", async (button, operations) => {
    const s = setup();
    s.flows.run("dumpMidFile");
    expect(s.dialog()?.content).toContain("Set MIDI FUNCTION to III.");
    await s.answer(button);
    expect(s.operations()).toEqual(operations);
  });
});

describe("import", () => {
  it("converts the file, writes the patches, then asks for the library and reports", async () => {
    const s = setup();
    s.flows.run("importFromFile");
    await s.result({
      operation: "importMksDump",
      status: "ok",
      data: bytesToBase64(dumpFile),
      patchFolderPath: "/home/me/Ondrel/Dump",
      sourceName: "dump",
    });
    expect(s.sent[1]).toMatchObject({
      operation: "bulkImportComplete",
      patchFolderPath: "/home/me/Ondrel/Dump",
      sourceName: "dump",
    });
    expect((s.sent[1].patches as { name: string }[]).map((p) => p.name)).toEqual(["11"]);
    await s.result({
      operation: "bulkImportComplete",
      status: "ok",
      patchesWritten: 1,
      patchDir: "/home/me/Ondrel/Dump",
    });
    expect(s.operations()).toEqual(["importMksDump", "bulkImportComplete", "refreshLibrary"]);
    expect(s.dialog()).toEqual({
      title: "SysEx import complete",
      content: "Wrote 1 patches.\nFolder: /home/me/Ondrel/Dump",
    });
  });

  it("says why a file holds nothing to import and sends nothing", async () => {
    const s = setup();
    await s.result({
      operation: "importMksDump",
      status: "ok",
      data: bytesToBase64(Uint8Array.of(1)),
      patchFolderPath: "/p",
    });
    expect(s.sent).toEqual([]);
    expect(s.dialog()).toEqual({ title: "SysEx import error", content: "No MKS-80 DAT messages found in file." });
  });
});

describe("bulk dump from the device", () => {
  it("closes the waiting dialog, asks for the format and sends the choice", async () => {
    const s = setup();
    s.flows.run("importFromDevice");
    expect(s.dialog()?.content).toBe(
      "waiting: Sent a bulk dump request (RQF) to MKS-80. Waiting for response…\n\nIf nothing arrives within 5 seconds, the request will time out.",
    );
    await s.result({
      operation: "mksBulkDumpAvailable",
      status: "ok",
      datMessages: 16,
      sourceName: "MKS-80 MIDI dump",
    });
    expect(s.dialog()?.title).toBe("MKS-80 bulk dump received");
    expect(s.dialog()?.content).toBe("Received 16 DAT messages from MKS-80. Choose how to save:");
    await s.answer("MIDI File (.mid)");
    expect(s.sent[1]).toEqual({ operation: "mksBulkDumpFormatChoice", choice: "mid" });
    await s.result({ operation: "mksBulkDumpFormatChoice", status: "ok", filePath: "/x/b.mid", datMessages: 16 });
    expect(s.dialog()).toEqual({ title: "MKS-80 backup saved", content: "Saved 16 DAT messages to:\n/x/b.mid" });
  });

  it.each([
    ["Patch files (.onp)", "patchTone"],
    ["Cancel", "cancel"],
    [null, "cancel"],
  ])("the format question answered %s sends the choice %s", async (button, choice) => {
    const s = setup();
    await s.result({ operation: "mksBulkDumpAvailable", status: "ok", datMessages: 16 });
    await s.answer(button);
    expect(s.sent).toEqual([{ operation: "mksBulkDumpFormatChoice", choice }]);
  });

  it("the waiting dialog's Cancel only closes it", async () => {
    const s = setup();
    s.flows.run("importFromDevice");
    await s.answer("Cancel");
    expect(s.operations()).toEqual(["requestMksBulkDump"]);
    expect(s.dialog()).toBeUndefined();
  });

  it("replaces the waiting dialog with the checklist on a time-out", async () => {
    const s = setup();
    s.flows.run("importFromDevice");
    await s.result({
      operation: "requestMksBulkDump",
      status: "error",
      message: "Timed out waiting for MKS-80 response (5s)",
    });
    expect(s.dialog()?.title).toBe("MKS-80 bulk dump error");
    expect(String(s.dialog()?.content).split("\n")[0]).toBe("MKS-80 did not respond within 5 seconds.");
  });

  it("speaks the current language", async () => {
    const s = setup("ja");
    s.flows.run("importFromDevice");
    expect(s.dialog()?.title).toBe("MKS-80の応答を待っています");
    expect(s.dialog()?.primaryButton?.text).toBe("キャンセル");
  });
});

describe("sending a file to the device", () => {
  const loaded = {
    operation: "loadMksMidForDump",
    status: "ok",
    data: bytesToBase64(dumpFile),
    sourceName: "bank.syx",
    filePath: "/x/bank.syx",
  };

  it("sends the frames, waits for LOAD and reports the finished transfer", async () => {
    const s = setup();
    await s.result(loaded);
    expect(s.sent[0]).toMatchObject({ operation: "dumpMidFileStart", datCount: 1, sourceName: "bank.syx" });
    expect(s.dialog()?.title).toBe("Waiting for MKS-80 LOAD");
    await s.result({ operation: "dumpMidFileStart", status: "ok", datMessages: 1 });
    expect(s.operations()).toEqual(["dumpMidFileStart"]);
    expect(s.dialog()?.title).toBe("MKS-80 bulk load complete");
  });

  it.each(["Cancel", null])("the waiting dialog closed by %s cancels the transfer", async (button) => {
    const s = setup();
    await s.result(loaded);
    await s.answer(button);
    expect(s.operations()).toEqual(["dumpMidFileStart", "dumpMidFileCancel"]);
    await s.result({ operation: "dumpMidFileStart", status: "cancelled", datMessages: 0 });
    expect(s.dialog()).toBeUndefined();
  });

  it("an error closes the waiting dialog without cancelling and shows the message", async () => {
    const s = setup();
    await s.result(loaded);
    await s.result({
      operation: "dumpMidFileStart",
      status: "error",
      message: "No MKS-80 DAT frames found in payload",
    });
    expect(s.operations()).toEqual(["dumpMidFileStart"]);
    expect(s.dialog()).toEqual({
      title: "Bulk load to MKS-80 failed",
      content: "No MKS-80 DAT frames found in payload",
    });
  });

  it("a file without DAT frames is refused before anything is sent", async () => {
    const s = setup();
    await s.result({ ...loaded, data: bytesToBase64(Uint8Array.of(0xf0, 0x41, 0x36, 0x00, 0xf7)) });
    expect(s.sent).toEqual([]);
    expect(s.dialog()?.title).toBe("Bulk load to MKS-80 failed");
  });
});

describe("results", () => {
  it("reports an export and a failed send of the current patch; leaves other operations alone", async () => {
    const s = setup();
    expect(await s.result({ operation: "exportCurrentAsMid", status: "ok", filePath: "/x/p.mid" })).toBe(true);
    expect(s.dialog()).toEqual({ title: "SysEx export complete", content: "Wrote to /x/p.mid." });
    await s.result({ operation: "dumpCurrentToMidi", status: "error", sysexMessages: 0 });
    expect(s.dialog()).toEqual({ title: "MIDI dump failed", content: "Failed to build APR sequence." });
    expect(await s.result({ operation: "loadPatch", status: "ok" })).toBe(false);
  });
});
