import { describe, expect, it } from "vitest";
import {
  TIMEOUT_CHECKLIST,
  base64ToBytesForTest,
  bulkDumpErrorStep,
  bulkDumpReceivedText,
  bulkImportCompleteStep,
  dumpCurrentResultStep,
  dumpTransferResultStep,
  exportCurrentStep,
  exportResultStep,
  formatChoiceOf,
  formatChoiceResultStep,
  importResultStep,
  sendFileStep,
  convertDumpFile,
} from "./testApi";
import { textsIn } from "../../../src/i18n/Texts";
import { bytesToBase64 } from "../../../src/host/Base64";
import { dat, smf, sysexEvent } from "./fixtures";

// One DAT holding one valid set (all percent bytes 10, split point 60) and three empty ones.
const set = [...new Array(33).fill(10), 0, 0, 0, 0, 0, 0, 0, 60, 50, ...new Array(20).fill(0)];
const dumpFile = Uint8Array.from(dat([...set, ...new Array(248 - 62).fill(0)], 5));
const b64 = (bytes: Uint8Array): string => bytesToBase64(bytes);

describe("import flow", () => {
  it("turns the frames into a bulkImportComplete request for the folder", () => {
    const step = importResultStep({ status: "ok", data: b64(dumpFile), patchFolderPath: "/p" });
    expect(step.dialog).toBeUndefined();
    expect(step.request).toMatchObject({ operation: "bulkImportComplete", patchFolderPath: "/p", sourceName: "MKS80" });
    expect((step.request!.patches as { name: string }[]).map((p) => p.name)).toEqual(["11"]);
    const named = importResultStep({ status: "ok", data: b64(dumpFile), patchFolderPath: "/p", sourceName: "X" });
    expect(named.request!.sourceName).toBe("X");
  });

  it.each([
    [{ status: "cancelled" }, undefined],
    [{ status: "error" }, "Import failed."],
    [{ status: "error", message: "Too large" }, "Too large"],
    [{ status: "ok", data: "", patchFolderPath: "/p" }, "Failed to receive import payload from host."],
    [{ status: "ok", data: b64(dumpFile) }, "Failed to receive import payload from host."],
    [
      { status: "ok", data: b64(Uint8Array.from([1, 2])), patchFolderPath: "/p" },
      "No MKS-80 DAT messages found in file.",
    ],
  ])("answers %j with a message and no request", (result, message) => {
    const step = importResultStep(result);
    expect(step.request).toBeUndefined();
    expect(step.dialog?.text).toBe(message);
  });

  it("reports the written patches and asks for the library again", () => {
    expect(bulkImportCompleteStep({ status: "ok", patchesWritten: 3, patchDir: "/p" })).toEqual({
      request: { operation: "refreshLibrary" },
      dialog: { title: "SysEx import complete", text: "Wrote 3 patches.\nFolder: /p" },
    });
    expect(bulkImportCompleteStep({ status: "error" }).dialog?.text).toBe("Failed to write files.");
  });

  it.each([
    [
      "some written",
      {
        status: "ok",
        patchesWritten: 30,
        patchesFailed: 2,
        patchDir: "/p",
        message: "2 patches could not be written: Failed to write file: /p/A.onp",
      },
      "SysEx import incomplete",
      "Wrote 30 patches.\nFolder: /p\n2 patches could not be written: Failed to write file: /p/A.onp",
    ],
    [
      "some written, no reason",
      { status: "ok", patchesWritten: 1, patchesFailed: 3, patchDir: "/p" },
      "SysEx import incomplete",
      "Wrote 1 patches.\nFolder: /p\n3 patches could not be written.",
    ],
    [
      "none written",
      { status: "error", message: "None of the 32 patches could be written: File is read-only: /p/A.onp" },
      "SysEx import error",
      "None of the 32 patches could be written: File is read-only: /p/A.onp",
    ],
  ])("tells what failed and why when %s", (_case, result, title, message) => {
    const step = bulkImportCompleteStep(result);
    expect(step.dialog).toEqual({ title, text: message });
  });

  it("explains a time-out with the checklist and other errors with their message", () => {
    expect(
      bulkDumpErrorStep({ status: "error", message: "Timed out waiting for MKS-80 response (5s)" }).dialog,
    ).toEqual({
      title: "MKS-80 bulk dump error",
      text: TIMEOUT_CHECKLIST,
    });
    expect(bulkDumpErrorStep({ status: "error", message: "Failed to build SMF" }).dialog?.text).toBe(
      "Failed to build SMF",
    );
    expect(bulkDumpErrorStep({ status: "error" }).dialog?.text).toBe("Bulk dump request failed.");
  });
});

describe("sending a file", () => {
  it("sends the file's DAT frames re-packed on their unit", () => {
    const step = sendFileStep({ status: "ok", data: b64(smf(sysexEvent(Array.from(dumpFile)))), sourceName: "b.mid" });
    expect(step.request).toMatchObject({ operation: "dumpMidFileStart", datCount: 1, sourceName: "b.mid" });
    expect(Array.from(base64ToBytesForTest(step.request!.data as string))).toEqual(Array.from(dumpFile));
  });

  it.each([
    [{ status: "error" }, "Bulk load failed."],
    [{ status: "ok", data: "" }, "Failed to receive import payload from host."],
    [{ status: "ok", data: b64(Uint8Array.from([0xf0, 0x43, 0x00, 0xf7])) }, expect.stringContaining("not Roland")],
  ])("answers %j with a message", (result, message) => {
    const step = sendFileStep(result);
    expect(step.request).toBeUndefined();
    expect(step.dialog).toEqual({ title: "Bulk load to MKS-80 failed", text: message });
  });
});

