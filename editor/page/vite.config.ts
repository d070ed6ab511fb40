/// <reference types="vitest/config" />
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { viteSingleFile } from "vite-plugin-singlefile";

const earlyErrorTrapPath = fileURLToPath(new URL("./src/earlyErrorTrap.js", import.meta.url));

// The early-error trap must be a classic script that runs before the module
// script; it is written into the head as it stands.
function inlineEarlyErrorTrap(): Plugin {
  return {
    name: "ondrel-inline-early-error-trap",
    transformIndexHtml(html) {
      const script = readFileSync(earlyErrorTrapPath, "utf8");
      return html.replace("<!-- early-error-trap -->", () => `<script>\n${script}</script>`);
    },
  };
}

// One self-contained HTML file: scripts, styles and fonts inlined.
export default defineConfig({
  base: "./",
  plugins: [inlineEarlyErrorTrap(), react(), viteSingleFile({ removeViteModuleLoader: true })],
  build: {
    target: "es2020",
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    cssCodeSplit: false,
    reportCompressedSize: false,
    chunkSizeWarningLimit: 4096,
  },
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
  },
});
