import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createLibraryServices } from "../../src/library/PresetActions";
import { createDialogStore } from "../../src/stores/DialogStore";
import { createEditorStore } from "../../src/stores/EditorStore";
import { createParamStore } from "../../src/stores/ParamStore";
import { createUIPrefsStore, defaultPrefs } from "../../src/stores/UIPrefsStore";
import { DialogHost } from "../../src/ui/DialogHost";
import { testPageServices } from "./testPageServices";
import { PageContext, type PageServices } from "../../src/ui/PageContext";
import { SysexMenus } from "../../src/ui/library/SysexMenus";
import { waitingContent } from "../../src/ui/library/WaitingContent";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
let page: PageServices;
let sent: Record<string, unknown>[];

function render(lang: "en" | "ja" = "en") {
  sent = [];
  const dialogStore = createDialogStore();
  const uiPrefsStore = createUIPrefsStore({ ...defaultPrefs(), lang }, () => {});
  const params = createParamStore();
  const editor = createEditorStore();
  page = testPageServices({
    paramStore: params,
    dialogStore,
    editorStore: editor,
    uiPrefsStore,
    ...createLibraryServices(
      {
        bridge: { requestPresetAction: (a) => sent.push(a as Record<string, unknown>) },
        params,
        editor,
        showError: () => {},
      },
      { dialogs: dialogStore, lang: () => uiPrefsStore.getState().lang, waitingContent },
    ),
  });
  act(() =>
    root.render(
      <PageContext.Provider value={page}>
        <SysexMenus />
        <DialogHost />
      </PageContext.Provider>,
    ),
  );
}

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => page.dialogStore.getState().handleClose(null));
  act(() => root.unmount());
  container.remove();
});

const click = (element: Element | null) => act(() => (element as HTMLElement).click());
const menuItems = () => Array.from(document.querySelectorAll('[role="menuitem"]')).map((e) => e.textContent);
const item = (text: string) =>
  Array.from(document.querySelectorAll('[role="menuitem"]')).find((e) => e.textContent === text) ?? null;

describe("the SYSEX menus", () => {
  it("stand as three buttons, Import, Export and Dump", () => {
    render();
    const buttons = Array.from(container.querySelectorAll("button")).map((b) => b.textContent);
    expect(buttons).toEqual(["Import", "Export", "Dump"]);
  });

  it.each([
    ["import", ["From file…", "From MKS-80…"]],
    ["export", ["Save current patch as .mid", "Create .mid with Bank Builder…"]],
    ["dump", ["Send current patch (APR)…", "Send a .mid file to MKS-80…"]],
  ])("the %s menu lists its entries", (menu, entries) => {
    render();
    click(container.querySelector(`[data-testid="sysex-${menu}"]`));
    expect(menuItems()).toEqual(entries);
  });

  it("lists the entries in Japanese when the page is in Japanese", () => {
    render("ja");
    click(container.querySelector('[data-testid="sysex-import"]'));
    expect(menuItems()).toEqual(["ファイルから…", "MKS-80から…"]);
  });

  it("an entry closes the menu and sends its request", () => {
    render();
    click(container.querySelector('[data-testid="sysex-dump"]'));
    click(item("Send current patch (APR)…"));
    expect(sent).toEqual([{ operation: "dumpCurrentToMidi" }]);
    expect(container.querySelector('[data-testid="sysex-dump"]')!.getAttribute("aria-expanded")).toBe("false");
  });

  it("From MKS-80… shows the waiting dialog with a progress ring and a Cancel button", () => {
    render();
    click(container.querySelector('[data-testid="sysex-import"]'));
    click(item("From MKS-80…"));
    expect(sent).toEqual([{ operation: "requestMksBulkDump" }]);
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.textContent).toContain("Waiting for MKS-80");
    expect(dialog.querySelector('[role="progressbar"]')).not.toBeNull();
    expect(Array.from(dialog.querySelectorAll("button")).map((b) => b.textContent)).toEqual(["Cancel"]);
  });

  it("Create .mid with Bank Builder… opens the bank builder", () => {
    render();
    click(container.querySelector('[data-testid="sysex-export"]'));
    click(item("Create .mid with Bank Builder…"));
    expect(page.bankBuilderStore.getState().open).toBe(true);
    expect(sent).toEqual([]);
  });
});
