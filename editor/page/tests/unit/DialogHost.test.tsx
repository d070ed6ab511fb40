import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createDialogStore, type DialogOptions } from "../../src/stores/DialogStore";
import { DialogHost } from "../../src/ui/DialogHost";
import { testPageServices } from "./testPageServices";
import { PageContext } from "../../src/ui/PageContext";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
const dialogStore = createDialogStore();

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  const page = testPageServices({ dialogStore });
  act(() =>
    root.render(
      <PageContext.Provider value={page}>
        <DialogHost />
      </PageContext.Provider>,
    ),
  );
});

afterEach(() => {
  act(() => dialogStore.getState().handleClose(null));
  act(() => root.unmount());
  container.remove();
});

function open(options: DialogOptions): Promise<string | null> {
  let result!: Promise<string | null>;
  act(() => {
    result = dialogStore.getState().showDialog(options);
  });
  return result;
}

const input = () => document.querySelector('[role="dialog"] input') as HTMLInputElement;
const buttons = () => Array.from(document.querySelectorAll('[role="dialog"] button')).map((b) => b.textContent);
const button = (text: string) =>
  Array.from(document.querySelectorAll('[role="dialog"] button')).find((b) => b.textContent === text) as HTMLElement;

function type(value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input(), value);
    input().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

function pressEnter() {
  act(() => {
    input().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
  });
}

describe("DialogHost", () => {
  it("shows a single OK button when no button is given", async () => {
    const result = open({ title: "Saved" });
    expect(buttons()).toEqual(["OK"]);
    act(() => button("OK").click());
    await expect(result).resolves.toBe("OK");
  });

  it("resolves with the text of the clicked button", async () => {
    const result = open({
      content: "Replace the file?",
      primaryButton: { text: "Replace" },
      secondaryButton: { text: "Keep both" },
      tertiaryButton: { text: "Cancel" },
    });
    expect(buttons()).toEqual(["Cancel", "Keep both", "Replace"]);
    act(() => button("Keep both").click());
    await expect(result).resolves.toBe("Keep both");
  });

  it("an input dialog starts with its default, confirms with Enter and resolves with the typed text", async () => {
    const result = open({ title: "Name", input: { defaultValue: "Init" } });
    expect(input().value).toBe("Init");
    type("Brass 1");
    pressEnter();
    await expect(result).resolves.toBe("Brass 1");
  });

  it("a required input refuses a blank value and stays open; the validator's text is shown", async () => {
    const result = open({
      input: { required: true, validate: (v) => (v.includes("/") ? "No slashes in a name" : null) },
    });
    type("  ");
    pressEnter();
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain("Input is required");
    type("a/b");
    act(() => button("OK").click());
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain("No slashes in a name");
    type("ab");
    act(() => button("OK").click());
    await expect(result).resolves.toBe("ab");
  });
});
