// The effect chain editor in chromium: a pointer drag of a slot header sends
// the same writes as the store's reorder, the effect edition's 900 x 200 page
// fits without scroll bars, and a screenshot of every effect type's panel.
import { settled } from "./patience.mjs";
import { resolve } from "node:path";
import { layoutProblems } from "./layoutCheck.mjs";

const TypeNames = [
  "Off", "Synth Chorus", "Studio Chorus", "Digital Chorus", "Delay", "Phaser", "Flanger", "EQ",
  "Compressor", "Distortion", "Reverb", "Pitch Chorus", "Arpeggiator",
]; // prettier-ignore

// Slot n (0..4) holds type n + 1, P k = (n + 1) / 10 + k / 100, slot 2 bypassed.
export function chainValues() {
  const values = {};
  for (let n = 0; n < 5; n++) {
    values[117 + 9 * n] = (n + 1) / 15;
    for (let k = 0; k < 8; k++) values[117 + 9 * n + 1 + k] = (n + 1) / 10 + k / 100;
    values[163 + n] = n === 1 ? 1 : 0;
  }
  return values;
}

// The gestures that copy slot `source`'s content into slot e, as sent.
function slotWrites(e, source, values) {
  const ids = [117 + 9 * e, ...Array.from({ length: 8 }, (_, k) => 117 + 9 * e + 1 + k), 163 + e];
  const from = [117 + 9 * source, ...Array.from({ length: 8 }, (_, k) => 117 + 9 * source + 1 + k), 163 + source];
  return ids.flatMap((id, i) => [`BPCFUI ${id}`, `SPVFUI ${id} ${values[from[i]].toFixed(6)}`, `EPCFUI ${id}`]);
}

const written = (messages) =>
  messages
    .filter((m) => m.msg !== "SAMFUI")
    .map((m) => (m.msg === "SPVFUI" ? `${m.msg} ${m.paramIdx} ${m.value.toFixed(6)}` : `${m.msg} ${m.paramIdx}`));

