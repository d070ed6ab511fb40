import { readFileSync } from "node:fs";
import { URL as NodeURL, fileURLToPath } from "node:url";

// A fixture of the repository's tests/fixtures, the tables that the plug-in's
// tests read as well.
export function readRepoFixture(name: string): string {
  return readFileSync(fileURLToPath(new NodeURL(`../../../../tests/fixtures/${name}`, import.meta.url)), "utf8");
}

// Its rows of tab-separated fields, without the "#" lines.
export function fixtureRows(name: string): string[][] {
  return readRepoFixture(name)
    .split("\n")
    .filter((line) => line.length > 0 && !line.startsWith("#"))
    .map((line) => line.split("\t"));
}
