// A test-side reader of Galileo DFT text, written from the format alone. In
// strict mode it takes exactly the statements the exporter is meant to write
// and throws on anything else; lenient mode reads the public fixture files.
import type { BasicEvent, Gate, GateType, Tree } from "../../document/analysisClient";
import type { NodeMap, Project, TreeNode } from "../../document/treeModel";

interface GalileoGate {
  id: string;
  word: string;
  inputs: string[];
}

interface GalileoEvent {
  id: string;
  prob?: number;
  lambda?: number;
  dorm?: number;
}

interface GalileoModel {
  top: string;
  gates: GalileoGate[];
  events: GalileoEvent[];
}

const ID = String.raw`"([A-Za-z0-9_]+)"`;
const NUMBER = String.raw`(-?\d+(?:\.\d+)?(?:e[-+]?\d+)?)`;
const STRICT_TOP = new RegExp(`^toplevel ${ID};$`);
const STRICT_GATE = new RegExp(`^${ID} (and|or|pand|seq|wsp|fdep|\\d+of\\d+)((?: ${ID})+);$`);
const STRICT_EVENT = new RegExp(`^${ID} (?:prob=${NUMBER}|lambda=${NUMBER}(?: dorm=${NUMBER})?);$`);

class GalileoError extends Error {}

function fail(line: number, what: string): never {
  throw new GalileoError(`line ${line}: ${what}`);
}

/** A number that must be written in its shortest round-trip form. */
function strictNumber(text: string, line: number): number {
  const value = Number(text);
  if (!Number.isFinite(value) || String(value) !== text) fail(line, `number ${text} is not in its shortest form`);
  return value;
}

function readStrict(text: string): GalileoModel {
  if (!text.endsWith("\n")) fail(0, "the file does not end with a line feed");
  const lines = text.slice(0, -1).split("\n");
  const top = STRICT_TOP.exec(lines[0] ?? "");
  if (!top) fail(1, "the first statement is not toplevel");
  const model: GalileoModel = { top: top[1], gates: [], events: [] };
  let eventsStarted = false;
  lines.slice(1).forEach((raw, i) => {
    const line = i + 2;
    const gate = STRICT_GATE.exec(raw);
    if (gate) {
      if (eventsStarted) fail(line, "a gate after the events");
      const inputs = [...gate[3].matchAll(/"([A-Za-z0-9_]+)"/g)].map((m) => m[1]);
      const vote = /^(\d+)of(\d+)$/.exec(gate[2]);
      if (vote && (Number(vote[2]) !== inputs.length || Number(vote[1]) < 1 || Number(vote[1]) > inputs.length)) {
        fail(line, `vote ${gate[2]} over ${inputs.length} inputs`);
      }
      model.gates.push({ id: gate[1], word: gate[2], inputs });
      return;
    }
    const event = STRICT_EVENT.exec(raw);
    if (!event) fail(line, `not a statement: ${JSON.stringify(raw)}`);
    eventsStarted = true;
    const e: GalileoEvent = { id: event[1] };
    if (event[2] !== undefined) {
      e.prob = strictNumber(event[2], line);
      if (e.prob < 0 || e.prob > 1) fail(line, "probability outside [0, 1]");
    } else {
      e.lambda = strictNumber(event[3], line);
      if (event[4] !== undefined) e.dorm = strictNumber(event[4], line);
    }
    model.events.push(e);
  });
  const defined = new Set<string>();
  for (const x of [...model.gates, ...model.events]) {
    if (defined.has(x.id)) fail(0, `${x.id} is defined twice`);
    defined.add(x.id);
  }
  if (!defined.has(model.top)) fail(1, `the top ${model.top} is not defined`);
  for (const g of model.gates) for (const input of g.inputs) if (!defined.has(input)) fail(0, `${g.id} uses undefined ${input}`);
  return model;
}

