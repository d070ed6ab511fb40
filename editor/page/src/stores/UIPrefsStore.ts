import { createStore } from "zustand/vanilla";

export type Lang = "en" | "ja";
export type KnobMode = "jump" | "pickup" | "scaling";
export type ValueEntryMode = "panel" | "raw";
export type ToneTabOrder = ["upper", "lower"] | ["lower", "upper"];

export interface TutorialProgress {
  currentLesson?: string;
  currentScene?: string;
  completedLessons: string[];
  dismissedHints: string[];
}

export interface UIPrefs {
  lang: Lang;
  flowOverlayEnabled: boolean;
  tutorialProgress: TutorialProgress;
  toneTabOrder: ToneTabOrder;
  knobMode: KnobMode;
  valueEntryMode: ValueEntryMode;
}

export const LocalStorageKey = "ondrel.ui-prefs.dev";

export const defaultTutorialProgress = (): TutorialProgress => ({ completedLessons: [], dismissedHints: [] });

// "ja" when any of the browser's preferred languages is Japanese.
export function defaultLang(languages: readonly string[] | undefined): Lang {
  return (languages ?? []).some((l) => typeof l === "string" && l.toLowerCase().startsWith("ja")) ? "ja" : "en";
}

export function defaultPrefs(languages?: readonly string[]): UIPrefs {
  return {
    lang: defaultLang(languages),
    flowOverlayEnabled: true,
    tutorialProgress: defaultTutorialProgress(),
    toneTabOrder: ["upper", "lower"],
    knobMode: "scaling",
    valueEntryMode: "raw",
  };
}

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : []);

export function normalizeTutorialProgress(v: unknown): TutorialProgress {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return defaultTutorialProgress();
  const o = v as Record<string, unknown>;
  const out: TutorialProgress = {
    completedLessons: texts(o.completedLessons),
    dismissedHints: texts(o.dismissedHints),
  };
  if (typeof o.currentLesson === "string") out.currentLesson = o.currentLesson;
  if (typeof o.currentScene === "string") out.currentScene = o.currentScene;
  return out;
}

export function normalizeToneTabOrder(v: unknown): ToneTabOrder {
  if (!Array.isArray(v) || v.length !== 2 || !v.includes("upper") || !v.includes("lower")) return ["upper", "lower"];
  return v[0] === "lower" ? ["lower", "upper"] : ["upper", "lower"];
}

export const normalizeKnobMode = (v: unknown): KnobMode =>
  v === "jump" || v === "pickup" || v === "scaling" ? v : "scaling";
export const normalizeValueEntryMode = (v: unknown): ValueEntryMode => (v === "panel" || v === "raw" ? v : "raw");

// The record as it is sent and stored, keys in this order.
export function serializePrefs(p: UIPrefs): string {
  return JSON.stringify({
    lang: p.lang,
    flowOverlayEnabled: p.flowOverlayEnabled,
    tutorialProgress: p.tutorialProgress,
    toneTabOrder: p.toneTabOrder,
    knobMode: p.knobMode,
    valueEntryMode: p.valueEntryMode,
  });
}

// Preferences saved by a page without a host: used only when they parse and
// name a language; the other keys are normalised.
export function readStoredPrefs(text: string | null, languages?: readonly string[]): UIPrefs {
  const fallback = defaultPrefs(languages);
  if (!text) return fallback;
  try {
    const o = JSON.parse(text) as Record<string, unknown>;
    if (typeof o !== "object" || o === null || (o.lang !== "en" && o.lang !== "ja")) return fallback;
    return {
      lang: o.lang,
      flowOverlayEnabled: typeof o.flowOverlayEnabled === "boolean" ? o.flowOverlayEnabled : true,
      tutorialProgress: normalizeTutorialProgress(o.tutorialProgress),
      toneTabOrder: normalizeToneTabOrder(o.toneTabOrder),
      knobMode: normalizeKnobMode(o.knobMode),
      valueEntryMode: normalizeValueEntryMode(o.valueEntryMode),
    };
  } catch {
    return fallback;
  }
}

