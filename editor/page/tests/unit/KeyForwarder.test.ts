import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { HostKeyEvent } from "../../src/host/HostBridge";
import {
  DuplicateWindowMs,
  KeyDuplicateFilter,
  hostKeyEventFrom,
  installKeyForwarder,
  isEditableElement,
  pageKeepsKey,
  type KeyEventLike,
} from "../../src/host/KeyForwarder";

function element(html: string): Element {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  document.body.appendChild(holder);
  return holder.querySelector("[data-t]") ?? holder.firstElementChild!;
}

afterEach(() => {
  document.body.innerHTML = "";
});

describe("which elements keep typed keys", () => {
  it.each([
    ['<input data-t type="text">', true],
    ["<input data-t>", true],
    ['<input data-t type="number">', true],
    ['<input data-t type="search">', true],
    ['<input data-t type="RANGE">', false],
    ['<input data-t type="checkbox">', false],
    ['<input data-t type="radio">', false],
    ['<input data-t type="button">', false],
    ['<input data-t type="submit">', false],
    ['<input data-t type="reset">', false],
    ['<input data-t type="color">', false],
    ['<input data-t type="file">', false],
    ['<input data-t type="image">', false],
    ["<textarea data-t></textarea>", true],
    ['<div contenteditable="true"><span data-t>x</span></div>', true],
    ['<div contenteditable="true"><span contenteditable="false" data-t>x</span></div>', false],
    ['<div class="block-host-shortcuts"><button data-t>b</button></div>', true],
    ["<button data-t>b</button>", false],
    ['<div data-t tabindex="0"></div>', false],
  ])("%s: %s", (html, editable) => {
    expect(isEditableElement(element(html))).toBe(editable);
  });

  it("the window and the document are not editable", () => {
    expect(isEditableElement(window)).toBe(false);
    expect(isEditableElement(document)).toBe(false);
    expect(isEditableElement(null)).toBe(false);
  });
});

const plain: KeyEventLike = {
  type: "keydown",
  key: " ",
  code: "Space",
  keyCode: 32,
  which: 32,
  repeat: false,
  altKey: false,
  ctrlKey: false,
  shiftKey: false,
  metaKey: false,
  isComposing: false,
  defaultPrevented: false,
};
const free = { hasHostBridge: true, targetEditable: false, modalOpen: false, escapeCloses: false };

describe("which keys the page keeps", () => {
  it.each<[string, Partial<KeyEventLike>, Partial<typeof free>, boolean]>([
    ["space on the page", {}, {}, false],
    ["its key-up", { type: "keyup" }, {}, false],
    ["Ctrl+Z", { key: "z", code: "KeyZ", keyCode: 90, ctrlKey: true }, {}, false],
    ["without a host", {}, { hasHostBridge: false }, true],
    ["already handled by the page", { defaultPrevented: true }, {}, true],
    ["Ctrl+= (zoom)", { key: "=", code: "Equal", keyCode: 187, ctrlKey: true }, {}, true],
    ["the key-up of Ctrl+0 (zoom)", { type: "keyup", key: "0", code: "Digit0", ctrlKey: true }, {}, true],
    ["= without Ctrl", { key: "=", code: "Equal", keyCode: 187 }, {}, false],
    ["during composition", { isComposing: true }, {}, true],
    ["the composition key code 229", { keyCode: 229, key: "Process" }, {}, true],
    ["typed into a text field", {}, { targetEditable: true }, true],
    ["while a dialog is open", {}, { modalOpen: true }, true],
    ["Escape while MIDI learn is open", { key: "Escape", code: "Escape", keyCode: 27 }, { escapeCloses: true }, true],
    ["space while MIDI learn is open", {}, { escapeCloses: true }, false],
    ["a keypress", { type: "keypress" }, {}, true],
  ])("%s: kept %s", (_name, event, situation, kept) => {
    expect(pageKeepsKey({ ...plain, ...event }, { ...free, ...situation })).toBe(kept);
  });
});

