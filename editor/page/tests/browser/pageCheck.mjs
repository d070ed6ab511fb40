// Opens the built editor page in Debian's chromium (through playwright-core,
// which never downloads a browser) with a fake plug-in behind the page's
// "callback" message handler, and checks the page as a host would see it:
// start-up and the initial-state handshake, the messages each kind of control
// sends, both views in both languages at 1180 x 760 and at 150 % scale, with
// no control overlapping another and no text overflowing its box. Writes the
// screenshots to the given folder and reports how long a burst of 378 value
// updates takes to render. No request leaves the machine: the version
// service is answered by the check itself, everything else is refused.
//
// Usage: node tests/browser/pageCheck.mjs <index.html> <screenshot folder>
import { existsSync, mkdirSync, statSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { effectChecks } from "./effectChecks.mjs";
import { fakeHost } from "./fakeHost.mjs";
import { launchChromium } from "./launchChromium.mjs";
import { lateLibraryChecks, libraryChecks } from "./libraryChecks.mjs";
import { sysexChecks } from "./sysexChecks.mjs";
import { layoutProblems } from "./layoutCheck.mjs";
import { learnChecks } from "./learnChecks.mjs";
import { CtrlTag, MsgTag } from "./pageTags.mjs";
import { paramSchema } from "./paramSchema.mjs";
import { Patience, settled, until } from "./patience.mjs";

const pagePath = resolve(process.argv[2] ?? "dist/index.html");
const shotDir = resolve(process.argv[3] ?? "dist/screenshots");
const MaxPageBytes = 2 * 1024 * 1024;
const VersionService = "https://ondrel.com/api/latest-version.json";

const failures = [];
let passed = 0;
function check(name, ok, detail = "") {
  if (ok) {
    passed++;
    console.log(`ok   ${name}`);
  } else {
    failures.push(name);
    console.log(`FAIL ${name}${detail ? `: ${detail}` : ""}`);
  }
}

// A patch that looks like one: some values away from their defaults, and a
// Pitch Chorus (the effect panel with the widest knobs) in effect slot 1.
const patchValues = {
  117: 11 / 15, 118: 0.59, 119: 0.41, 121: 0.05, 122: 0.1, 123: 0.481, 125: 0.5,
  29: 0.62, 30: 0.35, 33: 0.45, 38: 0.05, 39: 0.4, 40: 0.3, 41: 0.45, 44: 0.1, 45: 0.55, 46: 0.7, 47: 0.5,
  50: 0.45, 56: 0.4, 27: 0.45, 26: 0.5, 3: 1, 7: 0.75, 0: 0.6, 78: 0.4, 71: 0,
}; // prettier-ignore

function realValuesBase64() {
  const bytes = Buffer.alloc(378 * 12);
  for (let i = 0; i < 378; i++) {
    bytes.writeInt32LE(i, i * 12);
    bytes.writeDoubleLE(i === 29 ? 548.75 : 0, i * 12 + 4);
  }
  return bytes.toString("base64");
}

async function openPage(browser, config, view = {}) {
  const context = await browser.newContext({
    viewport: { width: view.width ?? 1180, height: view.height ?? 760 },
    deviceScaleFactor: view.scale ?? 1,
    screen: { width: 1920, height: view.screenHeight ?? 1200 },
  });
  const page = await context.newPage();
  page.setDefaultTimeout(Patience);
  const errors = [];
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith("file:") || url.startsWith("data:")) return route.continue();
    if (url === VersionService) {
      return route.fulfill({
        status: 200,
        contentType: "application/json",
        headers: { "Access-Control-Allow-Origin": "*" },
        body: JSON.stringify({ version: view.latestVersion ?? "1.0.16" }),
      });
    }
    errors.push(`network request: ${url}`);
    return route.abort();
  });
  if (config)
    await page.addInitScript(fakeHost, { schema: paramSchema(), msgTag: MsgTag, ctrlTag: CtrlTag, ...config });
  await page.goto(pathToFileURL(pagePath).href);
  return { page, errors, close: () => context.close() };
}

const controlMessages = (page) => page.evaluate(() => window.__posted.filter((m) => m.msg !== "SAMFUI"));
const clearPosted = (page) => page.evaluate(() => (window.__posted.length = 0));
const seq = (messages) => messages.map((m) => `${m.msg} ${m.paramIdx ?? ""}`.trim());