function readLenient(text: string): GalileoModel {
  const model: GalileoModel = { top: "", gates: [], events: [] };
  for (const statement of text
    .split(";")
    .map((s) => s.trim())
    .filter((s) => s !== "")) {
    const tokens = statement.split(/\s+/);
    const name = (t: string) => t.replace(/^"|"$/g, "");
    if (tokens[0] === "toplevel") {
      model.top = name(tokens[1]);
    } else if (tokens[1].includes("=")) {
      const e: GalileoEvent = { id: name(tokens[0]) };
      for (const t of tokens.slice(1)) {
        const [key, value] = t.split("=");
        if (key === "prob" || key === "lambda" || key === "dorm") e[key] = Number(value);
      }
      model.events.push(e);
    } else {
      model.gates.push({ id: name(tokens[0]), word: tokens[1], inputs: tokens.slice(2).map(name) });
    }
  }
  return model;
}

export function readGalileo(text: string, mode: "strict" | "lenient" = "strict"): GalileoModel {
  return mode === "strict" ? readStrict(text) : readLenient(text);
}

function gateTypeOf(word: string): GateType {
  const vote = /^(\d+)of(\d+)$/.exec(word);
  if (vote) return { type: "vote", k: Number(vote[1]) };
  switch (word) {
    case "and":
    case "or":
    case "pand":
    case "seq":
    case "fdep":
      return { type: word };
    case "wsp":
    case "csp":
    case "hsp":
    case "spare":
      return { type: "spare" };
    default:
      throw new GalileoError(`unknown gate ${word}`);
  }
}

/** The engine's tree for a Galileo model read in strict mode. */
export function galileoToTree(model: GalileoModel, taskTime: number | null): Tree {
  const gates: Gate[] = model.gates.map((g) => ({ id: g.id, gate: gateTypeOf(g.word), inputs: g.inputs }));
  const events: BasicEvent[] = model.events.map((e) =>
    e.lambda !== undefined ? { id: e.id, rate: e.lambda, dormancy: e.dorm ?? null } : { id: e.id, prob: e.prob!, dormancy: null },
  );
  return { top: model.top, gates, events, houses: [], task_time: taskTime, mc_trials: null, solve_method: null };
}

/** A project drawn from a fixture file: gates not under the top become floating roots. */
export function galileoToProject(model: GalileoModel, name: string, taskTime: number): Project {
  const nodes: NodeMap = {};
  const standbys = new Map<string, number>();
  for (const g of model.gates) {
    const t = gateTypeOf(g.word);
    const node: TreeNode = {
      id: g.id,
      kind: g.id === model.top ? "top" : "intermediate",
      label: g.id,
      gate: t.type === "vote" ? { type: "vote", k: t.k } : { type: t.type },
      children: [...g.inputs],
    };
    if (t.type === "fdep") node.trigger = g.inputs[0];
    if (t.type === "spare") for (const s of g.inputs.slice(1)) standbys.set(s, g.word === "csp" ? 0 : 1);
    nodes[g.id] = node;
  }
  for (const e of model.events) {
    const node: TreeNode = { id: e.id, kind: "basic", label: e.id };
    if (e.lambda !== undefined) {
      node.probMode = "rate";
      node.rate = e.lambda;
    } else node.prob = e.prob;
    const dorm = e.dorm ?? standbys.get(e.id);
    if (dorm !== undefined) node.dormancy = dorm;
    nodes[e.id] = node;
  }
  const underTop = new Set<string>();
  const walk = (id: string) => {
    if (underTop.has(id)) return;
    underTop.add(id);
    for (const c of nodes[id]?.children ?? []) walk(c);
  };
  walk(model.top);
  const floatingRoots: Record<string, { x: number; y: number }> = {};
  for (const g of model.gates) if (!underTop.has(g.id)) floatingRoots[g.id] = { x: 0, y: 0 };
  return {
    schemaVersion: 1,
    meta: { name, createdAt: "", updatedAt: "" },
    tree: { topEventId: model.top, nodes },
    layout: {},
    floatingRoots,
    taskTime,
  };
}
