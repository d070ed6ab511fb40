// How the browser checks wait: for a condition, with limits generous enough
// for a loaded machine (a quiet one meets them in a fraction of the time).
// A check never sleeps a fixed short time in the hope that something has
// happened by then.
export const Patience = 60000;

// Calls read() until ok(value) holds or the limit passes; the last value.
export async function until(read, ok = (v) => v, limit = Patience) {
  const end = Date.now() + limit;
  let value = await read();
  while (!ok(value) && Date.now() < end) {
    await new Promise((r) => setTimeout(r, 20));
    value = await read();
  }
  return value;
}

// The page has settled: its fonts are in, no (finite) animation or
// transition is running, and two frames have been drawn since.
export async function settled(page, limit = Patience) {
  await page.waitForFunction(
    () =>
      document.fonts.status === "loaded" &&
      document
        .getAnimations()
        .every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity),
    null,
    { timeout: limit, polling: "raf" },
  );
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}
