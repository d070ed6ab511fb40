// End to end: the embedded editor page in Debian's chromium against the real
// plug-in core (ondrel-pagehost). This script plays the editor helper's part:
// it loads the page file the core names, gives the page the same "callback"
// message handler, forwards what the page posts to the core and runs the
// core's script calls in the page (none before the page has loaded). It
// checks what each kind of control sends and that the core's parameter
// follows (knob drag, wheel, Ctrl click, option buttons, a typed value), that
// both views are drawn cleanly, that a note from the page reaches the core,
// that keys the page does not use reach the core for the host's window,
// that copy and paste go through the core's clipboard, that a library of
// 5,000 patches reaches the page (and so do its later refreshes), that MIDI
// learn can be left with the mouse and with Escape (after a reload too),
// that a bank export whose documents cannot be read ends with an error, and
// that the preferences and editor state the core keeps for the page reach it
// again, sizes around what one call can carry. No request leaves the machine.
//
// Usage: node tests/pagehost/pageHostCheck.mjs <ondrel-pagehost> [screenshot folder]
import { spawn } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  mkdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "../../editor/page/tests/browser/launchChromium.mjs";
import { layoutProblems } from "../../editor/page/tests/browser/layoutCheck.mjs";
import { MsgTag } from "../../editor/page/tests/browser/pageTags.mjs";
import {
  Patience,
  settled,
  until,
} from "../../editor/page/tests/browser/patience.mjs";

const hostPath = resolve(
  process.argv[2] ?? "build/release/tests/ondrel-pagehost",
);
const shotDir = resolve(process.argv[3] ?? "build/pagehost-check");

let passed = 0;
let failed = 0;
function check(name, ok, detail = "") {
  if (ok) {
    passed++;
    console.log(`ok   ${name}`);
  } else {
    failed++;
    console.log(`FAIL ${name}${detail ? `: ${detail}` : ""}`);
  }
}

// Framed commands from the core: "<name> <id> <length>\n" + payload.
class FrameReader {
  constructor() {
    this.buffer = Buffer.alloc(0);
    this.waiters = [];
    this.frames = [];
  }
  feed(chunk) {
    this.buffer = Buffer.concat([this.buffer, chunk]);
    for (;;) {
      const nl = this.buffer.indexOf(10);
      if (nl < 0) return;
      const [name, id, length] = this.buffer
        .subarray(0, nl)
        .toString("latin1")
        .split(" ");
      const n = Number(length);
      if (this.buffer.length < nl + 1 + n) return;
      const payload = this.buffer.subarray(nl + 1, nl + 1 + n).toString("utf8");
      this.buffer = this.buffer.subarray(nl + 1 + n);
      this.frames.push({ name, id: Number(id), payload });
      this.waiters.splice(0).forEach((w) => w());
    }
  }
  next() {
    if (this.frames.length) return Promise.resolve(this.frames.shift());
    return new Promise((res) => this.waiters.push(() => res(this.next())));
  }
}

const withTimeout = (promise, ms, what) =>
  Promise.race([
    promise,
    new Promise((_, rej) =>
      setTimeout(() => rej(new Error(`timed out: ${what}`)), ms),
    ),
  ]);