async function controlChecks(page) {
  // Knob drag: begin, values, end; 40 px up is +0.2.
  const knob = page.locator('[data-tone-panel="upper"] [data-param="26"]');
  const box = await knob.boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  await clearPosted(page);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx, cy - 40, { steps: 5 });
  await page.mouse.up();
  let posted = await controlMessages(page);
  const sets = posted.filter((m) => m.msg === "SPVFUI");
  check(
    "a knob drag sends BPCFUI, SPVFUI values rising to start + 0.2, EPCFUI",
    posted[0]?.msg === "BPCFUI" &&
      posted.at(-1)?.msg === "EPCFUI" &&
      sets.length >= 2 &&
      posted.every((m) => m.paramIdx === 26) &&
      Math.abs(sets.at(-1).value - 0.7) < 1e-9,
    JSON.stringify(posted),
  );

  // Mouse wheel: one notch is 1 cent of 100, value only.
  await clearPosted(page);
  await page.mouse.move(cx, cy);
  await page.mouse.wheel(0, -100);
  posted = await until(
    () => controlMessages(page),
    (m) => m.length > 0,
  );
  check(
    "a wheel notch on a knob sends only SPVFUI, one wheel step up",
    seq(posted).join() === "SPVFUI 26" && Math.abs(posted[0].value - 0.71) < 1e-9,
    JSON.stringify(posted),
  );

  // Ctrl click: the click's own begin and end, then the default.
  await clearPosted(page);
  await page.keyboard.down("Control");
  await page.mouse.click(cx, cy);
  await page.keyboard.up("Control");
  posted = await controlMessages(page);
  check(
    "a Ctrl click on a knob sends BPCFUI, EPCFUI, then SPVFUI of the default",
    seq(posted).join() === "BPCFUI 26,EPCFUI 26,SPVFUI 26" && posted[2].value === 0.5,
    JSON.stringify(posted),
  );

  // Option group: begin, set, end for a new choice.
  await clearPosted(page);
  await page.click('[data-tone-panel="upper"] [data-param="22"] [data-option="Pulse"]');
  posted = await controlMessages(page);
  check(
    "a click on an option sends BPCFUI, SPVFUI index / (n - 1), EPCFUI",
    seq(posted).join() === "BPCFUI 22,SPVFUI 22,EPCFUI 22" && Math.abs(posted[1].value - 2 / 3) < 1e-12,
    JSON.stringify(posted),
  );
  await clearPosted(page);
  await page.keyboard.down("Control");
  await page.click('[data-tone-panel="upper"] [data-param="22"] [data-option="Triangle"]');
  await page.keyboard.up("Control");
  posted = await controlMessages(page);
  check(
    "a Ctrl click on an option group resets it to its default with BPCFUI, SPVFUI, EPCFUI",
    seq(posted).join() === "BPCFUI 22,SPVFUI 22,EPCFUI 22" && Math.abs(posted[1].value - 1 / 3) < 1e-12,
    JSON.stringify(posted),
  );

  // Typed value: a click on the readout, "1.2k", Enter.
  await clearPosted(page);
  await page.click('[data-tone-panel="upper"] [data-control="FREQ"]:has([data-param="29"]) [data-readout]');
  await page.waitForSelector('[data-testid="value-entry"] input');
  await page.fill('[data-testid="value-entry"] input', "1.2k");
  await page.keyboard.press("Enter");
  await page.waitForSelector('[data-testid="value-entry"]', { state: "detached" });
  posted = await controlMessages(page);
  const readout = await page.textContent(
    '[data-tone-panel="upper"] [data-control="FREQ"]:has([data-param="29"]) [data-readout]',
  );
  check(
    "a typed 1.2k for the VCF cutoff sends BPCFUI, SPVFUI, EPCFUI and reads 1.2k Hz",
    seq(posted).join() === "BPCFUI 29,SPVFUI 29,EPCFUI 29" &&
      posted[1].value > 0.58 &&
      posted[1].value < 0.6 &&
      readout === "1.2kHz",
    `${JSON.stringify(posted)} ${readout}`,
  );

  // Performance wheel: MIDI messages only.
  await clearPosted(page);
  const wheel = await page.locator('[data-wheel="MOD"]').boundingBox();
  await page.mouse.move(wheel.x + wheel.width / 2, wheel.y + wheel.height - 5);
  await page.mouse.down();
  await page.mouse.move(wheel.x + wheel.width / 2, wheel.y + wheel.height - 50, { steps: 4 });
  await page.mouse.up();
  posted = await controlMessages(page);
  check(
    "the MOD wheel sends controller 1 as SMMFUI and nothing else",
    posted.length >= 2 && posted.every((m) => m.msg === "SMMFUI" && m.statusByte === 176 && m.dataByte1 === 1),
    JSON.stringify(posted),
  );
}

