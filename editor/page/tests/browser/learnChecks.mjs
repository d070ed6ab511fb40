// MIDI learn in chromium: the learn panel at every window size a user meets
// (each of its controls inside the window and the element a pointer finds at
// its centre; a real mouse click on CLOSE ends learning), the learn boxes'
// labels there (each one the element at its own centre; a real click on the
// SYNC switches', the chain lock's and the patch volume's selects its own
// target), Escape leaves learning, a typed controller number, and the learn
// boxes compared with the list of learn targets the page's controls register
// under.
import { resolve } from "node:path";
import { layoutProblems } from "./layoutCheck.mjs";
import { MsgTag } from "./pageTags.mjs";
import { Patience, settled } from "./patience.mjs";

// The learn target names of the tone and global controls, as the page's
// documentation of MIDI learn lists them.
const ToneNames = [
  "key-follow.amount", "key-follow.sel", "vco-1.rev", "vco-mod.lfo-amount", "vco-mod.env-amount",
  "vco-mod.vco1-mode", "vco-mod.vco2-mode", "vco-mod.xmod-manual", "vco-mod.xmod-env", "vco-mod.xmod-polarity",
  "vco-1.range", "vco-1.wave", "vco-1.sync", "vco-2.range", "vco-2.wave", "vco-2.fine-tune", "pwm.width",
  "pwm.amount", "pwm.source", "pwm.polarity", "mixer.balance", "hpf.cutoff", "vcf.cutoff", "vcf.resonance",
  "vcf.env-sel", "vcf.env-polarity", "vcf.env-amount", "vcf.lfo-amount", "vcf.key-follow", "vca.level",
  "vca.lfo-amount", "dynamics.time", "dynamics.level", "dynamics.eg-reset", "env-1.attack", "env-1.decay",
  "env-1.sustain", "env-1.release", "env-1.key-follow", "env-1.dynamics", "env-2.attack", "env-2.decay",
  "env-2.sustain", "env-2.release", "env-2.key-follow", "env-2.dynamics", "lfo-1.rate", "lfo-1.wave",
  "lfo-1.delay", "lfo-1.sync", "lfo-1.sync-div",
]; // prettier-ignore
const GlobalNames = [
  "master-volume", "master-tune", "master-dynamics-sens", "key-mode", "split-point", "balance", "oct-shift",
  "assign-mode", "unison-detune", "hold-mode", "glide", "bend-range", "vco1-bend-mode", "vco2-bend-mode",
  "after-touch-sens", "lfo-2-rate", "lfo-2-mode", "lfo-2-sync", "lfo-2-sync-div", "patch-volume", "stereo-mode",
  "oversampling", "polyphony", "effect-chain-lock",
]; // prettier-ignore

// The targets a learning page shows boxes for. Not on screen, so without a
// box: the reserved tone parameter (it has no control, and the plug-in
// refuses to learn it); the rate or the tempo division of each LFO,
// whichever its SYNC switch does not show. (The chain lock and the patch
// volume, whose place the learn panel takes, have their boxes beside the
// chain's caption.)
function expectedTargets({ slots, synced, effectKnobs }) {
  const toneHidden = new Set(["vco-1.rev", synced ? "lfo-1.rate" : "lfo-1.sync-div"]);
  const globalHidden = new Set([synced ? "lfo-2-rate" : "lfo-2-sync-div"]);
  const ids = [];
  for (const slot of slots) for (const n of ToneNames) if (!toneHidden.has(n)) ids.push(`param:${slot}:${n}`);
  for (const n of GlobalNames) if (!globalHidden.has(n)) ids.push(`param:${n}`);
  for (let n = 0; n < 5; n++) ids.push(`effect:slot${n}:type`, `effect:slot${n}:bypass`);
  for (let k = 0; k < effectKnobs; k++) ids.push(`effect:slot0:p${k}`);
  return ids.sort();
}

const learnRequests = (page) =>
  page.evaluate(
    (tag) =>
      window.__posted
        .filter((m) => m.msg === "SAMFUI" && m.msgTag === tag)
        .map((m) => new TextDecoder().decode(Uint8Array.from(atob(m.data), (c) => c.charCodeAt(0)))),
    MsgTag.MidiLearnRequest,
  );
const clearPosted = (page) => page.evaluate(() => (window.__posted.length = 0));
const forwardedKeys = (page) =>
  page.evaluate(
    (tag) =>
      window.__posted.filter((m) => m.msg === "SAMFUI" && m.msgTag === tag).map((m) => JSON.parse(atob(m.data)).key),
    MsgTag.ForwardKeyEvent,
  );

