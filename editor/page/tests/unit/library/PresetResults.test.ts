import { beforeEach, describe, expect, it, vi } from "vitest";
import { createPresetActions, ReadDocumentsTimeoutMs } from "../../../src/library/PresetActions";
import { handleLibraryResult, valuesOf } from "../../../src/library/PresetResults";
import { createEditorStore, type FileRef } from "../../../src/stores/EditorStore";
import { createParamStore, type ParamPoster } from "../../../src/stores/ParamStore";

const patchRef: FileRef = { name: "Old", path: "Bass/Old.onp" };
const upperRef: FileRef = { name: "Old", path: "embedded:Bass/Old.onp#upper" };
const lowerRef: FileRef = { name: "Old", path: "embedded:Bass/Old.onp#lower" };

let posted: string[];
let params: ReturnType<typeof createParamStore>;
let editor: ReturnType<typeof createEditorStore>;
let errors: (string | null)[];

beforeEach(() => {
  posted = [];
  errors = [];
  const poster: ParamPoster = {
    beginParamChange: () => {},
    setParamValue: (i, v) => posted.push(`${i}=${v}`),
    endParamChange: () => {},
  };
  params = createParamStore(poster);
  editor = createEditorStore();
  editor.getState().markPatchLoaded(patchRef, upperRef, lowerRef, {});
  editor.getState().setLoadingPreset(true);
});

const handle = (result: unknown) => handleLibraryResult(result, { params, editor, showError: (m) => errors.push(m) });
const refs = () => {
  const s = editor.getState();
  return [s.patch, s.upperTone, s.lowerTone];
};

describe("library results", () => {
  it.each([
    ["loadPatch", { status: "error", message: "Invalid patch path" }, ["Invalid patch path"]],
    ["loadTone", { status: "error" }, [null]],
    ["loadPatch", { status: "cancelled" }, []],
    ["savePatch", { status: "cancelled" }, []],
  ])("a %s result %j keeps the references and clears the loading flag", (operation, rest, shown) => {
    expect(handle({ operation, ...rest })).toBe(true);
    expect(refs()).toEqual([patchRef, upperRef, lowerRef]);
    expect(editor.getState().isLoadingPreset).toBe(false);
    expect(errors).toEqual(shown);
  });

  it("applies a loaded patch's values without echoing them and takes its references", () => {
    const fileRef = { name: "New", path: "Lead/New.onp" };
    const upperTone = { name: "New", path: "embedded:Lead/New.onp#upper", isEmbedded: true };
    const lowerTone = { name: "New", path: "embedded:Lead/New.onp#lower", isEmbedded: true };
    handle({ operation: "loadPatch", status: "ok", fileRef, upperTone, lowerTone, values: { "29": 0.25, "3": 1 } });
    const s = editor.getState();
    expect(params.getState().values).toMatchObject({ 29: 0.25, 3: 1 });
    expect(posted).toEqual([]);
    expect([s.patch.path, s.upperTone.path, s.lowerTone.path]).toEqual([
      "Lead/New.onp",
      "embedded:Lead/New.onp#upper",
      "embedded:Lead/New.onp#lower",
    ]);
    expect(s.loadedUpperToneParams["29"]).toBe(0.25);
    expect(s.isLoadingPreset).toBe(false);
  });

  it("applies the values of a patch result without both tone references but changes no reference", () => {
    handle({ operation: "loadPatch", status: "ok", fileRef: { name: "X", path: "X.onp" }, values: { "30": 0.5 } });
    expect(params.getState().values[30]).toBe(0.5);
    expect(refs()).toEqual([patchRef, upperRef, lowerRef]);
    expect(editor.getState().isLoadingPreset).toBe(false);
  });

  it("sets the loaded tone of the slot named in the result, and the saved patch", () => {
    const tone = { name: "Pad", path: "embedded:Pad.onp#lower" };
    handle({ operation: "loadTone", status: "ok", slot: "lower", fileRef: tone, values: { "78": 0.75 } });
    expect(editor.getState().lowerTone).toEqual(tone);
    expect(editor.getState().upperTone).toEqual(upperRef);
    expect(editor.getState().loadedLowerToneParams["29"]).toBe(0.75);
    handle({ operation: "savePatch", status: "ok", fileRef: { name: "Mine", path: "Mine.onp" } });
    expect(editor.getState().patch).toEqual({ name: "Mine", path: "Mine.onp" });
  });

  it("leaves the results of other operations to their own handlers", () => {
    expect(handle({ operation: "exportCurrentAsMid", status: "error", message: "x" })).toBe(false);
    expect(handle(null)).toBe(false);
    expect(errors).toEqual([]);
    expect(editor.getState().isLoadingPreset).toBe(true);
  });

  it("keeps only values whose key is an index and whose value is a finite number", () => {
    expect(valuesOf({ "5": 0.5, "": 1, x: 1, "7": "0.1", "8": null, "9": Infinity, "-1": 0.2 })).toEqual({ 5: 0.5 });
    expect(valuesOf([0.5])).toEqual({});
  });
});

