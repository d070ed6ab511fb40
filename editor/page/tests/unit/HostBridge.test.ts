import { describe, expect, it, vi } from "vitest";
import { HostBridge } from "../../src/host/HostBridge";
import type { PageMessage } from "../../src/host/PageTransport";
import { findHostTransport } from "../../src/host/PageTransport";
import { MsgTag } from "../../src/host/MsgTag";

function recordingBridge() {
  const sent: PageMessage[] = [];
  const opened: string[] = [];
  const bridge = new HostBridge({ post: (m) => sent.push(m) }, { openWindow: (u) => opened.push(u) });
  return { bridge, sent, opened };
}

const base64Bytes = (data: unknown) => Array.from(Buffer.from(String(data), "base64"));
const base64Text = (data: unknown) => Buffer.from(String(data), "base64").toString("utf8");

describe("HostBridge message encoding", () => {
  it.each([
    ["beginParamChange", (b: HostBridge) => b.beginParamChange(29), { msg: "BPCFUI", paramIdx: 29 }],
    ["setParamValue", (b: HostBridge) => b.setParamValue(29, 0.25), { msg: "SPVFUI", paramIdx: 29, value: 0.25 }],
    ["endParamChange", (b: HostBridge) => b.endParamChange(29), { msg: "EPCFUI", paramIdx: 29 }],
    [
      "sendMidi",
      (b: HostBridge) => b.sendMidi(224, 127, 63),
      { msg: "SMMFUI", statusByte: 224, dataByte1: 127, dataByte2: 63 },
    ],
    [
      "requestInit",
      (b: HostBridge) => b.requestInit(),
      { msg: "SAMFUI", msgTag: MsgTag.RequestInit, ctrlTag: -1, data: "" },
    ],
    [
      "refreshMidiPorts",
      (b: HostBridge) => b.refreshMidiPorts(),
      { msg: "SAMFUI", msgTag: MsgTag.MidiPortRefresh, ctrlTag: -1, data: "" },
    ],
  ])("%s posts exactly its message", (_name, act, expected) => {
    const { bridge, sent } = recordingBridge();
    act(bridge);
    expect(sent).toEqual([expected]);
  });

  it.each([
    [
      "sendBankState",
      MsgTag.BankState,
      (b: HostBridge) => b.sendBankState('{"editTarget":"upperTone"}'),
      '{"editTarget":"upperTone"}',
    ],
    [
      "requestPresetAction",
      MsgTag.PresetAction,
      (b: HostBridge) => b.requestPresetAction({ operation: "savePatch", name: "Bräss 音" }),
      '{"operation":"savePatch","name":"Bräss 音"}',
    ],
    [
      "sendMidiLearnRequest",
      MsgTag.MidiLearnRequest,
      (b: HostBridge) => b.sendMidiLearnRequest({ op: "clearAll" }),
      '{"op":"clearAll"}',
    ],
    ["sendUIPrefs", MsgTag.UIPrefs, (b: HostBridge) => b.sendUIPrefs('{"lang":"ja"}'), '{"lang":"ja"}'],
    ["openUrl", MsgTag.OpenUrl, (b: HostBridge) => b.openUrl("https://example.org/ä?q=1"), "https://example.org/ä?q=1"],
    ["openManualPdf ja", MsgTag.OpenManualPdf, (b: HostBridge) => b.openManualPdf("ja"), "ja"],
    ["openManualPdf other", MsgTag.OpenManualPdf, (b: HostBridge) => b.openManualPdf("de"), "en"],
    [
      "selectMidiPort",
      MsgTag.MidiPortSelect,
      (b: HostBridge) => b.selectMidiPort("out", 'MKS-80 "A"'),
      '{"direction":"out","name":"MKS-80 \\"A\\""}',
    ],
    [
      "writeClipboard",
      MsgTag.ClipboardWrite,
      (b: HostBridge) => b.writeClipboard("line 1\nline 2 ✓"),
      "line 1\nline 2 ✓",
    ],
  ])("%s carries the UTF-8 of its text in Base64 with tag %i", (_name, tag, act, text) => {
    const { bridge, sent } = recordingBridge();
    act(bridge);
    expect(sent).toHaveLength(1);
    expect(Object.keys(sent[0])).toEqual(["msg", "msgTag", "ctrlTag", "data"]);
    expect(sent[0]).toMatchObject({ msg: "SAMFUI", msgTag: tag, ctrlTag: -1 });
    expect(base64Text(sent[0].data)).toBe(text);
  });

  it.each([
    [1180, 760, [0x9c, 0x04, 0, 0, 0xf8, 0x02, 0, 0]],
    [909.5, 650.4, [0x8e, 0x03, 0, 0, 0x8a, 0x02, 0, 0]],
    [-1, 100000, [0xff, 0xff, 0xff, 0xff, 0xa0, 0x86, 0x01, 0]],
  ])("requestEditorResize(%d, %d) sends two rounded little-endian int32", (w, h, bytes) => {
    const { bridge, sent } = recordingBridge();
    bridge.requestEditorResize(w, h);
    expect(sent[0]).toMatchObject({ msg: "SAMFUI", msgTag: MsgTag.ResizeEditor, ctrlTag: -1 });
    expect(base64Bytes(sent[0].data)).toEqual(bytes);
  });

  it("forwardHostKeyEvent sends the key members in their fixed order", () => {
    const { bridge, sent } = recordingBridge();
    bridge.forwardHostKeyEvent({
      metaKey: false,
      shiftKey: true,
      ctrlKey: false,
      altKey: false,
      repeat: false,
      keyCode: 65,
      code: "KeyA",
      key: "A",
      type: "keydown",
    });
    expect(sent[0]).toMatchObject({ msg: "SAMFUI", msgTag: MsgTag.ForwardKeyEvent, ctrlTag: -1 });
    expect(base64Text(sent[0].data)).toBe(
      '{"type":"keydown","key":"A","code":"KeyA","keyCode":65,"repeat":false,' +
        '"altKey":false,"ctrlKey":false,"shiftKey":true,"metaKey":false}',
    );
  });
});