describe("the key payload", () => {
  it.each<[string, Partial<KeyEventLike>, Partial<HostKeyEvent>]>([
    ["space", {}, { type: "keydown", key: " ", code: "Space", keyCode: 32 }],
    [
      "Shift+Ctrl+Alt+Meta+A repeating",
      { key: "A", code: "KeyA", keyCode: 65, repeat: true, shiftKey: true, ctrlKey: true, altKey: true, metaKey: true },
      { keyCode: 65, repeat: true, shiftKey: true, ctrlKey: true, altKey: true, metaKey: true },
    ],
    ["keyCode 0 falls back to which", { code: "F13", key: "F13", keyCode: 0, which: 124 }, { keyCode: 124 }],
    ["neither: 0", { code: "Lang1", key: "Lang1", keyCode: 0, which: 0 }, { keyCode: 0, code: "Lang1" }],
    ["a key-up", { type: "keyup", code: "ArrowLeft", key: "ArrowLeft", keyCode: 37 }, { type: "keyup", keyCode: 37 }],
  ])("%s", (_name, event, expected) => {
    const payload = hostKeyEventFrom({ ...plain, ...event });
    expect(payload).toMatchObject(expected);
    expect(Object.keys(payload)).toEqual([
      "type",
      "key",
      "code",
      "keyCode",
      "repeat",
      "altKey",
      "ctrlKey",
      "shiftKey",
      "metaKey",
    ]);
  });
});

describe("the duplicate filter", () => {
  function filterAt(repeatsPass: boolean) {
    let t = 1000;
    const timers: { at: number; run: () => void }[] = [];
    const filter = new KeyDuplicateFilter(
      repeatsPass,
      () => t,
      (run, ms) => timers.push({ at: t + ms, run }),
    );
    const advance = (ms: number) => {
      t += ms;
      for (const timer of timers.splice(0)) {
        if (timer.at <= t) timer.run();
        else timers.push(timer);
      }
    };
    // Forwards the event unless it is a duplicate; true when forwarded.
    const offer = (type: string, code: string, repeat = false) => {
      const event = { type, code, repeat };
      if (filter.isDuplicate(event)) return false;
      filter.record(event);
      return true;
    };
    return { advance, offer };
  }

  it("a key pressed and released twice within 200 ms goes out once down and once up", () => {
    const { advance, offer } = filterAt(true);
    const sent = [offer("keydown", "Space")];
    advance(40);
    sent.push(offer("keyup", "Space"));
    advance(40);
    sent.push(offer("keydown", "Space"));
    advance(40);
    sent.push(offer("keyup", "Space"));
    expect(sent).toEqual([true, true, false, false]);
  });

  it("the same key passes again after 200 ms, another key at once", () => {
    const { advance, offer } = filterAt(true);
    expect(offer("keydown", "KeyA")).toBe(true);
    expect(offer("keydown", "KeyB")).toBe(true);
    advance(DuplicateWindowMs - 1);
    expect(offer("keydown", "KeyA")).toBe(false);
    advance(1);
    expect(offer("keydown", "KeyA")).toBe(true);
  });

  it.each([
    [true, [true, true, true, true, true, true, true]],
    [false, [true, false, false, false, false, false, true]],
  ])("auto-repeat every 35 ms with repeats passing %s", (repeatsPass, expected) => {
    const { advance, offer } = filterAt(repeatsPass);
    const sent: boolean[] = [];
    for (let i = 0; i < 7; i++) {
      sent.push(offer("keydown", "ArrowUp", i > 0));
      advance(35);
    }
    expect(sent).toEqual(expected);
  });
});

