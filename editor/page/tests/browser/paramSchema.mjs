// The plug-in's parameter description (the tagged message ParamDescription)
// for the fake host of the browser checks, made from the host parameter
// layout in tests/fixtures/param_layout.tsv: the table the plug-in's
// declarations and the description it sends are tested against.
import { readFileSync } from "node:fs";

const layoutUrl = new URL("../../../../tests/fixtures/param_layout.tsv", import.meta.url);

export function paramSchema() {
  const rows = readFileSync(layoutUrl, "utf8")
    .split("\n")
    .filter((line) => line.length > 0 && !line.startsWith("#"))
    .map((line) => line.split("\t"));
  // Columns: index, name, group, kind, min, max, default, step, automatable,
  // label, unit, shape, display type, texts.
  return rows.map(([index, name, , kind, min, max, def, , , , , , displayType]) => ({
    id: Number(index),
    name,
    type: kind === "enum" ? "enum" : "float",
    min: Number(min),
    max: Number(max),
    default: Number(def),
    display_type: Number(displayType),
    rate: "control",
  }));
}