// Every control of the learn panel: inside the window, and the element a
// pointer finds at its centre.
function panelControlProblems() {
  const panel = document.querySelector('[data-testid="learn-panel"]');
  if (!panel) return ["no learn panel"];
  const controls = [...panel.querySelectorAll("button")];
  if (controls.length < 6) return [`only ${controls.length} controls`];
  const problems = [];
  for (const c of controls) {
    const r = c.getBoundingClientRect();
    const name = c.textContent.trim();
    if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight)
      problems.push(`${name} outside the window (${r.left},${r.top} ${r.width}x${r.height})`);
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (!hit || !(hit === c || c.contains(hit)))
      problems.push(`${name} covered by ${hit ? hit.outerHTML.slice(0, 60) : "nothing"}`);
  }
  return problems;
}

// Every learn box's label: inside the window, and the element a pointer
// finds at its centre (no other box lies over it).
function labelProblems() {
  const problems = [];
  for (const label of document.querySelectorAll("[data-learn-label]")) {
    const id = label.closest("[data-learn-target]").getAttribute("data-learn-target");
    const r = label.getBoundingClientRect();
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) {
      problems.push(`${id}: its label is outside the window`);
      continue;
    }
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(hit === label || label.contains(hit)))
      problems.push(
        `${id}: its label is under ${hit?.closest("[data-learn-target]")?.getAttribute("data-learn-target")}`,
      );
  }
  return problems;
}

// Labels that a real click on selects their own target: the SYNC switches'
// (their labels reach into their rates' boxes), the chain lock's and the
// patch volume's (beside the chain's caption).
const ClickedLabels = /^param:(upper:lfo-1\.sync|lower:lfo-1\.sync|lfo-2-sync|effect-chain-lock|patch-volume)$/;

// A real mouse click at the centre of what the selector finds.
async function clickAt(page, selector) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

