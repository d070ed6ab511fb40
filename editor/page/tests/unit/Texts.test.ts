import { describe, expect, it } from "vitest";
import type { HelpText } from "../../src/i18n/HelpEntry";
import { HelpByKey } from "../../src/i18n/HelpKeys";
import { HelpByParam } from "../../src/i18n/HelpParams";
import { Texts, lookupText, type TextKey } from "../../src/i18n/Texts";
import { ModifiedMark } from "../../src/ui/library/PatchHeader";

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("interface texts", () => {
  it("has 102 keys, each with English and Japanese and the same placeholders", () => {
    const keys = Object.keys(Texts) as TextKey[];
    expect(keys).toHaveLength(102);
    for (const key of keys) {
      const { en, ja } = Texts[key];
      expect(en.trim(), key).not.toBe("");
      expect(ja.trim(), key).not.toBe("");
      expect(placeholders(ja), key).toEqual(placeholders(en));
    }
  });

  it("fills placeholders that have a value and keeps the others", () => {
    expect(lookupText("sysexImportCompleteContent", "en", { p: 3, patchDir: "/x" })).toBe(
      "Wrote 3 patches.\\nFolder: /x".replace("\\n", "\n"),
    );
    expect(lookupText("sysexImportCompleteContent", "en", { patchDir: "/x" }).split("\n")[0]).toBe(
      "Wrote {p} patches.",
    );
    expect(lookupText("flowOverlayToggleOff", "en")).toBe("Signal flow overlay: OFF  (click to enable)");
    expect(lookupText("dialogCancel", "ja")).toBe("キャンセル");
  });
});

const helpTexts = (entry: { en: HelpText; ja: HelpText }) => [entry.en, entry.ja];

describe("help entries", () => {
  it("the PATCH help names the mark the header shows after a modified patch's name", () => {
    for (const text of helpTexts(HelpByKey.patch)) expect(text.description.join(" ")).toContain(ModifiedMark);
    expect(HelpByKey.patch.en.description.join(" ")).not.toMatch(/\bdot\b/);
  });

  it("has 70 parameter entries and 79 keyed entries (patch, sysex, hintLanguage and 76 effect knobs)", () => {
    expect(Object.keys(HelpByParam)).toHaveLength(70);
    const keys = Object.keys(HelpByKey);
    expect(keys).toHaveLength(79);
    expect(keys.filter((k) => k.startsWith("fx."))).toHaveLength(76);
    expect(keys).toEqual(expect.arrayContaining(["patch", "sysex", "hintLanguage"]));
  });

  it("gives every entry a name and real paragraphs in both languages, and the same option labels", () => {
    for (const [key, entry] of [...Object.entries(HelpByParam), ...Object.entries(HelpByKey)]) {
      for (const text of helpTexts(entry)) {
        expect(text.fullName.trim(), key).not.toBe("");
        expect(text.description.length, key).toBeGreaterThan(0);
        for (const p of text.description) expect(p.length, key).toBeGreaterThan(8);
        for (const m of text.modes ?? []) expect(m.desc.trim(), key).not.toBe("");
      }
      expect(
        entry.ja.modes?.map((m) => m.label),
        key,
      ).toEqual(entry.en.modes?.map((m) => m.label));
      // The help says more than the label does.
      expect(entry.en.description.join(" ").toLowerCase(), key).not.toBe(entry.en.fullName.toLowerCase());
    }
  });
});
