// How a message object leaves the page: through the host web view's script
// message handler named "callback" (WebKit), else through the WebView2
// message channel. Without either the page runs in a plain browser and has
// no host.

export type PageMessage = Record<string, unknown>;

export interface PageTransport {
  post(message: PageMessage): void;
}

interface WebKitHandlers {
  webkit?: { messageHandlers?: { callback?: { postMessage(message: unknown): void } } };
  chrome?: { webview?: { postMessage(message: unknown): void } };
}

export function findHostTransport(win: Window): PageTransport | null {
  const host = win as unknown as WebKitHandlers;
  const callback = host.webkit?.messageHandlers?.callback;
  if (callback && typeof callback.postMessage === "function") {
    return { post: (message) => callback.postMessage(message) };
  }
  const webview = host.chrome?.webview;
  if (webview && typeof webview.postMessage === "function") {
    return { post: (message) => webview.postMessage(message) };
  }
  return null;
}
