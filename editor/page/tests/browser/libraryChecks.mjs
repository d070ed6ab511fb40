// The preset browser in chromium: the library in the patch and tone menus,
// the tone tabs dragged into a new order (saved as a UI preference), the
// bank builder, and the menus while the library's listing has not come yet.
// Screenshots of each go to the screenshot folder.
import { settled } from "./patience.mjs";
import { resolve } from "node:path";

// A library as the plug-in lists it: folders, a "- " group, loose files.
export const libraryMessage = {
  presetRoot: "C:\\Users\\me\\Documents\\Ondrel",
  patches: [
    ...["Acid Line", "Deep Sub", "Fretless", "Funk Pluck", "Juno Bass", "Moog Drop", "Octaver", "Reso Sweep",
      "Rubber", "Slap Synth", "Square Low", "Sync Growl", "Thump", "Velvet Low", "Wobble"].map((n) => ({
      name: n,
      path: `Bass/${n}.onp`,
    })),
    { name: "Brass Stack", path: "Brass/Brass Stack.onp", isWhole: true },
    { name: "Saw Lead", path: "Lead/Saw Lead.onp" },
    { name: "Pulse Lead", path: "Lead/Pulse Lead.onp", isWhole: true },
    { name: "Warm Pad", path: "Pad/Warm Pad.onp" },
    { name: "Strings 80", path: "- Factory/Strings 80.onp" },
    { name: "Mono Bells", path: "- Factory/Keys/Mono Bells.onp", isWhole: true },
    { name: "My Sketch", path: "My Sketch.onp" },
    { name: "Init", path: "builtin:init", isBuiltin: true },
  ],
}; // prettier-ignore

const pushLibrary = (page) =>
  page.evaluate((lib) => window.__samfd(window.__msgTag.PresetLibrary, JSON.stringify(lib)), libraryMessage);
const presetActions = (page) =>
  page.evaluate(() =>
    window.__posted
      .filter((m) => m.msg === "SAMFUI" && m.msgTag === window.__msgTag.PresetAction)
      .map((m) => JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(m.data), (c) => c.charCodeAt(0))))),
  );
const uiPrefsSent = (page) =>
  page.evaluate(() =>
    window.__posted
      .filter((m) => m.msg === "SAMFUI" && m.msgTag === window.__msgTag.UIPrefs)
      .map((m) => JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(m.data), (c) => c.charCodeAt(0))))),
  );

// The listing of a library still being read comes late (a first scan of a
// large library takes a while): until its last piece has come, every menu
// over the library says so above Init, and an open menu shows the library
// once it has come, without being opened again.
const ReadingText = { en: "Reading the library…", ja: "ライブラリを読み込んでいます…" };
const pushPiece = (page, part, parts, patches) =>
  page.evaluate((piece) => window.__samfd(window.__msgTag.PresetLibrary, JSON.stringify(piece)), {
    part,
    parts,
    presetRoot: libraryMessage.presetRoot,
    patches,
  });
// Level 0 of the open menu: the reading row ("…" and its text), rows, "|" for a divider.
const levelZero = (page) =>
  page.$$eval(
    '[role="menu"][data-level="0"] [role="menuitem"], [role="menu"][data-level="0"] [role="separator"]',
    (rows) =>
      rows.map((r) =>
        r.getAttribute("role") === "separator"
          ? "|"
          : r.dataset.testid === "library-reading"
            ? `…${r.textContent}`
            : r.textContent.replace("▶", "").trim(),
      ),
  );

