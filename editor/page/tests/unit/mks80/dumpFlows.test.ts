import { describe, expect, it } from "vitest";
import {
  TIMEOUT_CHECKLIST,
  base64ToBytesForTest,
  bulkDumpErrorStep,
  bulkImportCompleteStep,
  importResultStep,
  sendFileStep,
} from "./testApi";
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
