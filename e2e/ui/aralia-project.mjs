// Turns an Aralia benchmark tree (Open-PSA MEF XML, and / or / atleast gates)
// into a Kolve project file's JSON, for the end-to-end suites: the root gate
// (the one no other gate lists) becomes the top event, every basic event a
// leaf with its probability.
import fs from "node:fs";
import path from "node:path";
import { repoRoot } from "../host/webdriver.mjs";

/**
 * The path of a benchmark tree: under $KOLVE_FIXTURES_DIR, else the shared
 * fixtures beside the repository (or beside the folder of its worktrees).
 * A missing file fails with a message that says where it was looked for.
 */
export function araliaFixture(name) {
  const roots = [process.env.KOLVE_FIXTURES_DIR, path.join(repoRoot, "../shared/fixtures"), path.join(repoRoot, "../../shared/fixtures")];
  const tried = roots.filter(Boolean).map((root) => path.join(root, "aralia", name + ".xml"));
  const found = tried.find((f) => fs.existsSync(f));
  if (!found) throw new Error(`the reference tree ${name}.xml is missing (looked in ${tried.join(", ")})`);
  return found;
}

const attr = (tag, name) => new RegExp(`${name}="([^"]*)"`).exec(tag)?.[1];

export function araliaProject(file, name) {
  const xml = fs.readFileSync(file, "utf8");
  const gates = new Map();
  for (const m of xml.matchAll(/<define-gate name="([^"]+)">([\s\S]*?)<\/define-gate>/g)) {
    const body = m[2];
    const op = /<(and|or|atleast)\b([^>]*)>/.exec(body);
    if (!op) throw new Error(`gate ${m[1]} of ${file} has no and/or/atleast`);
    const children = [...body.matchAll(/<(?:gate|basic-event) name="([^"]+)"\s*\/>/g)].map((c) => c[1]);
    const gate = op[1] === "atleast" ? { type: "vote", k: Number(attr(op[2], "min")) } : { type: op[1] };
    gates.set(m[1], { gate, children });
  }
  const probs = new Map();
  for (const m of xml.matchAll(/<define-basic-event name="([^"]+)">\s*<float value="([^"]+)"\s*\/>/g)) probs.set(m[1], Number(m[2]));
  const listed = new Set([...gates.values()].flatMap((g) => g.children));
  const roots = [...gates.keys()].filter((id) => !listed.has(id));
  if (roots.length !== 1) throw new Error(`${file}: expected one root gate, found ${roots.length}`);
  const nodes = {};
  const top = roots[0];
  for (const [id, g] of gates) {
    nodes[id] = { kind: id === top ? "top" : "intermediate", id, label: id, gate: g.gate, children: g.children };
  }
  for (const id of listed) {
    if (gates.has(id)) continue;
    if (!probs.has(id)) throw new Error(`${file}: basic event ${id} has no probability`);
    nodes[id] = { kind: "basic", id, label: id, prob: probs.get(id) };
  }
  const time = "2026-01-01T00:00:00.000Z";
  return {
    schemaVersion: 1,
    meta: { name, createdAt: time, updatedAt: time },
    tree: { topEventId: top, nodes },
    layout: {},
  };
}
