// Opens the built editor page in Debian's chromium (through playwright-core,
// which never downloads a browser) with a fake plug-in behind the page's
// "callback" message handler, and checks the start-up as a host would see it:
// no console error, the initial state arrives (pushed after loading, or only
// on the page's RequestInit), the edition is chosen, and the page is drawn.
//
// Usage: node tests/browser/pageCheck.mjs <index.html> <screenshot folder>
import { existsSync, mkdirSync, statSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { launchChromium } from "./launchChromium.mjs";

const pagePath = resolve(process.argv[2] ?? "dist/index.html");
const shotDir = resolve(process.argv[3] ?? "dist/screenshots");
const MaxPageBytes = 2 * 1024 * 1024;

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

// Runs inside the page before any of its scripts: the WebKit-style "callback"
// handler and a fake plug-in that answers with the initial state, formatted as
// the plug-in formats its script calls.
function fakeHost(config) {
  const posted = [];
  window.__posted = posted;
  const params = [];
  for (let i = 0; i < 378; i++) {
    params.push({
      id: i,
      name: config.names[i] ?? `Param ${i}`,
      type: "float",
      min: 0,
      max: 100,
      default: 50,
      display_type: "linear",
      rate: "control",
    });
  }
  const b64 = (text) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));
  const call = (text) => window.eval(text);
  const samfd = (tag, base64) => call(`SAMFD(${tag}, ${base64.length ? base64.length + 1 : 0}, '${base64}')`);
  const plain = (i) => (i === 29 ? 548.75 : i * 0.25);

  function pushInitialState() {
    samfd(-1, b64(JSON.stringify({ id: "params", params })));
    for (let i = 0; i < 378; i++) call(`SPVFD(${i}, ${(i / 377).toFixed(6)})`);
    samfd(211, b64(config.variant));
    const bytes = new Uint8Array(378 * 12);
    const view = new DataView(bytes.buffer);
    for (let i = 0; i < 378; i++) {
      view.setInt32(i * 12, i, true);
      view.setFloat64(i * 12 + 4, plain(i), true);
    }
    let binary = "";
    for (const b of bytes) binary += String.fromCharCode(b);
    samfd(207, btoa(binary));
    samfd(204, b64(JSON.stringify({ presetRoot: "/home/user/Documents/Ondrel", patches: [] })));
    samfd(208, b64(JSON.stringify({ inputs: [], outputs: [], selectedIn: "", selectedOut: "" })));
    samfd(219, b64(JSON.stringify({ active: false, selectedParamIdx: -1, assignments: [] })));
    call("SCVFD(0, -12.000000)");
    call("SCVFD(1, -9.500000)");
  }

  window.webkit = {
    messageHandlers: {
      callback: {
        postMessage(message) {
          posted.push(JSON.parse(JSON.stringify(message)));
          if (config.answerRequestInit && message.msg === "SAMFUI" && message.msgTag === 222) {
            setTimeout(pushInitialState, 0);
          }
        },
      },
    },
  };
  if (config.pushOnLoad) window.addEventListener("load", () => setTimeout(pushInitialState, 20));
}

const names = {
  0: "Master Volume",
  3: "Key Mode",
  5: "Balance",
  10: "Portamento Time",
  11: "Bend Range",
  21: "VCO-1 Range",
  22: "VCO-1 Wave",
  29: "VCF Cutoff",
  30: "VCF Resonance",
  38: "Env-1 Attack",
  115: "Oversampling",
  116: "Polyphony",
  168: "Patch Volume",
  169: "Stereo Mode",
};