async function main() {
  const home = mkdtempSync(join(tmpdir(), "ondrel-pagehost-"));
  mkdirSync(shotDir, { recursive: true });
  // Save dialogs are answered with the proposed name in this folder.
  const saves = join(home, "saves");
  mkdirSync(saves);
  // A library of 5,000 imported patches (50 folders of 100), far more than
  // one script call to the page can list, and one document of 300 KB, more
  // than one reply can carry.
  const library = join(home, "Documents", "Ondrel");
  const importFolder = (n) => join(library, `MKS-80 Import ${n}`);
  for (let bank = 0; bank < 50; bank++) {
    mkdirSync(importFolder(bank), { recursive: true });
    for (let patch = 0; patch < 100; patch++)
      writeFileSync(
        join(importFolder(bank), `Imported Patch ${patch}.onp`),
        "{}",
      );
  }
  mkdirSync(join(library, "Big"));
  writeFileSync(
    join(library, "Big", "Huge Patch.onp"),
    JSON.stringify({
      format: "com.ondrel.patch",
      kind: "patch",
      notes: "x".repeat(300 * 1024),
      patch: { params: {} },
    }),
  );
  const host = spawn(hostPath, ["--save-to", saves], {
    env: {
      ...process.env,
      XDG_CONFIG_HOME: join(home, "config"),
      HOME: home,
      TEMP: home,
    },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const frames = new FrameReader();
  host.stdout.on("data", (c) => frames.feed(c));
  const toHost = (obj) => host.stdin.write(JSON.stringify(obj) + "\n");

  const browser = await launchChromium();
  try {
    // The page file the core extracted from its embedded bytes.
    let file = null;
    while (!file) {
      const f = await withTimeout(frames.next(), Patience, "the page file");
      if (f.name === "file") file = f.payload;
    }
    check(
      "the core names its extracted page file",
      file.endsWith("/web/index.html"),
      file,
    );
    check("the page is under 2 MB", statSync(file).size < 2 * 1024 * 1024);

    const page = await browser.newPage({
      viewport: { width: 1180, height: 760 },
    });
    const errors = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    page.on("pageerror", (e) => errors.push(String(e)));
    // No request leaves the machine: the page's update check is answered
    // here (with the page's own version), anything else is refused.
    await page.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith("file:") || url.startsWith("data:"))
        return route.continue();
      if (url === "https://ondrel.com/api/latest-version.json") {
        return route.fulfill({
          status: 200,
          contentType: "application/json",
          headers: { "Access-Control-Allow-Origin": "*" },
          body: '{"version":"1.0.16"}',
        });
      }
      errors.push(`network: ${url}`);
      return route.abort();
    });
    await page.exposeFunction("__odlPost", (text) =>
      host.stdin.write(text + "\n"),
    );
    await page.addInitScript(() => {
      window.__odlSent = [];
      window.webkit = {
        messageHandlers: {
          callback: {
            postMessage: (m) => {
              window.__odlSent.push(JSON.parse(JSON.stringify(m)));
              window.__odlPost(JSON.stringify(m));
            },
          },
        },
      };
    });

    // Script calls: run in order, in batches, once the page has loaded. A
    // call cut short by a reload of the page is not counted as failed.
    let loaded = false;
    let reloading = false;
    // Viewport probes run: the core's last call of its initial state.
    let probes = 0;
    // The texts the core keeps for the page, as the page ran their calls.
    const keptTags = new Set([MsgTag.BankStateRestore, MsgTag.UIPrefs]);
    const keptCalls = [];
    const scriptErrors = [];
    const infos = new Map();
    let spvfdCount = 0;
    const pump = (async () => {
      for (;;) {
        const f = await frames.next();
        if (f.name === "info") {
          infos.get(f.id)?.(JSON.parse(f.payload));
          continue;
        }
        if (f.name !== "eval") continue;
        if (!loaded) {
          if (f.id) toHost({ ev: "result", id: f.id, value: null });
          continue;
        }
        const batch = [f];
        while (
          frames.frames.length &&
          frames.frames[0].name === "eval" &&
          !frames.frames[0].id &&
          !f.id
        )
          batch.push(frames.frames.shift());
        spvfdCount += batch.filter((b) =>
          b.payload.startsWith("SPVFD("),
        ).length;
        const results = await page
          .evaluate(
            (scripts) => {
              const out = [];
              for (const s of scripts) {
                try {
                  const r = (0, eval)(s);
                  out.push({
                    ok: true,
                    value:
                      typeof r === "string" ? r : JSON.stringify(r ?? null),
                  });
                } catch (e) {
                  out.push({ ok: false, value: String(e) });
                }
              }
              return out;
            },
            batch.map((b) => b.payload),
          )
          .catch((e) => batch.map(() => ({ ok: false, value: String(e) })));
        results.forEach((r, i) => {
          if (batch[i].payload.startsWith("JSON.stringify({iw:")) probes++;
          const kept = /^SAMFD\((\d+), \d+, '([^']*)'\)$/.exec(
            batch[i].payload,
          );
          if (kept && keptTags.has(Number(kept[1])))
            keptCalls.push({
              tag: Number(kept[1]),
              text: Buffer.from(kept[2], "base64").toString("utf8"),
            });
          if (!r.ok && !reloading)
            scriptErrors.push(`${batch[i].payload.slice(0, 40)}: ${r.value}`);
          if (batch[i].id)
            toHost({
              ev: "result",
              id: batch[i].id,
              value: r.ok ? r.value : null,
            });
        });
      }
    })();
    let nextQuery = 1;
    const query = () =>
      withTimeout(
        new Promise((res) => {
          const id = nextQuery++;
          infos.set(id, res);
          toHost({ ev: "query", id });
        }),
        Patience,
        "the core's state",
      );

    await page.goto(pathToFileURL(file).href);
    loaded = true;
    toHost({ ev: "loaded" });

    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="instrument-page"]') &&
        !document.querySelector('[data-testid="schema-wait"]'),
      null,
      { timeout: Patience },
    );
    check(
      "all 378 values arrive from the core",
      spvfdCount >= 378,
      `${spvfdCount} SPVFD calls`,
    );
    await settled(page);

    // The library of 5,000 patches: the patch menu lists every import
    // folder with its 100 patches, and a patch added later shows after the
    // refresh that opening the menu asks for (the core scans the library on
    // a thread of its own: the open menu takes the new listing when it
    // arrives, so the rows are counted once there are `expected` of them).
    const folderRows = async (folder, shot, expected) => {
      await page.locator('[data-testid="patch-name"]').click();
      const row = page.locator(
        `[role="menu"][data-level="0"] [data-menu-row="${folder}"]`,
      );
      const listed = await row
        .waitFor({ timeout: Patience })
        .then(() => true)
        .catch(() => false);
      let count = -1;
      if (listed) {
        await row.hover();
        await page.waitForSelector('[role="menu"][data-level="1"]');
        const rows = '[role="menu"][data-level="1"] [data-menu-row]';
        if (expected !== undefined)
          await page
            .waitForFunction(
              ([selector, n]) =>
                document.querySelectorAll(selector).length === n,
              [rows, expected],
              { timeout: Patience },
            )
            .catch(() => {});
        count = await page.locator(rows).count();
        if (shot) await page.screenshot({ path: join(shotDir, shot) });
      }
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="cascading-menu"]', {
        state: "detached",
      });
      return count;
    };
    const firstRows = await folderRows("MKS-80 Import 0", undefined, 100);
    const lastRows = await folderRows("MKS-80 Import 49", undefined, 100);
    check(
      "a library of 5,000 patches reaches the patch menu whole",
      firstRows === 100 && lastRows === 100,
      `${firstRows} and ${lastRows} patches in the first and last import folder`,
    );
    writeFileSync(join(importFolder(49), "Late Arrival.onp"), "{}");
    const afterRows = await folderRows(
      "MKS-80 Import 49",
      "pagehost-large-library.png",
      101,
    );
    check(
      "a later refresh of the large library reaches the page too",
      afterRows === 101,
      `${afterRows} patches`,
    );

    // The messages each kind of control sends, and what the core makes of them.
    const sent = () =>
      page.evaluate(
        (resizeTag) =>
          window.__odlSent
            .splice(0)
            .filter((m) => m.msg !== "SAMFUI" || m.msgTag === resizeTag),
        MsgTag.ResizeEditor,
      );
    const kinds = (messages) =>
      messages.map((m) => `${m.msg} ${m.paramIdx ?? m.msgTag}`).join(",");
    const coreValue = (idx, ok) =>
      until(async () => (await query()).values[idx], ok);
    await page.evaluate(() => (window.__odlSent.length = 0));

    // Knob drag (VCO-2 fine tune): begin, values, end; 40 px up is +0.2.
    const knob = await page
      .locator('[data-tone-panel="upper"] [data-param="26"]')
      .boundingBox();
    const kx = knob.x + knob.width / 2;
    const ky = knob.y + knob.height / 2;
    await page.mouse.move(kx, ky);
    await page.mouse.down();
    await page.mouse.move(kx, ky - 40, { steps: 5 });
    await page.mouse.up();
    let messages = await sent();
    let v = await coreValue(26, (x) => Math.abs(x - 0.7) < 1e-3);
    check(
      "a knob drag sends BPCFUI, SPVFUI..., EPCFUI and the core's value follows",
      messages[0]?.msg === "BPCFUI" &&
        messages.at(-1)?.msg === "EPCFUI" &&
        messages.every((m) => m.paramIdx === 26) &&
        Math.abs(v - 0.7) < 1e-3,
      `${kinds(messages)} core ${v}`,
    );

    // Mouse wheel: value only.
    await page.mouse.move(kx, ky);
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => window.__odlSent.length > 0);
    messages = await sent();
    v = await coreValue(26, (x) => Math.abs(x - 0.71) < 1e-3);
    check(
      "a wheel notch sends only SPVFUI and moves the core's value a step",
      kinds(messages) === "SPVFUI 26" && Math.abs(v - 0.71) < 1e-3,
      `${kinds(messages)} core ${v}`,
    );

    // Ctrl click: the click's own begin and end, then the default.
    await page.keyboard.down("Control");
    await page.mouse.click(kx, ky);
    await page.keyboard.up("Control");
    messages = await sent();
    v = await coreValue(26, (x) => Math.abs(x - 0.5) < 1e-6);
    check(
      "a Ctrl click sends BPCFUI, EPCFUI, SPVFUI and the core returns to the default",
      kinds(messages) === "BPCFUI 26,EPCFUI 26,SPVFUI 26" &&
        Math.abs(v - 0.5) < 1e-6,
      `${kinds(messages)} core ${v}`,
    );

    // Option buttons (VCO-1 wave Pulse).
    await page.click(
      '[data-tone-panel="upper"] [data-param="22"] [data-option="Pulse"]',
    );
    messages = await sent();
    v = await coreValue(22, (x) => Math.abs(x - 2 / 3) < 1e-3);
    check(
      "an option click sends BPCFUI, SPVFUI, EPCFUI and the core's enumeration follows",
      kinds(messages) === "BPCFUI 22,SPVFUI 22,EPCFUI 22" &&
        Math.abs(v - 2 / 3) < 1e-3,
      `${kinds(messages)} core ${v}`,
    );

    // A typed value reaches the core, and its real value comes back as the readout.
    const readout =
      '[data-tone-panel="upper"] [data-control="FREQ"]:has([data-param="29"]) [data-readout]';
    await page.click(readout);
    await page.fill('[data-testid="value-entry"] input', "1.2k");
    await page.keyboard.press("Enter");
    messages = await sent();
    v = await coreValue(29, (x) => x > 0.58 && x < 0.6);
    await page
      .waitForFunction(
        (sel) => document.querySelector(sel)?.textContent === "1.2kHz",
        readout,
        { timeout: Patience },
      )
      .catch(() => {});
    check(
      "a typed 1.2k reaches the core's VCF cutoff and reads back 1.2k Hz",
      kinds(messages) === "BPCFUI 29,SPVFUI 29,EPCFUI 29" &&
        v > 0.58 &&
        v < 0.6 &&
        (await page.textContent(readout)) === "1.2kHz",
      `${kinds(messages)} core ${v} readout ${await page.textContent(readout)}`,
    );

    // Both views render against the core.
    let problems = await page.evaluate(layoutProblems);
    check(
      "the collapsed view is drawn cleanly",
      problems.length === 0,
      problems.slice(0, 5).join(" | "),
    );
    await page.screenshot({ path: join(shotDir, "pagehost-collapsed.png") });
    await page.setViewportSize({ width: 1180, height: 1000 });
    await page.click('[data-testid="expand-tones"]');
    await page.waitForSelector('[data-view="expanded"]', { timeout: Patience });
    await settled(page);
    messages = await sent();
    problems = await page.evaluate(layoutProblems);
    check(
      "the expanded view is drawn cleanly and asks the core for a taller window",
      problems.length === 0 &&
        messages.some(
          (m) => m.msg === "SAMFUI" && m.msgTag === MsgTag.ResizeEditor,
        ),
      `${problems.slice(0, 5).join(" | ")} ${kinds(messages)}`,
    );
    await page.screenshot({ path: join(shotDir, "pagehost-expanded.png") });

    // A note posted through the page's transport reaches the core's note input.
    const notesBefore = (await query()).noteOns;
    await page.evaluate(() =>
      window.webkit.messageHandlers.callback.postMessage({
        msg: "SMMFUI",
        statusByte: 0x90,
        dataByte1: 60,
        dataByte2: 100,
      }),
    );
    const state = await until(query, (st) => st.noteOns !== notesBefore);
    check(
      "a MIDI note from the page reaches the note queue",
      state.noteOns === notesBefore + 1 &&
        state.lastNote?.note === 60 &&
        state.lastNote?.velocity === 100,
      JSON.stringify(state.lastNote),
    );

    // Keys the page does not use reach the core, which sends them on to the
    // host's window: space as virtual key 32 down and up, Ctrl+Z as 90 with
    // the Ctrl flag (2).
    const hostKeys = async (count) => {
      return until(
        async () => (await query()).hostKeys ?? [],
        (keys) => keys.length >= count,
      );
    };
    const keyText = (k) =>
      `${k.down ? "down" : "up"} ${k.vk}${k.extended ? " extended" : ""}` +
      `${k.repeat ? " repeat" : ""}${k.modifiers ? ` mods ${k.modifiers}` : ""}`;
    const keysBefore = (await query()).hostKeys?.length ?? 0;
    await page.keyboard.press("Space");
    let keys = (await hostKeys(keysBefore + 2)).slice(keysBefore);
    check(
      "space pressed on the page reaches the core as host key 32, down then up",
      keys.map(keyText).join() === "down 32,up 32",
      JSON.stringify(keys),
    );
    await page.waitForTimeout(250); // at least: past the page's 200 ms duplicate filter
    await page.keyboard.press("Control+KeyZ");
    keys = (await hostKeys(keysBefore + 6)).slice(keysBefore + 2);
    check(
      "Ctrl+Z reaches the core as the left Control key (162) and Z (90) with the Ctrl flag",
      keys[0]?.vk === 162 && keys.map(keyText).includes("down 90 mods 2"),
      JSON.stringify(keys),
    );

    // Copy and paste through the core's clipboard: the upper VCF is copied
    // and pasted into the lower one, whose cutoff in the core follows.
    await page.click('[data-module="upper:vcf"] [data-testid="copy-vcf"]');
    const clip = await until(async () => (await query()).clipboard ?? "");
    check(
      "a module copy reaches the core's clipboard as the module's JSON",
      clip.includes('"format": "ondrel-module"') &&
        clip.includes('"kind": "vcf"'),
      clip.slice(0, 80),
    );
    const lowerCutoff = Number(
      await page.getAttribute(
        '[data-module="lower:vcf"] [data-control="FREQ"] [data-param]',
        "data-param",
      ),
    );
    const upperCutoff = (await query()).values[29];
    await page.click('[data-module="lower:vcf"] [data-testid="paste-vcf"]');
    const pasted = await page
      .waitForSelector('[data-module="lower:vcf"] [data-clip-state="pasted"]', {
        timeout: Patience,
      })
      .then(() => true)
      .catch(() => false);
    v = await coreValue(lowerCutoff, (x) => Math.abs(x - upperCutoff) < 1e-6);
    check(
      "a paste reads the core's clipboard and the lower VCF cutoff follows the upper one",
      pasted && lowerCutoff !== 29 && Math.abs(v - upperCutoff) < 1e-6,
      `pasted ${pasted} lower ${lowerCutoff} = ${v}, upper ${upperCutoff}`,
    );

    // MIDI learn end to end: a learn box is chosen on the page, a controller
    // arrives at the core's MIDI input, and the box shows its number.
    await page.locator('[data-testid="cc-learn"]').click();
    const target = page.locator('[data-learn-target="param:upper:vcf.cutoff"]');
    await target.waitFor({ timeout: Patience });
    await target.click();
    await page.waitForFunction(
      () =>
        document.querySelector('[data-learn-target="param:upper:vcf.cutoff"]')
          ?.textContent === "?",
      null,
      { timeout: Patience },
    );
    // The page posted the target before it showed "?"; the controller
    // follows it down the same channel, so the core has the target first.
    await page.evaluate(() =>
      window.webkit.messageHandlers.callback.postMessage({
        msg: "SMMFUI",
        statusByte: 0xb0,
        dataByte1: 74,
        dataByte2: 99,
      }),
    );
    const learned = await page
      .waitForFunction(
        () =>
          document
            .querySelector('[data-learn-target="param:upper:vcf.cutoff"]')
            ?.textContent?.startsWith("74"),
        null,
        { timeout: Patience },
      )
      .then(() => true)
      .catch(() => false);
    check(
      "a controller learned in the core shows in the page's learn box",
      learned,
    );
    await page.screenshot({ path: join(shotDir, "pagehost-learn.png") });
    // A real mouse click on CLOSE, where a pointer finds it.
    const clickAt = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };
    await clickAt('[data-testid="learn-close"]');
    const boxesGone = () =>
      page
        .waitForSelector('[data-testid="learn-overlay"]', {
          state: "detached",
          timeout: Patience,
        })
        .then(() => true)
        .catch(() => false);
    check("a mouse click on CLOSE removes the boxes", await boxesGone());

    // Learning belongs to the core: a page reloaded while learning comes back
    // learning, Escape leaves it, and the next reload comes back without it.
    const reload = async () => {
      const probesBefore = probes;
      reloading = true;
      loaded = false;
      await page.reload();
      loaded = true;
      toHost({ ev: "loaded" });
      await page.waitForFunction(
        () =>
          document.querySelector('[data-testid="instrument-page"]') &&
          !document.querySelector('[data-testid="schema-wait"]'),
        null,
        { timeout: Patience },
      );
      // The core's initial state (its learn state included) has come when
      // its last call, the viewport probe, has run.
      await until(
        () => probes,
        (n) => n > probesBefore,
      );
      reloading = false;
    };
    await clickAt('[data-testid="cc-learn"]');
    await page.waitForSelector('[data-testid="learn-panel"]');
    // The page posted its request before it showed the panel; the reload's
    // load event follows it down the same channel, so the core has it first.
    await reload();
    const backLearning = await page
      .waitForSelector('[data-testid="learn-panel"]', { timeout: Patience })
      .then(() => true)
      .catch(() => false);
    await page.keyboard.press("Escape");
    const escaped = await boxesGone();
    await reload();
    const learningAfter = await page
      .locator('[data-testid="learn-panel"]')
      .count();
    check(
      "a reload while learning comes back learning, Escape leaves it, and a reload then comes back without it",
      backLearning && escaped && learningAfter === 0,
      `back learning ${backLearning}, escaped ${escaped}, panels after ${learningAfter}`,
    );
    await page.evaluate(() => (window.__odlSent.length = 0));

    // The port menu asks the core for its ports and lists none here.
    await page.locator('[data-testid="midi-port-menu"]').click();
    await page.locator('[data-testid="midi-port-in"]').click();
    const noDevices = await page
      .getByText("(no devices)")
      .waitFor({ timeout: Patience })
      .then(() => true)
      .catch(() => false);
    check(
      "the MIDI In list shows (none) and (no devices) without ports",
      noDevices,
    );
    await page.screenshot({ path: join(shotDir, "pagehost-ports.png") });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    // The pointer still rests on "MIDI In" while the menu fades out; the
    // list must not open again on its own.
    await settled(page); // the menu's fade-out, then a look that nothing opened again
    check(
      "two Escapes close the port menu and its list",
      (await page.locator('[role="menu"]').count()) === 0,
    );

    // "Save current patch as .mid": the page builds the file, the core
    // writes it where the save dialog says, the page reports the path. The
    // file holds the core's current sound (the upper VCF cutoff typed above).
    const dialogTitle = () =>
      page.evaluate(
        () => document.querySelector('[role="dialog"] h2')?.textContent ?? "",
      );
    const waitForDialog = (title, timeout = Patience) =>
      page
        .waitForFunction(
          (t) =>
            document.querySelector('[role="dialog"] h2')?.textContent === t,
          title,
          { timeout },
        )
        .then(() => true)
        .catch(() => false);
    await page.locator('[data-testid="sysex-export"]').click();
    await page.locator('[data-testid="sysex-entry-exportCurrent"]').click();
    const exported = await waitForDialog("SysEx export complete");
    await settled(page);
    const savedPath = join(saves, "Init.mid");
    const saved = existsSync(savedPath)
      ? readFileSync(savedPath)
      : Buffer.alloc(0);
    const cutoff = Math.round((await query()).values[29] * 100);
    const exportText = await page
      .textContent('[data-testid="dialog-content"]')
      .catch(() => "");
    check(
      "Save current patch as .mid writes the current sound through the core's save dialog and reports the path",
      exported &&
        exportText === `Wrote to ${savedPath}.` &&
        saved.length === 284 &&
        saved.subarray(0, 4).toString("latin1") === "MThd" &&
        saved[26] === 0x41 &&
        saved[27] === 0x42 &&
        saved[30 + 14] === cutoff,
      `${await dialogTitle()} / ${exportText} / ${saved.length} bytes, cutoff byte ${saved[44]} want ${cutoff}`,
    );
    await page.screenshot({ path: join(shotDir, "pagehost-sysex-export.png") });
    await page.locator('[role="dialog"] button:text("OK")').click();

    // "From MKS-80…": no device answers, so the core's request times out
    // after 5 s and the page replaces the waiting dialog with the checklist.
    await page.locator('[data-testid="sysex-import"]').click();
    await page.locator('[data-testid="sysex-entry-importFromDevice"]').click();
    const waiting = await waitForDialog("Waiting for MKS-80");
    const timedOut = await waitForDialog("MKS-80 bulk dump error");
    await settled(page);
    const checklist = await page
      .textContent('[data-testid="dialog-content"]')
      .catch(() => "");
    check(
      "From MKS-80… waits, and the core's time-out shows the checklist",
      waiting &&
        timedOut &&
        checklist.startsWith("MKS-80 did not respond within 5 seconds.") &&
        checklist.includes("MIDI FUNCTION is set to III"),
      `${await dialogTitle()} / ${checklist}`,
    );
    await page.screenshot({
      path: join(shotDir, "pagehost-sysex-timeout.png"),
    });
    await page.locator('[role="dialog"] button:text("OK")').click();

    // A bank holding the 300 KB document: the core cannot send it back in one
    // reply and answers with an error, and the export ends with that error
    // instead of a bank with Init in the document's place.
    await page.locator('[data-testid="sysex-export"]').click();
    await page.locator('[data-testid="sysex-entry-exportBank"]').click();
    await page.locator('[data-bank-patch="11"]').click();
    await page
      .locator('[role="menu"][data-level="0"] [data-menu-row="Big"]')
      .hover();
    await page.locator('[data-menu-row="Big/Huge Patch.onp"]').click();
    await page
      .locator('[data-testid="bank-builder"] button:text("Create .mid")')
      .click();
    // The message dialog opens over the bank builder, which stays open.
    const exportFailed = await page
      .waitForFunction(
        () =>
          [...document.querySelectorAll('[role="dialog"] h2')].some(
            (h) => h.textContent === "SysEx export error",
          ),
        null,
        { timeout: Patience },
      )
      .then(() => true)
      .catch(() => false);
    const failure = await page
      .textContent('[data-testid="dialog-content"]')
      .catch(() => "");
    check(
      "a bank export whose document is too large for a reply ends with SysEx export error and writes no file",
      exportFailed &&
        failure.includes("too large") &&
        !existsSync(join(saves, "MKS-80 Bank.mid")),
      `${exportFailed} / ${failure}`,
    );
    await page.screenshot({ path: join(shotDir, "pagehost-bank-error.png") });
    await page.locator('[role="dialog"] button:text("OK")').click();

    // The texts the core keeps for the page, its preferences (UIPrefs) and
    // its editor state (BankState, sent back as BankStateRestore), are kept
    // only when one script call of at most 262144 characters can carry them
    // back. A text of n bytes goes back as SAMFD(tag, b + 1, '<b Base64
    // characters>') with b = 4 * ceil(n / 3); near the limit b + 1 has six
    // digits, so the call is 22 + b characters: the longest text that fits is
    // 196590 bytes (a call of 262142 characters), and one byte more makes a
    // call of 262146. Each row sends a small text, then the row's, and asks
    // for the initial state again: a text that fits replaces the small one
    // everywhere; a longer one is refused, and the small one stays kept,
    // saved and sent. The last row of each is the size a user reported.
    const LongestKeptText = 196590;
    const logFile = join(home, "ondrel.log");
    const prefsFile = join(home, "config", "Ondrel", "preferences.json");
    const padTo = (bytes, head, tail) =>
      head + "x".repeat(bytes - head.length - tail.length) + tail;
    const keptKinds = [
      {
        name: "UIPrefs",
        tag: MsgTag.UIPrefs,
        back: MsgTag.UIPrefs,
        small: '{"knobMode":"pickup","lang":"en"}',
        // Members in the order the core keeps them: its compact text is this.
        sized: (bytes) =>
          padTo(bytes, '{"knobMode":"jump","lang":"ja","pad":"', '"}'),
        reported: 900000,
        sentLine: "UIPrefs sent: ",
        refusedLine: (bytes) =>
          `UIPrefs: refused ${bytes} bytes of preferences`,
      },
      {
        name: "BankState",
        tag: MsgTag.BankState,
        back: MsgTag.BankStateRestore,
        small: '{"patch":{"name":"Small State","path":null}}',
        sized: (bytes) =>
          padTo(
            bytes,
            `{"patch":{"name":"Row ${bytes}","path":null},"pad":"`,
            '"}',
          ),
        reported: 300000,
        sentLine: "BankStateRestore sent: ",
        refusedLine: (bytes) => `OnMessage[BankState]: refused ${bytes} bytes`,
      },
    ];
    const samfui = (tag, text) => ({
      msg: "SAMFUI",
      msgTag: tag,
      ctrlTag: -1,
      data: Buffer.from(text, "utf8").toString("base64"),
    });
    const patchButton = async () => ({
      title: await page.getAttribute('[data-testid="patch-name"]', "title"),
      label: await page.getAttribute(
        '[data-testid="patch-name"]',
        "aria-label",
      ),
    });
    for (const kind of keptKinds) {
      for (const [row, bytes] of [
        ["just under", LongestKeptText - 3],
        ["the longest that fits", LongestKeptText],
        ["one byte over", LongestKeptText + 1],
        ["as reported", kind.reported],
      ]) {
        const text = kind.sized(bytes);
        const fits = bytes <= LongestKeptText;
        const expected = fits ? text : kind.small;
        const logBefore = statSync(logFile).size;
        toHost(samfui(kind.tag, kind.small));
        toHost(samfui(kind.tag, text));
        keptCalls.length = 0;
        const probesBefore = probes;
        toHost(samfui(MsgTag.RequestInit, ""));
        await until(
          () => probes,
          (n) => n > probesBefore,
        );
        await settled(page);
        const received = keptCalls.filter((c) => c.tag === kind.back);
        const core = await query();
        const log = readFileSync(logFile).subarray(logBefore).toString("utf8");
        const button = await patchButton();
        const problems = [];
        if (received.length !== 1 || received[0].text !== expected)
          problems.push(
            `the page received ${received.map((c) => c.text.length).join(", ") || "nothing"}`,
          );
        if (!log.includes(`${kind.sentLine}${expected.length} bytes`))
          problems.push(
            `the log does not say ${kind.sentLine}${expected.length} bytes`,
          );
        if (!fits && !log.includes(kind.refusedLine(bytes)))
          problems.push("the log does not say it was refused");
        if (new RegExp(`SendScript: dropped .*, tag ${kind.back}\\)`).test(log))
          problems.push("its call was dropped");
        if (kind.tag === MsgTag.UIPrefs) {
          const file = readFileSync(prefsFile, "utf8");
          if (JSON.stringify(JSON.parse(file)) !== expected)
            problems.push(`preferences.json holds ${file.length} bytes`);
          if (core.uiPrefs !== expected)
            problems.push(`the core keeps ${core.uiPrefs.length} bytes`);
          if (core.knobMode !== (fits ? 0 : 1))
            problems.push(`knob mode ${core.knobMode}`);
          const title = fits ? "パッチを読み込む" : "Load patch";
          if (button.title !== title)
            problems.push(`the page speaks ${button.title}`);
        } else {
          if (core.bankState !== expected)
            problems.push(`the core keeps ${core.bankState.length} bytes`);
          const name = fits ? `Row ${bytes}` : "Small State";
          if (button.label !== `Open patch menu, current: ${name}`)
            problems.push(`the page shows ${button.label}`);
        }
        check(
          `${kind.name} of ${bytes} bytes (${row}): ${fits ? "kept and sent back" : "refused; the previous text is kept and sent back"}`,
          problems.length === 0,
          problems.join("; "),
        );
      }
    }

    await page.screenshot({ path: join(shotDir, "pagehost.png") });
    check("no console error", errors.length === 0, errors.join(" | "));
    check(
      "every script call ran",
      scriptErrors.length === 0,
      scriptErrors.slice(0, 5).join(" | "),
    );
    void pump;
  } finally {
    await browser.close();
    host.stdin.end();
    await new Promise((res) => host.once("exit", res));
    rmSync(home, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
