import { describe, expect, it } from "vitest";
import {
  createUIPrefsStore,
  defaultLang,
  defaultPrefs,
  normalizeToneTabOrder,
  normalizeTutorialProgress,
  readStoredPrefs,
  serializePrefs,
} from "../../src/stores/UIPrefsStore";

function store(initial = defaultPrefs(["en-US"])) {
  const sent: string[] = [];
  const errors: unknown[] = [];
  const s = createUIPrefsStore(initial, (json) => sent.push(json), { error: (...a) => errors.push(a) });
  return { s, sent, errors };
}

describe("UI preferences", () => {
  it.each([
    [["en-US", "ja-JP"], "ja"],
    [["JA"], "ja"],
    [["en-GB", "de"], "en"],
    [[], "en"],
  ])("browser languages %j start in %s", (languages, lang) => {
    expect(defaultLang(languages)).toBe(lang);
  });

  it.each([
    [
      ["lower", "lower"],
      ["upper", "lower"],
    ],
    [
      ["lower", "upper"],
      ["lower", "upper"],
    ],
    [
      ["upper", "lower"],
      ["upper", "lower"],
    ],
    [
      ["lower", "upper", "x"],
      ["upper", "lower"],
    ],
    ["lower", ["upper", "lower"]],
  ])("tone tab order %j normalises to %j", (input, expected) => {
    expect(normalizeToneTabOrder(input)).toEqual(expected);
  });

  it("keeps only texts in the tutorial record and replaces a non-object by the default", () => {
    expect(normalizeTutorialProgress([1])).toEqual({ completedLessons: [], dismissedHints: [] });
    expect(
      normalizeTutorialProgress({
        currentLesson: 3,
        currentScene: "s",
        completedLessons: ["a", 2],
        dismissedHints: null,
      }),
    ).toEqual({
      currentScene: "s",
      completedLessons: ["a"],
      dismissedHints: [],
    });
  });

  it("sends the whole record, keys in order, only when a setter really changes a value", () => {
    const { s, sent } = store();
    s.getState().setLang("en");
    s.getState().setKnobMode("scaling");
    s.getState().setTutorialProgress(null);
    expect(sent).toEqual([]);
    s.getState().setLang("ja");
    s.getState().setKnobMode("bogus" as never);
    s.getState().setValueEntryMode("panel");
    expect(sent).toHaveLength(2);
    expect(sent[1]).toBe(
      '{"lang":"ja","flowOverlayEnabled":true,"tutorialProgress":{"completedLessons":[],"dismissedHints":[]},"toneTabOrder":["upper","lower"],"knobMode":"scaling","valueEntryMode":"panel"}',
    );
  });

  it("merges the tutorial record and resets it with null", () => {
    const { s, sent } = store();
    s.getState().setTutorialProgress({ currentLesson: "vcf", completedLessons: ["intro"] });
    expect(s.getState().tutorialProgress).toEqual({
      currentLesson: "vcf",
      completedLessons: ["intro"],
      dismissedHints: [],
    });
    s.getState().setTutorialProgress(null);
    expect(s.getState().tutorialProgress).toEqual({ completedLessons: [], dismissedHints: [] });
    expect(sent).toHaveLength(2);
  });

  it("takes the plug-in's valid, changed keys without sending anything back", () => {
    const { s, sent, errors } = store();
    s.getState().hydrateFromHost(
      '{"lang":"jp","toneTabOrder":["lower","lower"],"knobMode":"Pickup","flowOverlayEnabled":"yes"}',
    );
    expect(s.getState()).toMatchObject({
      lang: "en",
      toneTabOrder: ["upper", "lower"],
      knobMode: "scaling",
      flowOverlayEnabled: true,
    });
    s.getState().hydrateFromHost({
      lang: "ja",
      knobMode: "pickup",
      valueEntryMode: "panel",
      toneTabOrder: ["lower", "upper"],
    });
    expect(s.getState()).toMatchObject({
      lang: "ja",
      knobMode: "pickup",
      valueEntryMode: "panel",
      toneTabOrder: ["lower", "upper"],
    });
    s.getState().hydrateFromHost("{not json");
    expect(errors).toEqual([["[uiPrefsStore] failed to parse host prefs JSON"]]);
    expect(sent).toEqual([]);
  });

  it("reads local storage only when it parses and names a language", () => {
    expect(readStoredPrefs(null, ["ja"]).lang).toBe("ja");
    expect(readStoredPrefs('{"lang":"fr","knobMode":"jump"}', ["en"]).knobMode).toBe("scaling");
    const stored = readStoredPrefs('{"lang":"en","knobMode":"jump","toneTabOrder":["lower","upper"]}', ["ja"]);
    expect(serializePrefs(stored)).toBe(
      '{"lang":"en","flowOverlayEnabled":true,"tutorialProgress":{"completedLessons":[],"dismissedHints":[]},"toneTabOrder":["lower","upper"],"knobMode":"jump","valueEntryMode":"raw"}',
    );
  });
});