async function openPage(browser, config) {
  const page = await browser.newPage({ viewport: { width: 1180, height: 760 } });
  const errors = [];
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(m.text());
  });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("request", (r) => {
    if (!r.url().startsWith("file:") && !r.url().startsWith("data:")) errors.push(`network request: ${r.url()}`);
  });
  if (config) await page.addInitScript(fakeHost, { names, ...config });
  await page.goto(pathToFileURL(pagePath).href);
  return { page, errors };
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
      const { page, errors } = await openPage(browser, { variant: "synth", pushOnLoad: true });
      await page.waitForSelector('[data-testid="instrument-page"]', { timeout: 5000 });
      await page.waitForFunction(
        () => document.querySelector('[data-testid="status"]')?.textContent === "378 parameters",
      );
      await page.waitForFunction(() => document.getElementById("splash")?.classList.contains("hidden"));
      const cutoff = await page.textContent('[data-param="29"]');
      check(
        "the real value of message 207 is shown",
        cutoff?.includes("VCF Cutoff") && cutoff.includes("548.75"),
        cutoff,
      );
      const fonts = await page.evaluate(() => [
        document.fonts.check("16px Jost"),
        document.fonts.check('16px "Red Hat Mono"'),
      ]);
      check("the fonts Jost and Red Hat Mono are loaded from the page itself", fonts[0] && fonts[1], String(fonts));
      await page.waitForTimeout(1800);
      let posted = await page.evaluate(() => window.__posted);
      check(
        "no RequestInit when the state came unasked",
        !posted.some((m) => m.msgTag === 222),
        JSON.stringify(posted),
      );

      // A drag on a readout is a knob gesture: begin, values, end.
      const box = await page.locator('[data-param="29"]').boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 - 40, { steps: 4 });
      await page.mouse.up();
      posted = await page.evaluate(() => window.__posted.filter((m) => m.msg !== "SAMFUI"));
      const kinds = posted.map((m) => m.msg);
      const values = posted.filter((m) => m.msg === "SPVFUI");
      check(
        "a drag sends BPCFUI, SPVFUI values rising to start + 0.2, EPCFUI for the parameter",
        kinds[0] === "BPCFUI" &&
          kinds[kinds.length - 1] === "EPCFUI" &&
          values.length >= 1 &&
          posted.every((m) => m.paramIdx === 29) &&
          Math.abs(values[values.length - 1].value - (29 / 377 + 0.2)) < 1e-4,
        JSON.stringify(posted),
      );
      const firstError = await page.evaluate(() => window.__odlFirstError);
      check("the early-error trap recorded nothing", firstError === null, String(firstError));
      await page.screenshot({ path: resolve(shotDir, "instrument-page.png") });
      check("no console error on the instrument page", errors.length === 0, errors.join(" | "));
      await page.close();
    }

    // 2. The plug-in answers only RequestInit: the handshake brings the state.
    {
      const { page, errors } = await openPage(browser, { variant: "synth", answerRequestInit: true });
      await page.waitForFunction(
        () => document.querySelector('[data-testid="status"]')?.textContent === "378 parameters",
        null,
        { timeout: 6000 },
      );
      const posted = await page.evaluate(() => window.__posted);
      const requests = posted.filter((m) => m.msg === "SAMFUI" && m.msgTag === 222);
      check(
        "the handshake sends RequestInit as {msg, msgTag, ctrlTag:-1, data:''} until the schema arrives",
        requests.length === 1 && JSON.stringify(requests[0]) === '{"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""}',
        JSON.stringify(posted),
      );
      check("no console error during the handshake", errors.length === 0, errors.join(" | "));
      await page.close();
    }

    // 3. The effect edition gets the effect page.
    {
      const { page, errors } = await openPage(browser, { variant: "  fx ", pushOnLoad: true });
      await page.waitForSelector('[data-testid="effect-page"]', { timeout: 5000 });
      check("a PluginVariant of fx with blanks selects the effect page", true);
      check("no console error on the effect page", errors.length === 0, errors.join(" | "));
      await page.screenshot({ path: resolve(shotDir, "effect-page.png") });
      await page.close();
    }

    // 4. A plain browser: no host, the instrument page waits for a schema.
    {
      const { page, errors } = await openPage(browser, null);
      await page.waitForSelector('[data-testid="schema-wait"]', { timeout: 5000 });
      check("without a host the instrument page shows the waiting notice", true);
      check("no console error without a host", errors.length === 0, errors.join(" | "));
      await page.close();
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
