import type { ReactNode } from "react";
import { createStore } from "zustand/vanilla";

export interface DialogButton {
  text: string;
  color?: "primary" | "secondary" | "error" | "inherit" | "success" | "info" | "warning";
  variant?: "text" | "outlined" | "contained";
}

export interface DialogInput {
  defaultValue?: string;
  required?: boolean;
  // Returns a text that explains why the value is refused, or nothing.
  validate?: (value: string) => string | null | undefined;
  label?: string;
  placeholder?: string;
  type?: string;
  helperText?: string;
}

export interface DialogOptions {
  title?: string;
  // A string is shown as text with its line breaks kept, never as HTML.
  content?: ReactNode;
  input?: DialogInput;
  primaryButton?: DialogButton;
  secondaryButton?: DialogButton;
  tertiaryButton?: DialogButton;
}

interface OpenDialog {
  options: DialogOptions;
  resolve(result: string | null): void;
  seq: number;
}

export interface DialogState {
  open: OpenDialog | null;
  // Resolves with the clicked button's text, the typed text of an input
  // dialog, or null when the dialog is dismissed or closed by the program.
  showDialog(options: DialogOptions): Promise<string | null>;
  handleClose(result: string | null): void;
}

export const DefaultButton: DialogButton = { text: "OK", color: "primary", variant: "contained" };

export function dialogButtons(options: DialogOptions): DialogButton[] {
  const buttons = [options.tertiaryButton, options.secondaryButton, options.primaryButton].filter(
    (b): b is DialogButton => b !== undefined,
  );
  return buttons.length > 0 ? buttons : [DefaultButton];
}

// The input dialog's verdict on a typed value: null when it may close.
export function validateDialogInput(input: DialogInput, value: string): string | null {
  if (input.required && value.trim() === "") return "Input is required";
  if (input.validate) {
    try {
      return input.validate(value) || null;
    } catch {
      return "Invalid input";
    }
  }
  return null;
}

let seq = 0;

// One dialog at a time: opening a new one replaces the open one without
// resolving it.
export const createDialogStore = () =>
  createStore<DialogState>()((set, get) => ({
    open: null,
    showDialog(options) {
      return new Promise<string | null>((resolve) => set({ open: { options, resolve, seq: ++seq } }));
    },
    handleClose(result) {
      const open = get().open;
      if (!open) return;
      set({ open: null });
      open.resolve(result);
    },
  }));

export type DialogStore = ReturnType<typeof createDialogStore>;