export async function effectChecks({ openPage, browser, check, shotDir }) {
  // 1. Instrument page: drag slot 1's header onto slot 3.
  {
    const values = chainValues();
    const { page, errors, close } = await openPage(browser, { variant: "synth", pushOnLoad: true, values });
    await page.waitForSelector('[data-testid="effect-rack"] [data-handle="3"]');
    await settled(page);
    const a = await page.locator('[data-handle="1"]').boundingBox();
    const b = await page.locator('[data-slot="3"]').boundingBox();
    await page.evaluate(() => (window.__posted.length = 0));
    await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
    await page.mouse.down();
    await page.mouse.move(a.x + a.width / 2 + 8, a.y + a.height / 2, { steps: 3 });
    await page.mouse.move(b.x + b.width / 2 + 4, b.y + b.height / 2 + 12, { steps: 12 });
    await settled(page);
    await page.mouse.up();
    await settled(page);
    const sent = written(await page.evaluate(() => window.__posted));
    const expected = [...slotWrites(0, 1, values), ...slotWrites(1, 2, values), ...slotWrites(2, 0, values)];
    check(
      "dragging slot 1 onto slot 3 sends the 30 gestures of slots 1..3 and nothing else",
      JSON.stringify(sent) === JSON.stringify(expected),
      `${sent.length} messages: ${sent.slice(0, 6).join(", ")}`,
    );
    const selected = await page.getAttribute('[data-selected="true"]', "data-slot");
    check("the selected slot follows the dragged effect", selected === "3", String(selected));
    const names = await page.locator("[data-handle]").allTextContents();
    check(
      "the headers read the new order",
      names.join("|") === "Studio Chorus|Digital Chorus|Synth Chorus|Delay|Phaser",
      names.join("|"),
    );
    check("no console error while dragging a slot", errors.length === 0, errors.join(" | "));
    await close();
  }

  // 2. The instrument page with the widest panels in its bottom row, at
  // 1180 x 760 and 1770 x 1140.
  for (const [width, height] of [
    [1180, 760],
    [1770, 1140],
  ]) {
    for (const type of [11, 7]) {
      const values = { ...chainValues(), 117: type / 15 };
      const { page, errors, close } = await openPage(
        browser,
        { variant: "synth", pushOnLoad: true, values },
        { width, height },
      );
      await page.waitForSelector('[data-testid="effect-knobs"] [role="slider"]');
      await settled(page);
      const name = `instrument-${TypeNames[type].replace(/ /g, "-")}-${width}`;
      const problems = await page.evaluate(layoutProblems);
      check(
        `${name}: no overlapping control, no overflowing text`,
        problems.length === 0,
        problems.slice(0, 5).join(" | "),
      );
      const fits = await page.evaluate(() => {
        const el = document.querySelector('[data-testid="instrument-page"]');
        return el.scrollHeight <= el.clientHeight && el.scrollWidth <= el.clientWidth;
      });
      check(`${name}: the page fits the window`, fits);
      check(`${name}: no console error`, errors.length === 0, errors.join(" | "));
      await page.screenshot({ path: resolve(shotDir, `${name}.png`) });
      if (type === 11) {
        await page.click('[data-menu="1"]');
        const menu = await page.waitForSelector('[data-testid="effect-type-menu"]');
        const fit = await menu.evaluate((m) => [m.scrollHeight, m.clientHeight, m.scrollWidth, m.clientWidth]);
        check(
          `${name}: the type menu shows all 13 types without a scroll bar`,
          fit[0] <= fit[1] && fit[2] <= fit[3],
          `content ${fit[0]} in ${fit[1]} high, ${fit[2]} in ${fit[3]} wide`,
        );
        await page.screenshot({ path: resolve(shotDir, `type-menu-${width}.png`) });
        await page.keyboard.press("Escape");
      }
      await close();
    }
  }

  // 3. Effect edition: the 900 x 200 page and each type's panel.
  {
    const values = { ...chainValues(), 117: 4 / 15, 118: 0 };
    const { page, errors, close } = await openPage(
      browser,
      { variant: "fx", pushOnLoad: true, values },
      { width: 900, height: 200 },
    );
    await page.waitForSelector('[data-testid="effect-knobs"] [role="slider"]');
    await settled(page);
    const fits = await page.evaluate(() => {
      const el = document.scrollingElement;
      const body = document.querySelector('[data-testid="effect-page"]');
      const inner = [...body.querySelectorAll("*")].every((e) => {
        const r = e.getBoundingClientRect();
        return r.width === 0 || (r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5);
      });
      return el.scrollWidth <= innerWidth && el.scrollHeight <= innerHeight && body.scrollHeight <= 200 && inner;
    });
    check("the effect page fits 900 x 200 without scroll bars", fits);
    check("the effect page's logo reads Ondrel FX", (await page.getAttribute("header img", "alt")) === "Ondrel FX");
    const problems = await page.evaluate(layoutProblems);
    check("the effect page is drawn cleanly", problems.length === 0, problems.slice(0, 5).join(" | "));
    await page.screenshot({ path: resolve(shotDir, "effect-page.png") });

    // Choose every type in slot 1 through its menu and keep a picture of it.
    const typeReads = [];
    for (let type = 0; type < TypeNames.length; type++) {
      await page.click('[data-menu="1"]');
      await page.click(`[data-testid="effect-type-menu"] [data-type="${type}"]`);
      await page.waitForSelector(`[data-testid="effect-knobs"][data-type="${type}"]`).catch(() => {});
      await settled(page);
      const shownType = await page.getAttribute('[data-testid="effect-knobs"]', "data-type");
      typeReads.push(shownType === String(type));
      await page.screenshot({ path: resolve(shotDir, `effect-${type}-${TypeNames[type].replace(/ /g, "-")}.png`) });
    }
    check("each type chosen from the menu shows its own panel", typeReads.every(Boolean), JSON.stringify(typeReads));
    await page.click('[data-menu="1"]');
    const menuBox = await page.locator('[data-testid="effect-type-menu"]').boundingBox();
    check(
      "the type menu stays inside the window",
      menuBox.y >= 4 && menuBox.y + menuBox.height <= 196 && menuBox.x >= 4 && menuBox.x + menuBox.width <= 896,
      JSON.stringify(menuBox),
    );
    const fit = await page.$eval('[data-testid="effect-type-menu"]', (m) => [m.scrollHeight, m.clientHeight]);
    check(
      "the effect page's two-column type menu has no scroll bar",
      fit[0] <= fit[1],
      `content ${fit[0]} in ${fit[1]}`,
    );
    await page.screenshot({ path: resolve(shotDir, "effect-menu.png") });
    await page.keyboard.press("Escape");
    check("no console error on the effect page", errors.length === 0, errors.join(" | "));
    await close();
  }
}
