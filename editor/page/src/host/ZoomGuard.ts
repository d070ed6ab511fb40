// Keeps the browser from zooming the page: Ctrl/Cmd with + - = _ 0 (or their
// keys by code), Ctrl/Cmd with the wheel, and pinch gestures.
const zoomKeys = new Set(["=", "+", "-", "_", "0"]);
const zoomCodes = new Set(["Equal", "Minus", "NumpadAdd", "NumpadSubtract", "Numpad0", "Digit0"]);

export function isZoomShortcut(event: Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "key" | "code">): boolean {
  return (event.ctrlKey || event.metaKey) && (zoomKeys.has(event.key) || zoomCodes.has(event.code));
}

export function installZoomGuard(win: Window): void {
  win.addEventListener(
    "keydown",
    (event) => {
      if (!isZoomShortcut(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    { capture: true },
  );
  win.addEventListener(
    "wheel",
    (event) => {
      if (event.ctrlKey || event.metaKey) event.preventDefault();
    },
    { passive: false },
  );
  for (const type of ["gesturestart", "gesturechange", "gestureend"]) {
    win.addEventListener(type, (event) => event.preventDefault());
  }
}
