// One help popover's text in one language.
export interface HelpText {
  fullName: string;
  description: string[];
  modes?: { label: string; desc: string }[];
  icon?: string;
}

export interface HelpEntry {
  en: HelpText;
  ja: HelpText;
}

type Modes = [label: string, en: string, ja: string][];

// Writes an entry compactly: names, paragraphs, and one line per option.
export function help(enName: string, en: string[], jaName: string, ja: string[], modes?: Modes): HelpEntry {
  return {
    en: {
      fullName: enName,
      description: en,
      ...(modes ? { modes: modes.map(([label, desc]) => ({ label, desc })) } : {}),
    },
    ja: {
      fullName: jaName,
      description: ja,
      ...(modes ? { modes: modes.map(([label, , desc]) => ({ label, desc })) } : {}),
    },
  };
}

// The entry in a language: the English one when the Japanese is missing.
export function helpIn(entry: HelpEntry, lang: "en" | "ja"): HelpText {
  return lang === "ja" && entry.ja ? entry.ja : entry.en;
}
