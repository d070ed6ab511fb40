// What the page does with the result (PresetActionResult) of its own library
// actions: "refreshLibrary", "loadPatch", "loadTone" and "savePatch". The
// loading flag set by a load request is cleared by its result, whatever it
// says; a result without its references changes none of them.

import type { EditorStore, FileRef, ToneSlot } from "../stores/EditorStore";
import type { ParamStore } from "../stores/ParamStore";

export const LibraryOperations = ["refreshLibrary", "loadPatch", "loadTone", "savePatch"] as const;

export interface PresetResultDeps {
  params: ParamStore;
  editor: EditorStore;
  // The "Preset error" dialog with the plug-in's message; without one, the
  // text "Preset operation failed.".
  showError(message: string | null): void;
}

function fileRefOf(v: unknown): FileRef | null {
  if (typeof v !== "object" || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  if (typeof o.name !== "string" || !(typeof o.path === "string" || o.path === null)) return null;
  return { ...(o as object), name: o.name, path: o.path } as FileRef;
}

// The "values" record: parameter index (decimal text) -> normalized value.
export function valuesOf(v: unknown): Record<number, number> {
  const out: Record<number, number> = {};
  if (typeof v !== "object" || v === null || Array.isArray(v)) return out;
  for (const [key, value] of Object.entries(v as Record<string, unknown>)) {
    const index = key.trim() === "" ? NaN : Number(key);
    if (Number.isInteger(index) && index >= 0 && typeof value === "number" && Number.isFinite(value))
      out[index] = value;
  }
  return out;
}

// Returns false for a result of another operation (left to its own handler).
export function handleLibraryResult(result: unknown, deps: PresetResultDeps): boolean {
  if (typeof result !== "object" || result === null || Array.isArray(result)) return false;
  const r = result as Record<string, unknown>;
  const operation = r.operation;
  if (!LibraryOperations.includes(operation as (typeof LibraryOperations)[number])) return false;
  const editor = deps.editor.getState();
  if (r.status === "cancelled") {
    editor.setLoadingPreset(false);
    return true;
  }
  if (r.status === "error") {
    editor.setLoadingPreset(false);
    deps.showError(typeof r.message === "string" && r.message !== "" ? r.message : null);
    return true;
  }
  const values = valuesOf(r.values);
  if (Object.keys(values).length > 0) deps.params.getState().setManyFromHost(values);
  const current = () => deps.params.getState().values;
  const fileRef = fileRefOf(r.fileRef);
  if (operation === "savePatch" && fileRef) editor.markPatchSaved(fileRef, current());
  if (operation === "loadPatch" && fileRef) {
    const upper = fileRefOf(r.upperTone);
    const lower = fileRefOf(r.lowerTone);
    if (upper && lower) editor.markPatchLoaded(fileRef, upper, lower, current());
  }
  if (operation === "loadTone" && fileRef && (r.slot === "upper" || r.slot === "lower"))
    editor.markToneLoaded(r.slot as ToneSlot, fileRef, current());
  deps.editor.getState().setLoadingPreset(false);
  return true;
}