export interface UIPrefsState extends UIPrefs {
  setLang(lang: Lang): void;
  setFlowOverlayEnabled(enabled: boolean): void;
  setTutorialProgress(progress: Partial<TutorialProgress> | null): void;
  setToneTabOrder(order: ToneTabOrder): void;
  setKnobMode(mode: KnobMode): void;
  setValueEntryMode(mode: ValueEntryMode): void;
  // UIPrefs from the plug-in: valid, changed keys only; nothing is sent.
  // Takes the JSON text or the already parsed value.
  hydrateFromHost(json: unknown): void;
}

// Where a changed record goes: the plug-in (UIPrefs) or local storage.
export type PrefsSink = (json: string) => void;

export interface PrefsLog {
  error(...args: unknown[]): void;
}

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export const createUIPrefsStore = (initial: UIPrefs, sink: PrefsSink, log: PrefsLog = console) =>
  createStore<UIPrefsState>()((set, get) => {
    const change = (partial: Partial<UIPrefs>) => {
      const s = get();
      const changed = (Object.keys(partial) as (keyof UIPrefs)[]).some((k) => !sameJson(s[k], partial[k]));
      if (!changed) return;
      set(partial);
      sink(serializePrefs(get()));
    };
    return {
      ...initial,
      setLang: (lang) => change({ lang }),
      setFlowOverlayEnabled: (flowOverlayEnabled) => change({ flowOverlayEnabled }),
      setTutorialProgress(progress) {
        if (progress === null) {
          change({ tutorialProgress: defaultTutorialProgress() });
          return;
        }
        const next: TutorialProgress = { ...get().tutorialProgress };
        if ("currentLesson" in progress) {
          if (typeof progress.currentLesson === "string") next.currentLesson = progress.currentLesson;
          else delete next.currentLesson;
        }
        if ("currentScene" in progress) {
          if (typeof progress.currentScene === "string") next.currentScene = progress.currentScene;
          else delete next.currentScene;
        }
        if (progress.completedLessons) next.completedLessons = texts(progress.completedLessons);
        if (progress.dismissedHints) next.dismissedHints = texts(progress.dismissedHints);
        change({ tutorialProgress: next });
      },
      setToneTabOrder: (order) => change({ toneTabOrder: normalizeToneTabOrder(order) }),
      setKnobMode: (knobMode) => change({ knobMode: normalizeKnobMode(knobMode) }),
      setValueEntryMode: (valueEntryMode) => change({ valueEntryMode: normalizeValueEntryMode(valueEntryMode) }),
      hydrateFromHost(json) {
        let o: Record<string, unknown>;
        try {
          o = (typeof json === "string" ? JSON.parse(json) : json) as Record<string, unknown>;
        } catch {
          log.error("[uiPrefsStore] failed to parse host prefs JSON");
          return;
        }
        if (typeof o !== "object" || o === null || Array.isArray(o)) return;
        const s = get();
        const next: Partial<UIPrefs> = {};
        if ((o.lang === "en" || o.lang === "ja") && o.lang !== s.lang) next.lang = o.lang;
        if (typeof o.flowOverlayEnabled === "boolean" && o.flowOverlayEnabled !== s.flowOverlayEnabled) {
          next.flowOverlayEnabled = o.flowOverlayEnabled;
        }
        if ("tutorialProgress" in o) {
          const t = normalizeTutorialProgress(o.tutorialProgress);
          if (!sameJson(t, s.tutorialProgress)) next.tutorialProgress = t;
        }
        if ("toneTabOrder" in o) {
          const t = normalizeToneTabOrder(o.toneTabOrder);
          if (!sameJson(t, s.toneTabOrder)) next.toneTabOrder = t;
        }
        if ("knobMode" in o) {
          const k = normalizeKnobMode(o.knobMode);
          if (k !== s.knobMode) next.knobMode = k;
        }
        if ("valueEntryMode" in o) {
          const v = normalizeValueEntryMode(o.valueEntryMode);
          if (v !== s.valueEntryMode) next.valueEntryMode = v;
        }
        if (Object.keys(next).length > 0) set(next);
      },
    };
  });

export type UIPrefsStore = ReturnType<typeof createUIPrefsStore>;
