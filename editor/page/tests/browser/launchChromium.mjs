// Debian's chromium, headless, driven by playwright-core (which never
// downloads a browser of its own). ODL_CHROMIUM names another binary.
import { chromium } from "playwright-core";

export const ChromiumPath = process.env.ODL_CHROMIUM ?? "/usr/bin/chromium";

export const ChromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

export function launchChromium() {
  return chromium.launch({ executablePath: ChromiumPath, args: ChromiumArgs });
}
