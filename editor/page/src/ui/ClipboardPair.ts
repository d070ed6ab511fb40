import { useRef, useState } from "react";
import { readClipboardText, writeClipboardText } from "../host/ClipboardAccess";
import { useText } from "./instrument/Lang";
import { usePage } from "./PageContext";

export type ClipState = "idle" | "copied" | "pasted" | "rejected";

// A copy and paste pair through the desktop clipboard: `makeText` gives what
// is copied, `applyText` takes pasted text and returns false when it does not
// fit (shown as "rejected"). A clipboard that cannot be written or read shows
// the page's failure dialog. Each outcome shows for `stateMs`.
export function useClipboardPair(makeText: () => string, applyText: (text: string) => boolean, stateMs: number) {
  const { bridge, dialogStore } = usePage();
  const t = useText();
  const [state, setState] = useState<ClipState>("idle");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = (s: ClipState) => {
    setState(s);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setState("idle"), stateMs);
  };
  const fail = (title: string, content: string) => void dialogStore.getState().showDialog({ title, content });
  const copy = async () => {
    const text = makeText();
    try {
      await writeClipboardText(bridge, text);
      show("copied");
    } catch {
      fail(t("clipboardCopyFailedTitle"), t("clipboardCopyFailedBody"));
    }
  };
  const paste = async () => {
    let text: string;
    try {
      text = await readClipboardText(bridge);
    } catch {
      fail(t("clipboardPasteFailedTitle"), t("clipboardReadFailedBody"));
      return;
    }
    show(applyText(text) ? "pasted" : "rejected");
  };
  return { state, copy, paste };
}