export async function lateLibraryChecks({ openPage, browser, check, shotDir, patchValues }) {
  for (const lang of ["en", "ja"]) {
    const { page, errors, close } = await openPage(browser, {
      variant: "synth",
      pushOnLoad: true,
      values: patchValues,
      prefs: { lang },
    });
    try {
      await page.waitForSelector('[data-view="collapsed"]');
      await page.waitForSelector('[data-testid="schema-wait"]', { state: "detached" });
      await settled(page);
      const reading = `…${ReadingText[lang]}`;
      const copy = "Copy from LOWER";

      await page.click('[data-testid="tone-menu-upper"]');
      await settled(page);
      const toneMenu = await levelZero(page);
      await page.screenshot({ path: resolve(shotDir, `library-reading-tone-${lang}.png`) });
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="cascading-menu"]', { state: "detached" });
      await page.click('[data-testid="sysex-export"]');
      await page.click('[data-testid="sysex-entry-exportBank"]');
      await page.click('[data-bank-patch="11"]');
      const bankMenu = await levelZero(page);
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="cascading-menu"]', { state: "detached" });
      await page.click(`[data-testid="bank-builder"] button:text("${lang === "ja" ? "キャンセル" : "Cancel"}")`);
      await page.waitForSelector('[data-bank-row="11"]', { state: "detached" });
      await page.click('[data-testid="patch-name"]');
      await settled(page);
      const patchMenu = await levelZero(page);
      const busy = await page.getAttribute('[role="menu"][data-level="0"]', "aria-busy");
      await page.screenshot({ path: resolve(shotDir, `library-reading-patch-${lang}.png`) });
      check(
        `${lang}: the patch, tone and bank builder menus say the library is being read, above Init`,
        patchMenu.join() === [reading, "|", "Init"].join() &&
          toneMenu.join() === [reading, "|", "InitUL", "|", copy].join() &&
          bankMenu.join() === [reading, "|", "Init"].join() &&
          busy === "true",
        `patch ${patchMenu} | tone ${toneMenu} | bank ${bankMenu} | busy ${busy}`,
      );

      // The listing in two pieces, while the patch menu stays open.
      const paper = await page.$('[role="menu"][data-level="0"]');
      const half = Math.floor(libraryMessage.patches.length / 2);
      await pushPiece(page, 0, 2, libraryMessage.patches.slice(0, half));
      await settled(page);
      const halfway = await levelZero(page);
      await pushPiece(page, 1, 2, libraryMessage.patches.slice(half));
      await page.waitForSelector('[data-testid="library-reading"]', { state: "detached" });
      await settled(page);
      const arrived = await levelZero(page);
      const samePaper = await paper.evaluate((el) => el.isConnected);
      await page.screenshot({ path: resolve(shotDir, `library-arrived-${lang}.png`) });
      check(
        `${lang}: the open patch menu shows the library once its last piece has come, without being reopened`,
        halfway.join() === [reading, "|", "Init"].join() &&
          arrived.join() === "Bass,Brass,Lead,Pad,|,Factory,|,My Sketch,Init" &&
          samePaper &&
          (await page.getAttribute('[role="menu"][data-level="0"]', "aria-busy")) === null &&
          errors.length === 0,
        `halfway ${halfway} | arrived ${arrived} | same menu ${samePaper} | ${errors.join(" | ")}`,
      );
    } finally {
      await close();
    }
  }
}