// Keys: a key pressed on the page (no text field focused) goes to the host as
// ForwardKeyEvent; keys typed into a text field stay in the page.
async function keyChecks(page) {
  const keyEvents = async () =>
    (
      await page.evaluate(() =>
        window.__posted.filter((m) => m.msg === "SAMFUI" && m.msgTag === window.__msgTag.ForwardKeyEvent),
      )
    ).map((m) => Buffer.from(m.data, "base64").toString("utf8"));
  const payload = (type, key, code, keyCode, mods = {}) =>
    JSON.stringify({
      type,
      key,
      code,
      keyCode,
      repeat: false,
      altKey: false,
      ctrlKey: mods.ctrlKey ?? false,
      shiftKey: false,
      metaKey: false,
    });

  // A click on a button leaves it focused; the forwarded key blurs it.
  await page.click('[data-tone-panel="upper"] [data-param="22"] [data-option="Pulse"]');
  await page.waitForTimeout(250); // past the duplicate filter's 200 ms
  await clearPosted(page);
  await page.keyboard.press("Space");
  let keys = await keyEvents();
  const focused = await page.evaluate(() => document.activeElement === document.body);
  check(
    "space on the page goes to the host as 212 keydown and keyup with its payload, and blurs the button",
    keys.join() === [payload("keydown", " ", "Space", 32), payload("keyup", " ", "Space", 32)].join() && focused,
    keys.join(" "),
  );

  await page.waitForTimeout(250); // at least: past the duplicate filter
  await clearPosted(page);
  await page.keyboard.press("Control+KeyZ");
  keys = await keyEvents();
  check(
    "Ctrl+Z goes to the host with its Ctrl flag",
    keys.includes(payload("keydown", "z", "KeyZ", 90, { ctrlKey: true })),
    keys.join(" "),
  );

  await page.waitForTimeout(250); // at least: past the duplicate filter
  await clearPosted(page);
  await page.keyboard.press("Control+Equal");
  keys = await keyEvents();
  check(
    "Ctrl+= (browser zoom) is not forwarded, the Control key itself is",
    !keys.some((k) => k.includes('"Equal"')) && keys.some((k) => k.includes('"ControlLeft"')),
    keys.join(" "),
  );

  // Typing into the value-entry field: nothing leaves for the host.
  const readout = '[data-tone-panel="upper"] [data-control="FREQ"]:has([data-param="29"]) [data-readout]';
  await page.click(readout);
  await page.waitForSelector('[data-testid="value-entry"] input');
  await clearPosted(page);
  await page.keyboard.type("1 k");
  const typed = await page.inputValue('[data-testid="value-entry"] input');
  keys = await keyEvents();
  await page.keyboard.press("Escape");
  await page.waitForSelector('[data-testid="value-entry"]', { state: "detached" });
  check(
    "typing into a text field (space included) sends no 212 and the text arrives",
    keys.length === 0 && typed === "1 k",
    `${typed} ${keys.join(" ")}`,
  );
}

