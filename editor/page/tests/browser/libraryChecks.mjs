// The preset browser in chromium: the library in the patch and tone menus,
// the tone tabs dragged into a new order (saved as a UI preference) and the
// bank builder. Screenshots of each go to the screenshot folder.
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