export async function libraryChecks({ openPage, browser, check, shotDir, patchValues }) {
  const { page, errors, close } = await openPage(browser, {
    variant: "synth",
    pushOnLoad: true,
    values: patchValues,
    bankState: {
      patch: { name: "Juno Bass", path: "Bass/Juno Bass.onp" },
      upperTone: { name: "Juno Bass", path: "embedded:Bass/Juno Bass.onp#upper" },
      lowerTone: { name: "Juno Bass", path: "embedded:Bass/Juno Bass.onp#lower" },
    },
  });
  try {
    await page.waitForSelector('[data-view="collapsed"]');
    await page.waitForSelector('[data-testid="schema-wait"]', { state: "detached" });
    await pushLibrary(page);
    await settled(page);

    // The tone tabs: a drag of the upper tab onto the lower one swaps them
    // and sends the new order as a UI preference.
    const upper = await page.locator('[data-tab="upper"]').boundingBox();
    const lower = await page.locator('[data-tab="lower"]').boundingBox();
    await page.mouse.move(upper.x + 20, upper.y + upper.height / 2);
    await page.mouse.down();
    await page.mouse.move(upper.x + 23, upper.y + upper.height / 2);
    const early = await uiPrefsSent(page);
    await page.mouse.move(lower.x + lower.width * 0.75, lower.y + lower.height / 2, { steps: 8 });
    await page.mouse.up();
    await settled(page);
    const sent = await uiPrefsSent(page);
    const order = await page.$$eval('[role="tablist"] [data-tab]', (tabs) => tabs.map((t) => t.dataset.tab));
    check(
      "a tone tab dragged over the other swaps them and sends toneTabOrder as a UI preference",
      early.length === 0 &&
        sent.length === 1 &&
        JSON.stringify(sent[0].toneTabOrder) === '["lower","upper"]' &&
        order.join() === "lower,upper",
      `${JSON.stringify(sent)} ${order}`,
    );
    const target = await page.getAttribute('[data-tab="upper"]', "aria-selected");
    check("the drag is not taken for a click on the tab", target === "true", String(target));

    // The patch menu: the folders, the group after a divider, the files.
    await page.click('[data-testid="patch-name"]');
    await page.hover('[data-menu-row="Bass"]');
    await page.waitForSelector('[role="menu"][data-level="1"]');
    const level0 = await page.$$eval('[role="menu"][data-level="0"] > div > *', (rows) =>
      rows.map((r) => (r.getAttribute("role") === "separator" ? "|" : r.textContent.replace("▶", "").trim())),
    );
    check(
      "the patch menu lists the folders, a divider, the group, a divider, the files and Init last",
      level0.join(",") === "Bass,Brass,Lead,Pad,|,Factory,|,My Sketch,Init",
      level0.join(","),
    );
    const columns = await page.getAttribute('[role="menu"][data-level="1"]', "data-columns");
    check("a folder of 15 patches opens in two columns", columns === "2", String(columns));
    await page.screenshot({ path: resolve(shotDir, "library-patch-menu.png") });
    const requests = await presetActions(page);
    check(
      "opening the patch menu asks for the library",
      requests.some((r) => r.operation === "refreshLibrary"),
      JSON.stringify(requests),
    );
    await page.click('[data-menu-row="Bass/Octaver.onp"]');
    const load = (await presetActions(page)).at(-1);
    check(
      "a patch chosen in the menu is loaded by its path",
      load?.operation === "loadPatch" && load.path === "Bass/Octaver.onp",
      JSON.stringify(load),
    );
    check("the menu closes after the choice", (await page.locator('[data-testid="cascading-menu"]').count()) === 0);
    await page.evaluate(() =>
      window.__samfd(
        window.__msgTag.PresetActionResult,
        JSON.stringify({ operation: "loadPatch", status: "error", message: "Invalid patch path" }),
      ),
    );
    const dialog = await page.waitForSelector('[role="dialog"]');
    const dialogText = await dialog.textContent();
    check(
      'a failed load shows "Preset error" with the message',
      dialogText.includes("Preset error") && dialogText.includes("Invalid patch path"),
      dialogText,
    );
    await page.keyboard.press("Escape");
    await page.waitForSelector('[role="dialog"]', { state: "detached" });

    // The tone menu of the right-hand tab: "U"/"L", no "L" for a Whole patch.
    await page.click('[data-testid="tone-menu-upper"]');
    await page.hover('[data-menu-row="Lead"]');
    await page.waitForSelector('[role="menu"][data-level="1"]');
    const lead = await page.$$eval('[role="menu"][data-level="1"] [data-menu-row]', (rows) =>
      rows.map((r) => `${r.textContent}`),
    );
    check(
      'the tone menu offers "U" and "L", only "U" for a Whole patch',
      lead.join(",") === "Pulse LeadU,Saw LeadUL",
      lead.join(","),
    );
    const copy = await page.textContent('[role="menu"][data-level="0"] [data-menu-action]');
    check('the upper tone menu ends with "Copy from LOWER"', copy === "Copy from LOWER", copy);
    await page.screenshot({ path: resolve(shotDir, "library-tone-menu.png") });
    await page.click('[data-menu-row="Lead/Saw Lead.onp"] [data-tone-source="lower"]');
    const tone = (await presetActions(page)).at(-1);
    check(
      "the L button loads the file's lower tone into the slot",
      tone?.operation === "loadTone" &&
        tone.slot === "upper" &&
        tone.source === "lower" &&
        tone.path === "Lead/Saw Lead.onp",
      JSON.stringify(tone),
    );
    const badge = await page.textContent('[data-tone-header="upper"] [data-testid="tone-badge"]');
    check("the loaded tone's badge shows its name and L", badge === "Saw LeadL", String(badge));
    await page.screenshot({
      path: resolve(shotDir, "library-header.png"),
      clip: { x: 0, y: 0, width: 1180, height: 90 },
    });

    // The bank builder from the SYSEX panel.
    await page.click('[data-testid="sysex-export"]');
    await page.click('[data-testid="sysex-entry-exportBank"]');
    await page.waitForSelector('[data-bank-row="11"]');
    const rows = await page.$$eval("[data-bank-row]", (r) => r.map((e) => e.dataset.bankRow));
    check(
      "the bank builder lists 64 rows, 11 to 88",
      rows.length === 64 && rows[0] === "11" && rows[31] === "48" && rows[32] === "51" && rows[63] === "88",
      `${rows.length} ${rows[0]} ${rows[31]} ${rows[32]} ${rows[63]}`,
    );
    await page.click('[data-bank-patch="12"]');
    await page.hover('[role="menu"][data-level="0"] [data-menu-row="Pad"]');
    await page.click('[data-menu-row="Pad/Warm Pad.onp"]');
    const second = await page.textContent('[data-bank-row="12"]');
    check(
      "a chosen patch fills its slot and tone slots 13 and 14",
      second.includes("Warm Pad (U)") && second.includes("14Warm Pad (L)"),
      second,
    );
    await settled(page);
    await page.screenshot({ path: resolve(shotDir, "library-bank-builder.png") });
    await page.click('[data-bank-patch="13"]');
    await page.waitForSelector('[data-testid="cascading-menu"]');
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="cascading-menu"]', { state: "detached" }).catch(() => {});
    await settled(page);
    check(
      "Escape closes a slot's menu and leaves the bank builder open",
      (await page.locator('[data-testid="cascading-menu"]').count()) === 0 &&
        (await page.locator('[data-bank-row="11"]').count()) === 1,
    );
    await page.click('[data-testid="bank-builder"] button:text("Cancel")');
    await page.waitForSelector('[data-bank-row="11"]', { state: "detached" });
    check("no console error in the preset browser", errors.length === 0, errors.join(" | "));
  } finally {
    await close();
  }
}