export async function learnChecks({ openPage, browser, check, shotDir, patchValues }) {
  // 1. The learn panel at each window size; CLOSE clicked with the mouse.
  for (const [width, height, expanded] of [
    [910, 650, false],
    [1180, 760, false],
    [1180, 1000, true],
    [1770, 1140, false],
  ]) {
    for (const lang of ["en", "ja"]) {
      const name = `learn-${width}x${height}-${lang}`;
      const { page, errors, close } = await openPage(
        browser,
        {
          variant: "synth",
          pushOnLoad: true,
          values: patchValues,
          prefs: { lang },
          bankState: { expandedTones: expanded },
        },
        { width, height },
      );
      await page.waitForSelector('[data-testid="schema-wait"]', { state: "detached", timeout: Patience });
      await page.waitForSelector('[data-testid="cc-learn"]');
      await clickAt(page, '[data-testid="cc-learn"]');
      await page.waitForSelector('[data-testid="learn-panel"]');
      await page.waitForSelector("[data-learn-target]");
      const problems = await page.evaluate(panelControlProblems);
      check(
        `${name}: every learn-panel control is inside the window and under the pointer`,
        problems.length === 0,
        problems.join(" | "),
      );
      const layout = await page.evaluate(layoutProblems);
      check(`${name}: the page in learn mode is drawn cleanly`, layout.length === 0, layout.slice(0, 5).join(" | "));
      const labels = await page.evaluate(labelProblems);
      check(
        `${name}: every learn label is inside the window and the element at its own centre`,
        labels.length === 0,
        labels.join(" | "),
      );
      const clicked = await page.evaluate(
        (pattern) =>
          [...document.querySelectorAll("[data-learn-target]")]
            .filter((e) => new RegExp(pattern).test(e.getAttribute("data-learn-target")))
            .map((e) => [e.getAttribute("data-learn-target"), e.getAttribute("data-param")]),
        ClickedLabels.source,
      );
      const wrong = [];
      for (const [id, paramIdx] of clicked) {
        const label = `[data-learn-target="${id}"] [data-learn-label]`;
        await clearPosted(page);
        await clickAt(page, label);
        const selected = await learnRequests(page);
        if (!selected.includes(`{"op":"selectTarget","paramIdx":${paramIdx}}`))
          wrong.push(`${id}: ${selected.join(" ")}`);
        await clickAt(page, label); // and off again
      }
      check(
        `${name}: a click on the label of ${clicked.map(([id]) => id).join(", ")} selects its own target`,
        clicked.length >= 4 && wrong.length === 0,
        `${clicked.length} labels; ${wrong.join(" | ")}`,
      );
      const replaced = await page.evaluate(() => ({
        lock: document.querySelector('[data-control="EFFECT LOCK"]') !== null,
        volume: document.querySelector('[data-control="PATCH\\a VOLUME"]') !== null,
        caption: document.querySelector('[data-testid="learn-panel"]')?.textContent.includes("MIDI CC Learn"),
      }));
      check(
        `${name}: the learn panel and its caption take the place of EFFECT LOCK and PATCH VOLUME`,
        !replaced.lock && !replaced.volume && replaced.caption,
        JSON.stringify(replaced),
      );
      await page.screenshot({ path: resolve(shotDir, `${name}.png`) });
      await clearPosted(page);
      await clickAt(page, '[data-testid="learn-close"]');
      const closed = await page
        .waitForSelector('[data-testid="learn-overlay"]', { state: "detached", timeout: Patience })
        .then(() => true)
        .catch(() => false);
      const sent = await learnRequests(page);
      check(
        `${name}: a mouse click on CLOSE ends learning and tells the plug-in`,
        closed && sent.includes('{"op":"setActive","active":false}'),
        `${closed} ${sent.join(" ")}`,
      );
      check(`${name}: no console error`, errors.length === 0, errors.join(" | "));
      await close();
    }
  }

  // 2. The plug-in reports learning on (a page loaded while the plug-in
  // learns); Escape steps back: first out of a selected target's entry,
  // then out of learning; the page keeps Escape for itself meanwhile. A
  // typed 12.6 assigns controller 13.
  {
    const { page, errors, close } = await openPage(browser, {
      variant: "synth",
      pushOnLoad: true,
      values: patchValues,
      learnState: { active: true, selectedParamIdx: null, assignments: {} },
    });
    await page.waitForSelector('[data-testid="learn-panel"]', { timeout: Patience });
    const cutoff = '[data-learn-target="param:upper:vcf.cutoff"]';
    await page.waitForSelector(cutoff);
    await clickAt(page, cutoff);
    await page.waitForSelector('[data-testid="learn-entry"] input');
    await clearPosted(page);
    await page.keyboard.type("12.6");
    await page.keyboard.press("Enter");
    const shows13 = await page
      .waitForFunction((sel) => document.querySelector(sel)?.textContent.startsWith("13"), cutoff, {
        timeout: Patience,
      })
      .then(() => true)
      .catch(() => false);
    let sent = await learnRequests(page);
    check(
      "a typed 12.6 assigns controller 13 and its box shows it",
      shows13 && sent.includes('{"op":"assign","paramIdx":29,"cc":13}'),
      sent.join(" "),
    );

    await clickAt(page, cutoff);
    await page.waitForSelector('[data-testid="learn-entry"] input');
    await clearPosted(page);
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="learn-entry"]', { state: "detached", timeout: Patience });
    const stillLearning = (await page.locator('[data-testid="learn-overlay"]').count()) === 1;
    await page.keyboard.press("Escape");
    const left = await page
      .waitForSelector('[data-testid="learn-overlay"]', { state: "detached", timeout: Patience })
      .then(() => true)
      .catch(() => false);
    sent = await learnRequests(page);
    const keys = await forwardedKeys(page);
    check(
      "Escape first leaves the selected target, then learning; the host gets neither",
      stillLearning &&
        left &&
        sent.join(" ") === '{"op":"selectTarget","paramIdx":null} {"op":"setActive","active":false}' &&
        !keys.includes("Escape"),
      `${stillLearning} ${left} ${sent.join(" ")} keys ${keys.join(",")}`,
    );
    await page.waitForTimeout(250); // at least: past the key forwarder's 200 ms duplicate filter
    await clearPosted(page);
    await page.keyboard.press("Escape");
    check("outside learning Escape goes to the host again", (await forwardedKeys(page)).includes("Escape"));
    check("no console error while learning with the keyboard", errors.length === 0, errors.join(" | "));
    await close();
  }

  // 3. The learn boxes against the list of targets, with SYNC off and on,
  // in both views.
  for (const [expanded, synced] of [
    [false, false],
    [false, true],
    [true, false],
    [true, true],
  ]) {
    const values = {
      ...patchValues,
      181: synced ? 1 : 0,
      183: synced ? 1 : 0,
      185: synced ? 1 : 0,
      187: synced ? 1 : 0,
    };
    const { page, close } = await openPage(
      browser,
      {
        variant: "synth",
        pushOnLoad: true,
        values,
        bankState: { expandedTones: expanded },
        learnState: { active: true, selectedParamIdx: null, assignments: {} },
      },
      { width: 1180, height: expanded ? 1000 : 760 },
    );
    await page.waitForSelector('[data-testid="learn-panel"]', { timeout: Patience });
    await page.waitForSelector(`[data-view="${expanded ? "expanded" : "collapsed"}"]`);
    await page.waitForSelector('[data-learn-target="effect:slot0:p7"]');
    await settled(page);
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll("[data-learn-target]")].map((e) => e.getAttribute("data-learn-target")).sort(),
    );
    const expected = expectedTargets({ slots: expanded ? ["upper", "lower"] : ["upper"], synced, effectKnobs: 8 });
    const missing = expected.filter((id) => !shown.includes(id));
    const extra = shown.filter((id) => !expected.includes(id));
    check(
      `${expanded ? "expanded" : "collapsed"} view, SYNC ${synced ? "on" : "off"}: one learn box for every target on screen`,
      missing.length === 0 && extra.length === 0 && new Set(shown).size === shown.length,
      `missing ${missing.join(" ")}; extra ${extra.join(" ")}`,
    );
    if (!expanded && !synced) await page.screenshot({ path: resolve(shotDir, "learn-targets.png") });
    await close();
  }
}
