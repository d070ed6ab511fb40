import type { HostBridge } from "./HostBridge";

// Copy and paste of the page's JSON texts: through the plug-in when the page
// runs in a host (the web view's own clipboard is not relied upon there),
// else through the browser's clipboard.

export interface BrowserClipboard {
  readText(): Promise<string>;
  writeText(text: string): Promise<void>;
}

type ClipboardBridge = Pick<HostBridge, "hasHostBridge" | "writeClipboard" | "readClipboardViaHost">;

const browserClipboard = (): BrowserClipboard | undefined => globalThis.navigator?.clipboard ?? undefined;

// With a host the copy counts as done at once (a failed write is silent).
export async function writeClipboardText(
  bridge: ClipboardBridge,
  text: string,
  browser: BrowserClipboard | undefined = browserClipboard(),
): Promise<void> {
  if (bridge.hasHostBridge) {
    bridge.writeClipboard(text);
    return;
  }
  if (!browser) throw new Error("clipboard unavailable");
  await browser.writeText(text);
}

// Fails when the clipboard cannot be read (a host that does not answer in
// time, a browser that refuses or has no clipboard).
export async function readClipboardText(
  bridge: ClipboardBridge,
  browser: BrowserClipboard | undefined = browserClipboard(),
): Promise<string> {
  if (bridge.hasHostBridge) return bridge.readClipboardViaHost();
  if (!browser) throw new Error("clipboard unavailable");
  return browser.readText();
}