describe("HostBridge without a host", () => {
  it("drops every post and opens links and the manual in the browser", () => {
    const opened: string[] = [];
    const bridge = new HostBridge(null, { openWindow: (u) => opened.push(u) });
    expect(bridge.hasHostBridge).toBe(false);
    bridge.setParamValue(1, 0.5);
    bridge.requestInit();
    bridge.openUrl("https://example.org/");
    bridge.openManualPdf("ja");
    expect(opened[0]).toBe("https://example.org/");
    expect(opened[1]).toMatch(/ja\.pdf$/);
  });

  it("reads an empty clipboard at once", async () => {
    await expect(new HostBridge(null).readClipboardViaHost(1000)).resolves.toBe("");
  });
});

describe("HostBridge clipboard read", () => {
  it("resolves with the host's answer", async () => {
    const { bridge, sent } = recordingBridge();
    const read = bridge.readClipboardViaHost(1000);
    expect(sent).toEqual([{ msg: "SAMFUI", msgTag: MsgTag.ClipboardReadRequest, ctrlTag: -1, data: "" }]);
    bridge.settleClipboardRead("copied");
    await expect(read).resolves.toBe("copied");
  });

  it("fails with a time-out after 1500 ms without an answer, and ignores a late answer", async () => {
    vi.useFakeTimers();
    try {
      const { bridge } = recordingBridge();
      const read = bridge.readClipboardViaHost();
      let outcome = "pending";
      read.then(
        (text) => (outcome = `text ${text}`),
        (error: Error) => (outcome = error.message),
      );
      await vi.advanceTimersByTimeAsync(1499);
      expect(outcome).toBe("pending");
      await vi.advanceTimersByTimeAsync(1);
      expect(outcome).toBe("clipboard read timeout");
      bridge.settleClipboardRead("late");
      await Promise.resolve();
      expect(outcome).toBe("clipboard read timeout");
    } finally {
      vi.useRealTimers();
    }
  });

  it("a second read settles the first with an empty text; the answer goes to the second", async () => {
    vi.useFakeTimers();
    try {
      const { bridge, sent } = recordingBridge();
      const first = bridge.readClipboardViaHost();
      const second = bridge.readClipboardViaHost();
      expect(sent.filter((m) => m.msgTag === MsgTag.ClipboardReadRequest)).toHaveLength(2);
      await expect(first).resolves.toBe("");
      bridge.settleClipboardRead('{"format":"ondrel-module"}');
      await expect(second).resolves.toBe('{"format":"ondrel-module"}');
      // The first read's timer is gone: nothing fails later.
      await vi.advanceTimersByTimeAsync(5000);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("findHostTransport", () => {
  it("prefers the WebKit callback handler, then WebView2, else none", () => {
    const webkitPosts: unknown[] = [];
    const webviewPosts: unknown[] = [];
    const both = {
      webkit: { messageHandlers: { callback: { postMessage: (m: unknown) => webkitPosts.push(m) } } },
      chrome: { webview: { postMessage: (m: unknown) => webviewPosts.push(m) } },
    } as unknown as Window;
    findHostTransport(both)?.post({ msg: "BPCFUI", paramIdx: 1 });
    expect(webkitPosts).toEqual([{ msg: "BPCFUI", paramIdx: 1 }]);
    expect(webviewPosts).toEqual([]);

    const webviewOnly = { chrome: { webview: { postMessage: (m: unknown) => webviewPosts.push(m) } } };
    findHostTransport(webviewOnly as unknown as Window)?.post({ msg: "EPCFUI", paramIdx: 2 });
    expect(webviewPosts).toEqual([{ msg: "EPCFUI", paramIdx: 2 }]);

    expect(findHostTransport({ webkit: { messageHandlers: {} } } as unknown as Window)).toBeNull();
  });
});
