import { lookupText, type TextKey } from "../../i18n/Texts";
import { usePage, useSelected } from "../PageContext";

export function useLang(): "en" | "ja" {
  const { uiPrefsStore } = usePage();
  return useSelected(uiPrefsStore, (s) => s.lang);
}

// A text of the page in the current language.
export function useText(): (key: TextKey, values?: Record<string, string | number>) => string {
  const lang = useLang();
  return (key, values) => lookupText(key, lang, values);
}