describe("bulk dump from the device", () => {
  it("asks how to save the received DAT messages and maps the answer to the choice", () => {
    expect(bulkDumpReceivedText({ operation: "mksBulkDumpAvailable", status: "ok", datMessages: 16 })).toEqual({
      title: "MKS-80 bulk dump received",
      text: "Received 16 DAT messages from MKS-80. Choose how to save:",
    });
    expect(formatChoiceOf("Patch files (.onp)")).toBe("patchTone");
    expect(formatChoiceOf("MIDI File (.mid)")).toBe("mid");
    expect(formatChoiceOf("Cancel")).toBe("cancel");
    expect(formatChoiceOf(null)).toBe("cancel");
    const ja = textsIn("ja");
    expect(formatChoiceOf(ja("mksBulkDumpChoiceMid"), ja)).toBe("mid");
  });

  it.each([
    [{ status: "cancelled" }, undefined],
    [
      { status: "error", message: "No dump data available" },
      { title: "MKS-80 bulk dump error", text: "No dump data available" },
    ],
    [{ status: "error" }, { title: "MKS-80 bulk dump error", text: "Bulk dump request failed." }],
    [
      { status: "ok", filePath: "/home/me/MKS-80 dump.mid", datMessages: 16 },
      { title: "MKS-80 backup saved", text: "Saved 16 DAT messages to:\n/home/me/MKS-80 dump.mid" },
    ],
  ])("answers the format choice's result %j", (result, dialog) => {
    const step = formatChoiceResultStep({ operation: "mksBulkDumpFormatChoice", ...result });
    expect(step).toEqual(dialog ? { dialog } : {});
  });
});

describe("export of the current sound", () => {
  it("sends the current sound as a 284-byte MIDI file named after the patch", () => {
    const step = exportCurrentStep({ 29: 0.5, 3: 1 }, "Juno Bass");
    expect(step.dialog).toBeUndefined();
    expect(step.request).toMatchObject({ operation: "exportCurrentAsMid", defaultName: "Juno Bass" });
    const file = base64ToBytesForTest(step.request!.data as string);
    expect(file.length).toBe(284);
    // The file reads back as the same sound, twice ("11" and "12").
    expect(convertDumpFile(file).patches.map((p) => p.name)).toEqual(["11", "12"]);
    expect(exportCurrentStep({}, "").request!.defaultName).toBe("patch");
  });

  it.each([
    [{ status: "cancelled" }, undefined],
    [
      { status: "error", message: "data is empty" },
      { title: "SysEx export error", text: "data is empty" },
    ],
    [{ status: "error" }, { title: "SysEx export error", text: "Export failed." }],
    [
      { status: "ok", filePath: "/x/a.mid" },
      { title: "SysEx export complete", text: "Wrote to /x/a.mid." },
    ],
  ])("answers the export's result %j", (result, dialog) => {
    expect(exportResultStep({ operation: "exportCurrentAsMid", ...result })).toEqual(dialog ? { dialog } : {});
  });
});

describe("sending to the device", () => {
  it.each([
    [{ status: "ok", sysexMessages: 5 }, undefined],
    [{ status: "cancelled" }, undefined],
    [
      { status: "error", sysexMessages: 0 },
      { title: "MIDI dump failed", text: "Failed to build APR sequence." },
    ],
    [
      { status: "error", message: "No MIDI out" },
      { title: "MIDI dump failed", text: "No MIDI out" },
    ],
  ])("shows only a failure of sending the current patch: %j", (result, dialog) => {
    expect(dumpCurrentResultStep({ operation: "dumpCurrentToMidi", ...result })).toEqual(dialog ? { dialog } : {});
  });

  it.each([
    [{ status: "cancelled", datMessages: 0 }, undefined],
    [
      { status: "error", message: "MKS-80 reported a communication error", datMessages: 4 },
      { title: "Bulk load to MKS-80 failed", text: "MKS-80 reported a communication error" },
    ],
    [{ status: "error" }, { title: "Bulk load to MKS-80 failed", text: "Bulk load failed." }],
  ])("answers the end of a transfer %j", (result, dialog) => {
    expect(dumpTransferResultStep({ operation: "dumpMidFileStart", ...result })).toEqual(dialog ? { dialog } : {});
  });

  it("reports a finished transfer with the count and the closing advice", () => {
    const step = dumpTransferResultStep({ operation: "dumpMidFileStart", status: "ok", datMessages: 16 });
    expect(step.dialog?.title).toBe("MKS-80 bulk load complete");
    expect(step.dialog?.text.split("\n")).toEqual([
      "Sent 16 DAT messages to MKS-80 successfully.",
      "",
      "When you’re done:",
      "  • Switch the MEMORY PROTECT switch back to ON.",
      "  • Return MIDI FUNCTION to I or II as needed.",
    ]);
  });
});

describe("texts in the current language", () => {
  it("gives the codec's reasons and the flow's messages in Japanese", () => {
    const ja = textsIn("ja");
    const step = importResultStep({ status: "ok", data: b64(Uint8Array.from([1, 2])), patchFolderPath: "/p" }, ja);
    expect(step.dialog).toEqual({ title: ja("sysexImportErrorTitle"), text: ja("sysexImportNoDat") });
    expect(bulkDumpErrorStep({ status: "error", message: "Timed out waiting" }, ja).dialog?.text).toBe(
      ja("mksBulkDumpTimeoutMessage"),
    );
    const foreign = sendFileStep({ status: "ok", data: b64(Uint8Array.from([0xf0, 0x43, 0x00, 0xf7])) }, ja);
    expect(foreign.dialog?.text).toBe(ja("sysexImportForeignManufacturer", { ids: "43" }));
  });
});
