import { describe, expect, it } from "vitest";
import { readClipboardText, writeClipboardText, type BrowserClipboard } from "../../src/host/ClipboardAccess";
import { HostBridge } from "../../src/host/HostBridge";
import type { PageMessage } from "../../src/host/PageTransport";
import { MsgTag } from "../../src/host/MsgTag";

function browserHolding(text: string, refuses = false) {
  const written: string[] = [];
  const clipboard: BrowserClipboard = {
    readText: () => (refuses ? Promise.reject(new Error("NotAllowedError")) : Promise.resolve(text)),
    writeText: (t) => (refuses ? Promise.reject(new Error("NotAllowedError")) : (written.push(t), Promise.resolve())),
  };
  return { clipboard, written };
}

describe("copy and paste through the host or the browser", () => {
  it("with a host the text goes to the plug-in and the browser's clipboard is never used", async () => {
    const sent: PageMessage[] = [];
    const bridge = new HostBridge({ post: (m) => sent.push(m) });
    const browser = browserHolding("browser text");
    await writeClipboardText(bridge, "日本語 ✓", browser.clipboard);
    expect(browser.written).toEqual([]);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ msgTag: MsgTag.ClipboardWrite });
    expect(Buffer.from(String(sent[0].data), "base64").toString("utf8")).toBe("日本語 ✓");

    const read = readClipboardText(bridge, browser.clipboard);
    expect(sent.at(-1)).toMatchObject({ msgTag: MsgTag.ClipboardReadRequest, data: "" });
    bridge.settleClipboardRead("host text");
    await expect(read).resolves.toBe("host text");
  });

  it("without a host the browser's clipboard is used", async () => {
    const bridge = new HostBridge(null);
    const browser = browserHolding("browser text");
    await writeClipboardText(bridge, "copied", browser.clipboard);
    expect(browser.written).toEqual(["copied"]);
    await expect(readClipboardText(bridge, browser.clipboard)).resolves.toBe("browser text");
  });

  it.each([
    ["no clipboard", undefined, "clipboard unavailable"],
    ["a refusing clipboard", browserHolding("", true).clipboard, "NotAllowedError"],
  ])("without a host, %s fails both ways", async (_name, clipboard, message) => {
    const bridge = new HostBridge(null);
    await expect(readClipboardText(bridge, clipboard)).rejects.toThrow(message);
    await expect(writeClipboardText(bridge, "x", clipboard)).rejects.toThrow(message);
  });
});