describe("the installed forwarder", () => {
  let forwarded: HostKeyEvent[];
  let remove: () => void;
  let t: number;

  function install(hasHostBridge: boolean, isMac = false) {
    remove = installKeyForwarder(window, {
      hasHostBridge,
      isMac,
      now: () => t,
      forward: (e) => forwarded.push(e),
    });
  }

  beforeEach(() => {
    forwarded = [];
    t = 0;
    vi.useFakeTimers();
  });
  afterEach(() => {
    remove();
    vi.useRealTimers();
  });

  function press(target: Element, init: KeyboardEventInit, type = "keydown") {
    let reachedPage = false;
    const listener = () => (reachedPage = true);
    target.addEventListener(type, listener);
    const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
    target.dispatchEvent(event);
    target.removeEventListener(type, listener);
    return { prevented: event.defaultPrevented, reachedPage };
  }

  it("forwards space pressed on the page, takes it from the page and blurs the focused button", () => {
    install(true);
    const button = element("<button data-t>b</button>") as HTMLButtonElement;
    button.focus();
    expect(press(button, { key: " ", code: "Space", keyCode: 32 })).toEqual({ prevented: true, reachedPage: false });
    expect(forwarded).toEqual([
      {
        type: "keydown",
        key: " ",
        code: "Space",
        keyCode: 32,
        repeat: false,
        altKey: false,
        ctrlKey: false,
        shiftKey: false,
        metaKey: false,
      },
    ]);
    expect(document.activeElement).toBe(document.body);
  });

  it("leaves keys typed into a text field alone", () => {
    install(true);
    const input = element('<input data-t type="text">') as HTMLInputElement;
    input.focus();
    expect(press(input, { key: " ", code: "Space", keyCode: 32 })).toEqual({ prevented: false, reachedPage: true });
    expect(forwarded).toEqual([]);
    expect(document.activeElement).toBe(input);
  });

  it.each([
    ["a dialog", '<div class="MuiModal-root"></div>'],
    ["the preset menu", '<div role="menu"></div>'],
  ])("leaves keys alone while %s is open", (_what, html) => {
    install(true);
    element(html);
    expect(press(document.body, { key: "Escape", code: "Escape", keyCode: 27 })).toEqual({
      prevented: false,
      reachedPage: true,
    });
    expect(forwarded).toEqual([]);
  });

  it("keeps Escape, down and up, for MIDI learn, even when learning ended on the key-down", () => {
    install(true);
    const overlay = element('<div data-closes-on-escape=""></div>');
    const escape = { key: "Escape", code: "Escape", keyCode: 27 };
    expect(press(document.body, escape)).toEqual({ prevented: false, reachedPage: true });
    overlay.remove();
    expect(press(document.body, escape, "keyup")).toEqual({ prevented: false, reachedPage: true });
    expect(forwarded).toEqual([]);
    // Learning over, Escape goes to the host again.
    expect(press(document.body, escape).prevented).toBe(true);
    expect(press(document.body, escape, "keyup").prevented).toBe(true);
    expect(forwarded.map((e) => `${e.type} ${e.key}`)).toEqual(["keydown Escape", "keyup Escape"]);
  });

  it("forwards other keys while MIDI learn is open", () => {
    install(true);
    element('<div data-closes-on-escape=""></div>');
    expect(press(document.body, { key: " ", code: "Space", keyCode: 32 }).prevented).toBe(true);
    expect(forwarded).toHaveLength(1);
  });

  it("forwards nothing without a host", () => {
    install(false);
    expect(press(document.body, { key: " ", code: "Space", keyCode: 32 }).prevented).toBe(false);
    expect(forwarded).toEqual([]);
  });

  it.each([
    [false, true],
    [true, false],
  ])("a duplicate is swallowed (macOS %s: default prevented %s)", (isMac, prevented) => {
    install(true, isMac);
    press(document.body, { key: "a", code: "KeyA", keyCode: 65 });
    t += 50;
    expect(press(document.body, { key: "a", code: "KeyA", keyCode: 65 })).toEqual({ prevented, reachedPage: false });
    expect(forwarded).toHaveLength(1);
  });
});
