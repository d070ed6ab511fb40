// End to end: the embedded editor page in Debian's chromium against the real
// plug-in core (ondrel-pagehost). This script plays the editor helper's part:
// it loads the page file the core names, gives the page the same "callback"
// message handler, forwards what the page posts to the core and runs the
// core's script calls in the page (none before the page has loaded).
//
// Usage: node tests/pagehost/pageHostCheck.mjs <ondrel-pagehost> [screenshot folder]
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "../../editor/page/tests/browser/launchChromium.mjs";

const hostPath = resolve(process.argv[2] ?? "build/release/tests/ondrel-pagehost");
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
      const [name, id, length] = this.buffer.subarray(0, nl).toString("latin1").split(" ");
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
  Promise.race([promise, new Promise((_, rej) => setTimeout(() => rej(new Error(`timed out: ${what}`)), ms))]);

async function main() {
  const home = mkdtempSync(join(tmpdir(), "ondrel-pagehost-"));
  mkdirSync(shotDir, { recursive: true });
  const host = spawn(hostPath, [], {
    env: { ...process.env, XDG_CONFIG_HOME: join(home, "config"), HOME: home, TEMP: home },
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
      const f = await withTimeout(frames.next(), 10000, "the page file");
      if (f.name === "file") file = f.payload;
    }
    check("the core names its extracted page file", file.endsWith("/web/index.html"), file);
    check("the page is under 2 MB", statSync(file).size < 2 * 1024 * 1024);

    const page = await browser.newPage({ viewport: { width: 1180, height: 760 } });
    const errors = [];
    page.on("console", (m) => m.type() === "error" && errors.push(m.text()));
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("request", (r) => {
      if (!r.url().startsWith("file:") && !r.url().startsWith("data:")) errors.push(`network: ${r.url()}`);
    });
    await page.exposeFunction("__odlPost", (text) => host.stdin.write(text + "\n"));
    await page.addInitScript(() => {
      window.webkit = {
        messageHandlers: { callback: { postMessage: (m) => window.__odlPost(JSON.stringify(m)) } },
      };
    });

    // Script calls: run in order, in batches, once the page has loaded.
    let loaded = false;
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
        while (frames.frames.length && frames.frames[0].name === "eval" && !frames.frames[0].id && !f.id)
          batch.push(frames.frames.shift());
        spvfdCount += batch.filter((b) => b.payload.startsWith("SPVFD(")).length;
        const results = await page
          .evaluate((scripts) => {
            const out = [];
            for (const s of scripts) {
              try {
                const r = (0, eval)(s);
                out.push({ ok: true, value: typeof r === "string" ? r : JSON.stringify(r ?? null) });
              } catch (e) {
                out.push({ ok: false, value: String(e) });
              }
            }
            return out;
          }, batch.map((b) => b.payload))
          .catch((e) => batch.map(() => ({ ok: false, value: String(e) })));
        results.forEach((r, i) => {
          if (!r.ok) scriptErrors.push(`${batch[i].payload.slice(0, 40)}: ${r.value}`);
          if (batch[i].id) toHost({ ev: "result", id: batch[i].id, value: r.ok ? r.value : null });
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
        5000,
        "the core's state",
      );

    await page.goto(pathToFileURL(file).href);
    loaded = true;
    toHost({ ev: "loaded" });

    await page.waitForFunction(
      () => document.querySelector('[data-testid="status"]')?.textContent === "378 parameters",
      null,
      { timeout: 10000 },
    );
    check("all 378 values arrive from the core", spvfdCount >= 378, `${spvfdCount} SPVFD calls`);
    await page.waitForTimeout(300);

    // A knob gesture (a drag on a readout) reaches the core's parameter.
    const before = (await query()).values[29];
    const box = await page.locator('[data-param="29"]').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40, { steps: 4 });
    await page.mouse.up();
    let after = before;
    for (let i = 0; i < 50 && Math.abs(after - before) < 1e-6; i++) {
      await page.waitForTimeout(40);
      after = (await query()).values[29];
    }
    check("a knob gesture changes the core's parameter", after > before + 0.1, `${before} -> ${after}`);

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
    let state = await query();
    for (let i = 0; i < 50 && state.noteOns === notesBefore; i++) {
      await page.waitForTimeout(20);
      state = await query();
    }
    check(
      "a MIDI note from the page reaches the note queue",
      state.noteOns === notesBefore + 1 && state.lastNote?.note === 60 && state.lastNote?.velocity === 100,
      JSON.stringify(state.lastNote),
    );

    await page.screenshot({ path: join(shotDir, "pagehost.png") });
    check("no console error", errors.length === 0, errors.join(" | "));
    check("every script call ran", scriptErrors.length === 0, scriptErrors.slice(0, 5).join(" | "));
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
