import type { HostKeyEvent } from "./HostBridge";
import { isZoomShortcut } from "./ZoomGuard";

// Keys the page does not use itself go to the host's window (ForwardKeyEvent), so
// that the host's shortcuts (space for the transport, undo, ...) keep working
// while the editor has the keyboard focus. Text fields, input-method
// composition and open dialogs keep their keys, and MIDI learn its Escape.

// The members of a keyboard event that decide what happens to it.
export type KeyEventLike = Pick<
  KeyboardEvent,
  | "type"
  | "key"
  | "code"
  | "keyCode"
  | "which"
  | "repeat"
  | "altKey"
  | "ctrlKey"
  | "shiftKey"
  | "metaKey"
  | "isComposing"
  | "defaultPrevented"
>;

// A key forwarded less than this long ago is not forwarded again.
export const DuplicateWindowMs = 200;

// INPUT types that take no typed text.
const nonTextInputTypes = new Set([
  "range",
  "checkbox",
  "radio",
  "button",
  "submit",
  "reset",
  "color",
  "file",
  "image",
]);

function isContentEditable(element: Element): boolean {
  const html = element as HTMLElement;
  if (typeof html.isContentEditable === "boolean" && html.isContentEditable) return true;
  // Engines without isContentEditable (and jsdom): the nearest explicit
  // contenteditable decides.
  const owner = element.closest("[contenteditable]");
  if (!owner) return false;
  const value = (owner.getAttribute("contenteditable") ?? "").toLowerCase();
  return value !== "false";
}

// True for an element that takes typed text (or asks to keep its keys with
// the class "block-host-shortcuts").
export function isEditableElement(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).closest !== "function") return false;
  const element = target as Element;
  if (element.closest(".block-host-shortcuts")) return true;
  if (isContentEditable(element)) return true;
  const tag = element.tagName.toUpperCase();
  if (tag === "TEXTAREA") return true;
  if (tag === "INPUT") {
    const type = (element.getAttribute("type") ?? "text").toLowerCase();
    return !nonTextInputTypes.has(type);
  }
  return false;
}

export interface KeySituation {
  hasHostBridge: boolean;
  targetEditable: boolean;
  modalOpen: boolean;
  // Something on the page that Escape closes is open (MIDI learn).
  escapeCloses?: boolean;
}

// True when the page keeps the event to itself: nothing is forwarded and
// nothing prevented.
export function pageKeepsKey(event: KeyEventLike, situation: KeySituation): boolean {
  if (event.type !== "keydown" && event.type !== "keyup") return true;
  return (
    !situation.hasHostBridge ||
    event.defaultPrevented ||
    isZoomShortcut(event) ||
    event.isComposing ||
    event.keyCode === 229 ||
    situation.targetEditable ||
    situation.modalOpen ||
    (situation.escapeCloses === true && event.key === "Escape")
  );
}

// The ForwardKeyEvent payload for an event.
export function hostKeyEventFrom(event: KeyEventLike): HostKeyEvent {
  const legacy = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? Math.trunc(v) : 0);
  return {
    type: event.type === "keyup" ? "keyup" : "keydown",
    key: String(event.key ?? ""),
    code: String(event.code ?? ""),
    keyCode: legacy(event.keyCode) || legacy(event.which),
    repeat: event.repeat === true,
    altKey: event.altKey === true,
    ctrlKey: event.ctrlKey === true,
    shiftKey: event.shiftKey === true,
    metaKey: event.metaKey === true,
  };
}

// Keeps a key that was just forwarded from going out twice (a press that
// reaches the page twice, or one pressed and released again very quickly).
// Auto-repeat keydowns pass, except on macOS.
export class KeyDuplicateFilter {
  private readonly forwardedAt = new Map<string, number>();

  constructor(
    private readonly repeatsPass: boolean,
    private readonly now: () => number,
    private readonly schedule: (run: () => void, ms: number) => void = (run, ms) => void setTimeout(run, ms),
  ) {}

  private static keyOf(event: Pick<KeyEventLike, "type" | "code">): string {
    return `${event.type}:${event.code}`;
  }

  private isExemptRepeat(event: Pick<KeyEventLike, "type" | "repeat">): boolean {
    return this.repeatsPass && event.type === "keydown" && event.repeat === true;
  }

  isDuplicate(event: Pick<KeyEventLike, "type" | "code" | "repeat">): boolean {
    if (this.isExemptRepeat(event)) return false;
    const at = this.forwardedAt.get(KeyDuplicateFilter.keyOf(event));
    return at !== undefined && this.now() - at < DuplicateWindowMs;
  }

  // Notes that the event was forwarded now.
  record(event: Pick<KeyEventLike, "type" | "code" | "repeat">): void {
    if (this.isExemptRepeat(event)) return;
    const key = KeyDuplicateFilter.keyOf(event);
    const at = this.now();
    this.forwardedAt.set(key, at);
    this.schedule(() => {
      if (this.forwardedAt.get(key) === at) this.forwardedAt.delete(key);
    }, DuplicateWindowMs);
  }
}

export interface KeyForwarderOptions {
  hasHostBridge: boolean;
  forward(event: HostKeyEvent): void;
  isMac?: boolean;
  now?: () => number;
}

export const isMacPlatform = (nav: Navigator | undefined): boolean =>
  /Mac|iPhone|iPad/i.test(nav?.platform ?? "") || /Mac OS X/i.test(nav?.userAgent ?? "");

// Listens for keydown and keyup on the window (capture phase) and forwards
// the keys the page does not keep. Returns the function that removes it.
export function installKeyForwarder(win: Window, options: KeyForwarderOptions): () => void {
  const isMac = options.isMac ?? isMacPlatform(win.navigator);
  const now = options.now ?? (() => win.performance.now());
  const filter = new KeyDuplicateFilter(!isMac, now);
  const doc = win.document;

  // An Escape the page kept: its release stays in the page too, even when
  // what it closed has gone by then.
  let escapeKept = false;
  const onKey = (event: Event) => {
    const key = event as KeyboardEvent;
    const escapeRelease = key.type === "keyup" && key.key === "Escape" && escapeKept;
    const situation: KeySituation = {
      hasHostBridge: options.hasHostBridge,
      targetEditable: isEditableElement(key.target),
      // A dialog, or a menu of the page's own (the preset menus), keeps its keys.
      modalOpen: doc.querySelector('.MuiModal-root, [role="menu"]') !== null,
      escapeCloses: escapeRelease || doc.querySelector("[data-closes-on-escape]") !== null,
    };
    if (key.key === "Escape") escapeKept = key.type === "keydown" && situation.escapeCloses === true;
    if (pageKeepsKey(key, situation)) return;
    if (filter.isDuplicate(key)) {
      if (!isMac) key.preventDefault();
      key.stopImmediatePropagation();
      return;
    }
    const focused = doc.activeElement as HTMLElement | null;
    if (focused && focused !== doc.body && typeof focused.blur === "function" && !isEditableElement(focused)) {
      focused.blur();
    }
    filter.record(key);
    options.forward(hostKeyEventFrom(key));
    key.preventDefault();
    key.stopImmediatePropagation();
  };

  win.addEventListener("keydown", onKey, { capture: true });
  win.addEventListener("keyup", onKey, { capture: true });
  return () => {
    win.removeEventListener("keydown", onKey, { capture: true });
    win.removeEventListener("keyup", onKey, { capture: true });
  };
}
