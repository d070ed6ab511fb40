import { bytesToBase64, textToBase64 } from "./Base64";
import { MsgTag, NoCtrlTag } from "./MsgTag";
import type { PageMessage, PageTransport } from "./PageTransport";

// The key event that the page hands to the plug-in for the host window; the
// members go out in this order.
export interface HostKeyEvent {
  type: "keydown" | "keyup";
  key: string;
  code: string;
  keyCode: number;
  repeat: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export interface BrowserFallbacks {
  // Opens a URL in a new browser window; used only without a host.
  openWindow(url: string): void;
}

// How long a clipboard read waits for the host's answer.
export const ClipboardReadTimeoutMs = 1500;

// Where the manual lives when the page runs in a plain browser.
export const OnlineManualUrl = (lang: "ja" | "en") => `https://ondrel.com/manual/Ondrel-Manual-${lang}.pdf`;

// The page's side of the editor message protocol: every operation posts one
// message object to the plug-in. Without a host every post is dropped.
export class HostBridge {
  readonly hasHostBridge: boolean;
  private pendingClipboardRead: { resolve(text: string): void; timer: ReturnType<typeof setTimeout> } | null = null;

  constructor(
    private readonly transport: PageTransport | null,
    private readonly fallbacks: BrowserFallbacks = {
      openWindow: (url) => void window.open(url, "_blank", "noopener,noreferrer"),
    },
  ) {
    this.hasHostBridge = transport !== null;
  }

  beginParamChange(paramIdx: number): void {
    this.post({ msg: "BPCFUI", paramIdx });
  }

  // value: normalized 0..1
  setParamValue(paramIdx: number, value: number): void {
    this.post({ msg: "SPVFUI", paramIdx, value });
  }

  endParamChange(paramIdx: number): void {
    this.post({ msg: "EPCFUI", paramIdx });
  }

  sendMidi(statusByte: number, dataByte1: number, dataByte2: number): void {
    this.post({ msg: "SMMFUI", statusByte, dataByte1, dataByte2 });
  }

  requestInit(): void {
    this.sendTagged(MsgTag.RequestInit, "");
  }

  sendBankState(json: string): void {
    this.sendTagged(MsgTag.BankState, textToBase64(json));
  }

  requestPresetAction(action: object): void {
    this.sendTagged(MsgTag.PresetAction, textToBase64(JSON.stringify(action)));
  }

  sendMidiLearnRequest(request: object): void {
    this.sendTagged(MsgTag.MidiLearnRequest, textToBase64(JSON.stringify(request)));
  }

  sendUIPrefs(json: string): void {
    this.sendTagged(MsgTag.UIPrefs, textToBase64(json));
  }

  openUrl(url: string): void {
    if (!this.hasHostBridge) {
      this.fallbacks.openWindow(url);
      return;
    }
    this.sendTagged(MsgTag.OpenUrl, textToBase64(url));
  }

  openManualPdf(lang: string): void {
    const language = lang === "ja" ? "ja" : "en";
    if (!this.hasHostBridge) {
      this.fallbacks.openWindow(OnlineManualUrl(language));
      return;
    }
    this.sendTagged(MsgTag.OpenManualPdf, textToBase64(language));
  }

  // Logical (CSS) pixels, rounded, as two little-endian int32.
  requestEditorResize(width: number, height: number): void {
    const bytes = new Uint8Array(8);
    const view = new DataView(bytes.buffer);
    view.setInt32(0, Math.round(width), true);
    view.setInt32(4, Math.round(height), true);
    this.sendTagged(MsgTag.ResizeEditor, bytesToBase64(bytes));
  }

  selectMidiPort(direction: "in" | "out", name: string): void {
    this.sendTagged(MsgTag.MidiPortSelect, textToBase64(JSON.stringify({ direction, name })));
  }

  writeClipboard(text: string): void {
    this.sendTagged(MsgTag.ClipboardWrite, textToBase64(text));
  }

  // Resolves with the host clipboard's text ("" when it holds none, or when
  // the answer cannot be read). One read at a time: a newer read settles a
  // pending one with "". Fails with "clipboard read timeout" when the host
  // does not answer in time; a late answer is then ignored. Without a host
  // there is no clipboard here and the read resolves with "".
  readClipboardViaHost(timeoutMs: number = ClipboardReadTimeoutMs): Promise<string> {
    this.settleClipboardRead("");
    if (!this.hasHostBridge) return Promise.resolve("");
    return new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => {
        if (this.pendingClipboardRead?.timer !== timer) return;
        this.pendingClipboardRead = null;
        reject(new Error("clipboard read timeout"));
      }, timeoutMs);
      this.pendingClipboardRead = { resolve, timer };
      this.sendTagged(MsgTag.ClipboardReadRequest, "");
    });
  }

  // The host's answer to readClipboardViaHost (ClipboardReadResult).
  settleClipboardRead(text: string): void {
    const pending = this.pendingClipboardRead;
    if (!pending) return;
    this.pendingClipboardRead = null;
    clearTimeout(pending.timer);
    pending.resolve(text);
  }

  refreshMidiPorts(): void {
    this.sendTagged(MsgTag.MidiPortRefresh, "");
  }

  forwardHostKeyEvent(event: HostKeyEvent): void {
    const payload = {
      type: event.type,
      key: event.key,
      code: event.code,
      keyCode: event.keyCode,
      repeat: event.repeat,
      altKey: event.altKey,
      ctrlKey: event.ctrlKey,
      shiftKey: event.shiftKey,
      metaKey: event.metaKey,
    };
    this.sendTagged(MsgTag.ForwardKeyEvent, textToBase64(JSON.stringify(payload)));
  }

  private sendTagged(msgTag: number, data: string): void {
    this.post({ msg: "SAMFUI", msgTag, ctrlTag: NoCtrlTag, data });
  }

  private post(message: PageMessage): void {
    this.transport?.post(message);
  }
}
