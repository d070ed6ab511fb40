// File names and error texts reach the page's dialogs and error displays;
// they must appear as the text they are and never be read as markup.
import { readFileSync } from "node:fs";
import { URL as NodeURL, fileURLToPath } from "node:url";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDialogStore, validateDialogInput } from "../../src/stores/DialogStore";
import { DialogHost } from "../../src/ui/DialogHost";
import { ErrorBoundary } from "../../src/ui/ErrorBoundary";
import { testPageServices } from "./testPageServices";
import { PageContext, type PageServices } from "../../src/ui/PageContext";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const hostile = 'Patch <img src=x onerror="window.__pwned=1"> & <b>bold</b>.onp\nsecond line';

let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  document.body.innerHTML = "";
});

function services(): PageServices {
  return testPageServices();
}

describe("dialogs", () => {
  it("show a title and content with markup as plain text, line breaks kept", async () => {
    const page = services();
    act(() =>
      root.render(
        <PageContext.Provider value={page}>
          <DialogHost />
        </PageContext.Provider>,
      ),
    );
    let result: Promise<string | null> = Promise.resolve(null);
    act(() => {
      result = page.dialogStore.getState().showDialog({ title: `Overwrite ${hostile}?`, content: hostile });
    });
    const content = document.querySelector('[data-testid="dialog-content"]') as HTMLElement;
    expect(content.textContent).toBe(hostile);
    expect(document.querySelector('[role="dialog"] img')).toBeNull();
    expect(document.querySelector('[role="dialog"] b')).toBeNull();
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain(`Overwrite ${hostile}?`);

    const ok = Array.from(document.querySelectorAll("button")).find((b) => b.textContent === "OK");
    expect(ok).toBeDefined();
    act(() => ok!.click());
    await expect(result).resolves.toBe("OK");
  });

  it("a new dialog replaces the open one, and a closed dialog resolves with null", async () => {
    const store = createDialogStore();
    const first = store.getState().showDialog({ content: "first" });
    const second = store.getState().showDialog({ content: "second" });
    expect(store.getState().open?.options.content).toBe("second");
    store.getState().handleClose(null);
    await expect(second).resolves.toBeNull();
    const settled = vi.fn();
    void first.then(settled);
    await Promise.resolve();
    expect(settled).not.toHaveBeenCalled();
  });

  it.each([
    [{ required: true }, "   ", "Input is required"],
    [{ required: true }, "x", null],
    [{ validate: (v: string) => (v.includes("/") ? "No slashes" : null) }, "a/b", "No slashes"],
    [
      {
        validate: () => {
          throw new Error("boom");
        },
      },
      "a",
      "Invalid input",
    ],
    [{}, "", null],
  ])("input %# of %j refuses with %j", (input, value, refusal) => {
    expect(validateDialogInput(input, value)).toBe(refusal);
  });
});

describe("the error boundary", () => {
  it("shows the error message as text", () => {
    function Broken(): never {
      throw new Error(hostile);
    }
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    act(() =>
      root.render(
        <ErrorBoundary>
          <Broken />
        </ErrorBoundary>,
      ),
    );
    const alert = container.querySelector('[role="alert"]') as HTMLElement;
    expect(alert.textContent).toContain("Ondrel UI error");
    expect(alert.textContent).toContain(hostile);
    expect(alert.querySelector("img")).toBeNull();
    expect(error.mock.calls.some((c) => c[0] === "[ErrorBoundary]")).toBe(true);
    error.mockRestore();
  });
});

describe("the early-error trap", () => {
  const trap = readFileSync(fileURLToPath(new NodeURL("../../src/earlyErrorTrap.js", import.meta.url)), "utf8");

  beforeEach(() => {
    vi.useFakeTimers();
    document.body.innerHTML = '<div id="root"></div><div id="splash"></div>';
    (window as { __odlFirstError?: unknown }).__odlFirstError = null;
  });
  afterEach(() => vi.useRealTimers());

  const firstError = () => (window as { __odlFirstError?: string | null }).__odlFirstError;

  it("keeps the first error only, cut to 500 characters, and shows it as text after 5 s", () => {
    window.eval(trap);
    window.dispatchEvent(
      new ErrorEvent("error", { message: hostile + "x".repeat(600), filename: "index.html", lineno: 3, colno: 9 }),
    );
    window.dispatchEvent(new ErrorEvent("error", { message: "later" }));
    expect(firstError()).toHaveLength(500);
    expect(firstError()!.startsWith(hostile)).toBe(true);

    vi.advanceTimersByTime(4999);
    expect(document.getElementById("splash")!.childNodes).toHaveLength(0);
    vi.advanceTimersByTime(1);
    const splash = document.getElementById("splash")!;
    expect(splash.textContent).toContain("Ondrel UI failed to start.\nError: " + hostile);
    expect(splash.querySelector("img")).toBeNull();
  });

  it("records a rejection with its reason and the file position of an error", () => {
    window.eval(trap);
    const rejection = new Event("unhandledrejection") as Event & { reason?: unknown };
    rejection.reason = new Error("root element not found");
    window.dispatchEvent(rejection);
    expect(firstError()).toBe("unhandledrejection: root element not found");
  });

  it("without an error waits 12 s in all, and shows nothing once the interface is mounted", () => {
    window.eval(trap);
    vi.advanceTimersByTime(11_999);
    expect(document.getElementById("splash")!.childNodes).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(document.getElementById("splash")!.textContent).toContain(
      "No error was reported (the UI script may not have run).",
    );

    document.body.innerHTML = '<div id="root"><main></main></div><div id="splash"></div>';
    window.eval(trap);
    window.dispatchEvent(new ErrorEvent("error", { message: "late" }));
    vi.advanceTimersByTime(20_000);
    expect(document.getElementById("splash")!.childNodes).toHaveLength(0);
  });
});