describe("preset actions", () => {
  const make = () => {
    const sent: Record<string, unknown>[] = [];
    const actions = createPresetActions({
      bridge: { requestPresetAction: (a) => sent.push(a as Record<string, unknown>) },
      params,
      editor,
      showError: (m) => errors.push(m),
    });
    return { sent, actions };
  };

  it("sends load requests with the loading flag set", () => {
    const { sent, actions } = make();
    editor.getState().setLoadingPreset(false);
    actions.loadTone("lower", "Pad.onp", "upper");
    expect(editor.getState().isLoadingPreset).toBe(true);
    actions.savePatch("Brass & Pad");
    expect(sent).toEqual([
      { operation: "loadTone", slot: "lower", path: "Pad.onp", source: "upper" },
      { operation: "savePatch", defaultName: "Brass & Pad" },
    ]);
  });

  it("gives a waiting request its result before any handler sees it", async () => {
    const { sent, actions } = make();
    const handler = vi.fn(() => true);
    actions.addResultHandler(handler);
    const docs = actions.readDocuments(["a.onp", "builtin:init"]);
    expect(sent.at(-1)).toEqual({ operation: "readPatchDocuments", paths: ["a.onp", "builtin:init"] });
    expect(
      actions.handleResult({
        operation: "readPatchDocuments",
        status: "ok",
        documents: [{ path: "a.onp", document: null }, { path: "builtin:init", document: { v: 1 } }, 7],
      }),
    ).toBe(true);
    await expect(docs).resolves.toEqual({ "a.onp": null, "builtin:init": { v: 1 } });
    expect(handler).not.toHaveBeenCalled();
    expect(actions.handleResult({ operation: "importMksDump", status: "ok" })).toBe(true);
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it.each([
    [{ operation: "readPatchDocuments", status: "error", message: "The reply is too large for the editor page" }],
    [{ operation: "readPatchDocuments", status: "cancelled", documents: [] }],
  ])("rejects a document read answered %j instead of reading every document as missing", async (answer) => {
    const { actions } = make();
    const docs = actions.readDocuments(["big.onp", "builtin:init"]);
    actions.handleResult(answer);
    await expect(docs).rejects.toMatchObject({ result: answer });
  });

  it("gives up on documents that never arrive, so the bank builder is not left busy", async () => {
    vi.useFakeTimers();
    try {
      const { actions } = make();
      const docs = actions.readDocuments(["a.onp"]);
      vi.advanceTimersByTime(ReadDocumentsTimeoutMs);
      await expect(docs).rejects.toThrow("no answer to readPatchDocuments");
      // a late answer is then an ordinary result
      expect(actions.handleResult({ operation: "readPatchDocuments", status: "ok" })).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });
});
