// The SYSEX panel's menus in chromium: the current patch exported as a MIDI
// file, the bulk dump from the device up to the format question, and the
// three menu buttons inside the bottom row at both window widths.
// Screenshots of the panel, an open menu and the dialogs go to the
// screenshot folder.
import { settled } from "./patience.mjs";
import { resolve } from "node:path";

const presetActions = (page) =>
  page.evaluate(() =>
    window.__posted
      .filter((m) => m.msg === "SAMFUI" && m.msgTag === window.__msgTag.PresetAction)
      .map((m) => JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(m.data), (c) => c.charCodeAt(0))))),
  );
const answer = (page, result) =>
  page.evaluate((r) => window.__samfd(window.__msgTag.PresetActionResult, JSON.stringify(r)), result);
const dialogTitle = (page) => page.textContent('[role="dialog"] h2');
const dialogButtons = (page) => page.$$eval('[role="dialog"] button', (b) => b.map((e) => e.textContent));

// Every box of the SYSEX panel inside the bottom row's panel and the window,
// and no two of its buttons overlapping.
function sysexPanelProblems() {
  const problems = [];
  const panel = document.querySelector('[data-control="SYSEX"]');
  const row = document.querySelector('[data-testid="bottom-row"]').getBoundingClientRect();
  const boxes = [...panel.querySelectorAll("button")].map((b) => [
    b.textContent || b.dataset.testid,
    b.getBoundingClientRect(),
  ]);
  for (const [name, r] of boxes) {
    if (r.left < row.left || r.right > row.right || r.top < row.top || r.bottom > row.bottom)
      problems.push(`${name} leaves the bottom row`);
    if (r.right > window.innerWidth) problems.push(`${name} leaves the window`);
  }
  for (let i = 0; i < boxes.length; i++)
    for (let j = i + 1; j < boxes.length; j++) {
      const [a, b] = [boxes[i][1], boxes[j][1]];
      if (a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
        problems.push(`${boxes[i][0]} overlaps ${boxes[j][0]}`);
    }
  const hint = panel.nextElementSibling?.getBoundingClientRect();
  const own = panel.getBoundingClientRect();
  if (hint && own.bottom > hint.top + 0.5) problems.push("the SYSEX panel runs into the HINT panel");
  return problems;
}

export async function sysexChecks({ openPage, browser, check, shotDir, patchValues }) {
  for (const [width, height] of [
    [1180, 760],
    [1770, 1140],
    [910, 650],
  ]) {
    const { page, errors, close } = await openPage(
      browser,
      {
        variant: "synth",
        pushOnLoad: true,
        values: patchValues,
        bankState: { patch: { name: "Juno Bass", path: "Bass/Juno Bass.onp" } },
      },
      { width, height },
    );
    try {
      await page.waitForSelector('[data-view="collapsed"]');
      await page.waitForSelector('[data-testid="schema-wait"]', { state: "detached" });
      await settled(page);
      const problems = await page.evaluate(sysexPanelProblems);
      check(`${width} wide: the SYSEX menus fit in the bottom row`, problems.length === 0, problems.join(" | "));
      const row = await page.locator('[data-testid="bottom-row"]').boundingBox();
      await page.screenshot({
        path: resolve(shotDir, `sysex-panel-${width}.png`),
        clip: { x: 0, y: Math.max(0, row.y - 10), width, height: Math.min(height - row.y + 10, row.height + 20) },
      });
      if (width === 910) continue;

      // "Save current patch as .mid" sends the sound as a MIDI file in Base64.
      await page.click('[data-testid="sysex-export"]');
      await page.waitForSelector('[data-testid="sysex-entry-exportCurrent"]');
      await settled(page);
      await page.screenshot({ path: resolve(shotDir, `sysex-export-menu-${width}.png`) });
      await page.click('[data-testid="sysex-entry-exportCurrent"]');
      const exported = (await presetActions(page)).at(-1);
      const file = Buffer.from(exported?.data ?? "", "base64");
      check(
        `${width} wide: Save current patch as .mid sends exportCurrentAsMid with the patch name and a Base64 MIDI file`,
        exported?.operation === "exportCurrentAsMid" &&
          exported.defaultName === "Juno Bass" &&
          /^[A-Za-z0-9+/]+=*$/.test(exported.data) &&
          file.subarray(0, 4).toString("latin1") === "MThd" &&
          file.length === 284,
        JSON.stringify(exported)?.slice(0, 200),
      );
      await answer(page, { operation: "exportCurrentAsMid", status: "ok", filePath: "/home/me/Ondrel/Juno Bass.mid" });
      await page.waitForSelector('[role="dialog"]');
      const title = await dialogTitle(page);
      const content = await page.textContent('[data-testid="dialog-content"]');
      check(
        `${width} wide: an ok export shows "SysEx export complete" with the file's path`,
        title === "SysEx export complete" && content === "Wrote to /home/me/Ondrel/Juno Bass.mid.",
        `${title} / ${content}`,
      );
      await page.click('[role="dialog"] button:text("OK")');
      await page.waitForSelector('[role="dialog"]', { state: "detached" });

      // "From MKS-80…": the waiting dialog, then the format question.
      await page.click('[data-testid="sysex-import"]');
      await page.click('[data-testid="sysex-entry-importFromDevice"]');
      await page.waitForSelector('[role="dialog"] [role="progressbar"]');
      const waiting = await dialogTitle(page);
      const requested = (await presetActions(page)).at(-1);
      check(
        `${width} wide: From MKS-80… sends requestMksBulkDump and shows the waiting dialog with Cancel`,
        requested?.operation === "requestMksBulkDump" &&
          waiting === "Waiting for MKS-80" &&
          JSON.stringify(await dialogButtons(page)) === '["Cancel"]',
        `${JSON.stringify(requested)} ${waiting}`,
      );
      await settled(page);
      await page.screenshot({ path: resolve(shotDir, `sysex-waiting-${width}.png`) });
      await answer(page, {
        operation: "mksBulkDumpAvailable",
        status: "ok",
        datMessages: 16,
        sourceName: "MKS-80 MIDI dump",
      });
      await page.waitForFunction(
        () => document.querySelector('[role="dialog"] h2')?.textContent === "MKS-80 bulk dump received",
      );
      await settled(page);
      const buttons = await dialogButtons(page);
      const question = await page.textContent('[data-testid="dialog-content"]');
      check(
        `${width} wide: mksBulkDumpAvailable closes the waiting dialog and asks for the format`,
        (await page.locator('[role="dialog"]').count()) === 1 &&
          question === "Received 16 DAT messages from MKS-80. Choose how to save:" &&
          buttons.includes("Patch files (.onp)") &&
          buttons.includes("MIDI File (.mid)") &&
          buttons.includes("Cancel"),
        `${question} ${JSON.stringify(buttons)}`,
      );
      await page.screenshot({ path: resolve(shotDir, `sysex-format-choice-${width}.png`) });
      await page.click('[role="dialog"] button:text("MIDI File (.mid)")');
      await page.waitForSelector('[role="dialog"]', { state: "detached" });
      const choice = (await presetActions(page)).at(-1);
      check(
        `${width} wide: the format choice is sent`,
        choice?.operation === "mksBulkDumpFormatChoice" && choice.choice === "mid",
        JSON.stringify(choice),
      );

      // A bulk import that wrote only some patches says how many failed and why.
      await answer(page, {
        operation: "bulkImportComplete",
        status: "ok",
        patchesWritten: 30,
        patchesFailed: 2,
        patchDir: "/home/me/Ondrel/Dump",
        message: "2 patches could not be written: File is read-only: /home/me/Ondrel/Dump/Brass 1.onp",
      });
      await page.waitForSelector('[role="dialog"]');
      const partialTitle = await dialogTitle(page);
      const partial = await page.textContent('[data-testid="dialog-content"]');
      check(
        `${width} wide: a partial bulk import shows "SysEx import incomplete" with the count and the reason`,
        partialTitle === "SysEx import incomplete" &&
          partial.includes("Wrote 30 patches.") &&
          partial.includes("2 patches could not be written: File is read-only: /home/me/Ondrel/Dump/Brass 1.onp"),
        `${partialTitle} / ${partial}`,
      );
      await page.waitForTimeout(300);
      await page.screenshot({ path: resolve(shotDir, `sysex-import-incomplete-${width}.png`) });
      await page.click('[role="dialog"] button:text("OK")');
      await page.waitForSelector('[role="dialog"]', { state: "detached" });
      check(`${width} wide: no console error in the SYSEX flows`, errors.length === 0, errors.join(" | "));
    } finally {
      await close();
    }
  }
}