async function main() {
  check("the built page exists", existsSync(pagePath), pagePath);
  const size = statSync(pagePath).size;
  check(`the page is under 2 MB (${size} bytes)`, size < MaxPageBytes);
  mkdirSync(shotDir, { recursive: true });

  const browser = await launchChromium();
  try {
    // 1. The plug-in pushes the state after loading, as it does on every open.
    {
      const { page, errors, close } = await openPage(
        browser,
        { variant: "synth", pushOnLoad: true, values: patchValues, realValues: realValuesBase64() },
        { latestVersion: "1.0.17" },
      );
      await page.waitForSelector('[data-testid="instrument-page"]');
      await page.waitForSelector('[data-testid="schema-wait"]', { state: "detached" });
      await page.waitForFunction(() => document.getElementById("splash")?.classList.contains("hidden"));
      const cutoff = await page.textContent(
        '[data-tone-panel="upper"] [data-control="FREQ"]:has([data-param="29"]) [data-readout]',
      );
      check("the plug-in's real value (548.75 Hz) is shown as 549 Hz", cutoff === "549Hz", cutoff);
      const fonts = await page.evaluate(() => [
        document.fonts.check("16px Jost"),
        document.fonts.check('16px "Red Hat Mono"'),
      ]);
      check("the fonts Jost and Red Hat Mono are loaded from the page itself", fonts[0] && fonts[1], String(fonts));
      await page.waitForTimeout(1800); // at least: past the page's first RequestInit check (1500 ms)
      const posted = await page.evaluate(() => window.__posted);
      check(
        "no RequestInit when the state came unasked",
        !posted.some((m) => m.msgTag === MsgTag.RequestInit),
        JSON.stringify(posted),
      );
      check(
        "the update notice offers a newer version as text",
        (await page.textContent('[data-testid="update-notice"]'))?.startsWith("v1.0.17 Update?"),
      );
      await controlChecks(page);
      await keyChecks(page);

      // A burst of all 378 values, as after a preset load: the time until the
      // page has rendered it, and until the next frame is drawn (median of 5).
      const bursts = [];
      for (let k = 0; k < 5; k++) {
        bursts.push(
          await page.evaluate(async (k) => {
            // Start right after a frame, as a message arriving between frames would.
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            const t0 = performance.now();
            for (let i = 0; i < 378; i++) window.SPVFD(i, ((i * 37 + k * 11) % 100) / 100);
            await new Promise((r) => setTimeout(r, 0));
            const rendered = performance.now() - t0;
            await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
            return [rendered, performance.now() - t0];
          }, k),
        );
      }
      const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      console.log(
        `info burst of 378 value updates: rendered in ${median(bursts.map((b) => b[0])).toFixed(1)} ms, ` +
          `drawn by the next frame in ${median(bursts.map((b) => b[1])).toFixed(1)} ms (median of 5)`,
      );

      // The resize grip: the dragged size, clamped, at most once per frame.
      await clearPosted(page);
      await page.mouse.move(1180 - 10, 760 - 10);
      await page.mouse.down();
      await page.mouse.move(1180 + 40, 760 + 20, { steps: 6 });
      await page.mouse.move(1180 - 400, 760 - 300, { steps: 2 });
      await settled(page); // the last size goes with the next frame
      await page.mouse.up();
      const sizes = (
        await page.evaluate(() => window.__posted.filter((m) => m.msgTag === window.__msgTag.ResizeEditor))
      ).map((m) => {
        const b = Buffer.from(m.data, "base64");
        return `${b.readInt32LE(0)}x${b.readInt32LE(4)}`;
      });
      check(
        "the resize grip sends the dragged size, clamped to 910 x 650, each size once",
        sizes.length >= 2 && sizes.at(-1) === "910x650" && new Set(sizes).size === sizes.length,
        sizes.join(" "),
      );

      // Expanding asks the plug-in for a taller window.
      await clearPosted(page);
      await page.click('[data-testid="expand-tones"]');
      await page.waitForSelector('[data-view="expanded"]');
      await settled(page);
      const resize = await until(
        () => page.evaluate(() => window.__posted.filter((m) => m.msgTag === window.__msgTag.ResizeEditor)),
        (r) => r.length > 0,
      );
      const bytes = resize.length ? Buffer.from(resize[0].data, "base64") : Buffer.alloc(8);
      check(
        "the expand button shows both tones and asks for 1180 x 1000",
        resize.length === 1 && bytes.readInt32LE(0) === 1180 && bytes.readInt32LE(4) === 1000,
        JSON.stringify(resize),
      );
      const firstError = await page.evaluate(() => window.__odlFirstError);
      check("the early-error trap recorded nothing", firstError === null, String(firstError));
      check("no console error and no request off the machine", errors.length === 0, errors.join(" | "));
      await close();
    }

    // 2. Both views, both languages, 1180 x 760 (expanded 1000 high) and 150 %.
    for (const lang of ["en", "ja"]) {
      for (const expanded of [false, true]) {
        for (const scale of [1, 1.5]) {
          const name = `${expanded ? "expanded" : "collapsed"}-${lang}-${scale === 1 ? "1180" : "1770"}`;
          const { page, errors, close } = await openPage(
            browser,
            {
              variant: "synth",
              pushOnLoad: true,
              values: patchValues,
              prefs: { lang },
              bankState: {
                expandedTones: expanded,
                patch: { name: "Brass & Pad", path: "/presets/brass.onp" },
                upperTone: { name: "Brass Stack", path: "/presets/brass.onp#upper" },
                lowerTone: { name: "Warm Pad", path: "/presets/pad.onp#lower" },
              },
            },
            { height: expanded ? 1000 : 760, scale },
          );
          await page.waitForSelector(`[data-view="${expanded ? "expanded" : "collapsed"}"]`);
          await page.waitForSelector('[data-testid="schema-wait"]', { state: "detached" });
          await settled(page);
          const problems = await page.evaluate(layoutProblems);
          check(
            `${name}: no overlapping control, no overflowing text`,
            problems.length === 0,
            problems.slice(0, 8).join(" | "),
          );
          const fits = await page.evaluate(() => {
            const root = document.querySelector('[data-testid="instrument-page"]');
            return root.scrollHeight <= root.clientHeight + 1 && root.scrollWidth <= root.clientWidth + 1;
          });
          check(`${name}: the page fits the window`, fits);
          await page.screenshot({ path: resolve(shotDir, `${name}.png`) });
          // A help popover in the page's language.
          await page.click('[data-tone-panel="upper"] [data-help="29"]');
          const help = await page.textContent('[data-testid="help-popover"]');
          check(
            `${name}: the VCF cutoff help opens in the page's language`,
            lang === "ja" ? help.includes("カットオフ") : help.includes("Cutoff"),
            help,
          );
          await settled(page);
          if (!expanded && scale === 1) await page.screenshot({ path: resolve(shotDir, `help-${lang}.png`) });
          check(`${name}: no console error`, errors.length === 0, errors.join(" | "));
          await close();
        }
      }
    }

    // The smallest window and a window resized to 1770 x 1140.
    for (const [width, height] of [
      [910, 650],
      [1770, 1140],
    ]) {
      const { page, close } = await openPage(
        browser,
        { variant: "synth", pushOnLoad: true, values: patchValues, prefs: { lang: "ja" } },
        { width, height },
      );
      await page.waitForSelector('[data-view="collapsed"]');
      await settled(page);
      const problems = await page.evaluate(layoutProblems);
      check(`a ${width} x ${height} window is drawn cleanly`, problems.length === 0, problems.slice(0, 8).join(" | "));
      await page.screenshot({ path: resolve(shotDir, `window-${width}x${height}.png`) });
      await close();
    }

    // 3. The plug-in answers only RequestInit: the handshake brings the state.
    {
      const { page, errors, close } = await openPage(browser, { variant: "synth", answerRequestInit: true });
      await page.waitForFunction(
        () =>
          document.querySelector('[data-testid="instrument-page"]') &&
          !document.querySelector('[data-testid="schema-wait"]'),
      );
      const posted = await page.evaluate(() => window.__posted);
      const requests = posted.filter((m) => m.msg === "SAMFUI" && m.msgTag === MsgTag.RequestInit);
      check(
        "the handshake sends RequestInit as {msg, msgTag, ctrlTag:-1, data:''} until the schema arrives",
        requests.length === 1 &&
          JSON.stringify(requests[0]) ===
            JSON.stringify({ msg: "SAMFUI", msgTag: MsgTag.RequestInit, ctrlTag: -1, data: "" }),
        JSON.stringify(posted),
      );
      check("no console error during the handshake", errors.length === 0, errors.join(" | "));
      await close();
    }

    // 4. The effect edition gets the effect page.
    {
      const { page, errors, close } = await openPage(browser, { variant: "  fx ", pushOnLoad: true });
      await page.waitForSelector('[data-testid="effect-page"]');
      check("a PluginVariant of fx with blanks selects the effect page", true);
      check("no console error on the effect page", errors.length === 0, errors.join(" | "));
      await close();
    }
    await effectChecks({ openPage, browser, check, shotDir });
    await libraryChecks({ openPage, browser, check, shotDir, patchValues });
    await lateLibraryChecks({ openPage, browser, check, shotDir, patchValues });
    await sysexChecks({ openPage, browser, check, shotDir, patchValues });
    await learnChecks({ openPage, browser, check, shotDir, patchValues });

    // 5. A plain browser: no host, the instrument page waits for a schema.
    {
      const { page, errors, close } = await openPage(browser, null);
      await page.waitForSelector('[data-testid="schema-wait"]');
      check("without a host the instrument page shows the waiting notice", true);
      const problems = await page.evaluate(layoutProblems);
      check("without a host the page is drawn cleanly", problems.length === 0, problems.slice(0, 5).join(" | "));
      check("no console error without a host", errors.length === 0, errors.join(" | "));
      await close();
    }
  } finally {
    await browser.close();
  }

  console.log(`screenshots: ${shotDir}`);
  console.log(`${passed} passed, ${failures.length} failed`);
  process.exit(failures.length === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  console.log(`${passed} passed, ${failures.length + 1} failed`);
  process.exit(1);
});
