// The page's own tag tables (src/host/MsgTag.ts), read from its source, so
// that the browser checks and their fake plug-in name the tags as the page
// does instead of keeping a copy of the numbers.
import { readFileSync } from "node:fs";

const source = readFileSync(new URL("../../src/host/MsgTag.ts", import.meta.url), "utf8");

function table(name) {
  const body = source.match(new RegExp(`export const ${name} = \\{([^}]*)\\} as const;`))?.[1];
  if (!body) throw new Error(`no table ${name} in src/host/MsgTag.ts`);
  return Object.fromEntries([...body.matchAll(/(\w+):\s*(-?\d+)/g)].map(([, key, value]) => [key, Number(value)]));
}

export const MsgTag = table("MsgTag");
export const CtrlTag = table("CtrlTag");
