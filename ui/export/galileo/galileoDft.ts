// The tree as Galileo dynamic fault tree text (.dft), one statement a line.
import { FORBIDDEN_KEYS, nodesInOrder } from "../../document/projectModel";
import { buildAnalysisRequest, type Gate } from "../../document/analysisClient";
import { isGateNode, nodeOf, reachableIds, triggerChildOf, type Project, type TreeNode } from "../../document/treeModel";
import { isSpareStandby } from "../../document/treeClassify";

type GalileoResult = { ok: true; text: string } | { ok: false; errors: string[] };

export const EMPTY_TREE_MESSAGE = "空树:无顶事件,无法导出";

/** Ids that every Galileo reader takes as one quoted name. */
const SAFE_ID = /^[A-Za-z0-9_]+$/;

/** Names a reader that keeps the elements by name (a script's object) cannot hold: refused like the __base names. */
const RESERVED_IDS: ReadonlySet<string> = FORBIDDEN_KEYS;

/** Gate types with a Galileo word. */
const GALILEO_GATE_TYPES = new Set(["and", "or", "inhibit", "vote", "pand", "seq", "spare", "fdep"]);

const quoted = (id: string) => `"${id}"`;

/** Shortest decimal that reads back as the same double; exponent form below 1e-6 and from 1e21. */
export function galileoNumber(x: number): string {
  return String(x);
}

function gateWord(gate: Gate): string {
  const g = gate.gate;
  switch (g.type) {
    case "inhibit":
      return "and";
    case "vote":
      return `${g.k}of${gate.inputs.length}`;
    case "spare":
      return "wsp";
    default:
      return g.type;
  }
}

function gateLine(gate: Gate): string {
  return [quoted(gate.id), gateWord(gate), ...gate.inputs.map(quoted)].join(" ") + ";";
}

/** The event line of a leaf or house, or the reason it cannot be written. */
function eventLine(project: Project, node: TreeNode): { line: string } | { error: string } {
  const id = node.id;
  if (node.kind === "house") return { line: `${quoted(id)} prob=${node.state === true ? 1 : 0};` };
  const standby = isSpareStandby(project, id);
  const rateMode = node.probMode === "rate";
  if (standby && !rateMode) return { error: id + ": SPARE 备件需用失效率 λ 模式(动态门要指数分布)" };
  if (rateMode && typeof node.rate === "number") {
    const dorm = standby ? ` dorm=${galileoNumber(typeof node.dormancy === "number" ? node.dormancy : 0)}` : "";
    return { line: `${quoted(id)} lambda=${galileoNumber(node.rate)}${dorm};` };
  }
  if (!rateMode && typeof node.prob === "number") return { line: `${quoted(id)} prob=${galileoNumber(node.prob)};` };
  return { error: id + ": 事件缺概率(需 prob 或 λ)" };
}

/** Ids that occur more than once, in the order first met. */
function collidingIds(ids: readonly string[]): string[] {
  const seen = new Set<string>();
  const twice = new Set<string>();
  for (const id of ids) (seen.has(id) ? twice : seen).add(id);
  return [...twice];
}

const collisionMessage = (id: string) => `${id}: 编号与导出时条件门 ${id.replace(/__base$/, "")} 生成的内部名称相同，无法导出(请修改该编号)`;

/**
 * The project's reachable tree as Galileo text, or every reason it cannot be
 * written. Gates are written as the analysis receives them, so a conditioned
 * OR or vote gate becomes its `__base` gate and an AND with the condition.
 */
export function toGalileoDft(project: Project): GalileoResult {
  const top = project.tree.topEventId;
  if (!nodeOf(project, top)) return { ok: false, errors: [EMPTY_TREE_MESSAGE] };
  const reachable = reachableIds(project);
  const request = buildAnalysisRequest(project);
  // A node whose id is the name the export gives a conditioned gate's own part
  // ("G1__base" beside G1) would be merged with it: a different tree. Refused.
  const collisions = collidingIds([...request.gates, ...request.events, ...request.houses].map((x) => x.id));
  if (collisions.length > 0) return { ok: false, errors: collisions.map(collisionMessage) };
  const gatesById = new Map<string, Gate[]>();
  for (const gate of request.gates) {
    const owner = gate.id.endsWith("__base") && !reachable.has(gate.id) ? gate.id.slice(0, -"__base".length) : gate.id;
    gatesById.set(owner, [...(gatesById.get(owner) ?? []), gate]);
  }

  const errors: string[] = [];
  const gateLines: string[] = [];
  const eventLines: string[] = [];
  for (const node of nodesInOrder(project.tree)) {
    if (!reachable.has(node.id)) continue;
    if (!SAFE_ID.test(node.id)) {
      errors.push(node.id + ": 编号含 Galileo 不支持的字符(仅限字母、数字与下划线)，无法导出");
      continue;
    }
    if (RESERVED_IDS.has(node.id)) {
      errors.push(node.id + ": 编号是保留名称，Galileo 读取程序无法区分，无法导出(请修改该编号)");
      continue;
    }
    if (isGateNode(node) && !GALILEO_GATE_TYPES.has(node.gate?.type as string)) {
      errors.push(node.id + ": 门类型「" + String(node.gate?.type ?? "") + "」无法识别，Galileo 无对应门，无法导出");
      continue;
    }
    if (isGateNode(node)) {
      if (node.gate?.type === "fdep" && triggerChildOf(node) === undefined) {
        errors.push(node.id + ": FDEP 未设触发事件，无法导出");
        continue;
      }
      const gates = gatesById.get(node.id) ?? [];
      if (gates.some((g) => g.inputs.length === 0)) {
        errors.push(node.id + ": 逻辑门没有输入事件，无法导出");
        continue;
      }
      gateLines.push(...gates.map(gateLine));
    } else {
      const made = eventLine(project, node);
      if ("error" in made) errors.push(made.error);
      else eventLines.push(made.line);
    }
  }
  if (errors.length > 0) return { ok: false, errors };
  return { ok: true, text: [`toplevel ${quoted(top)};`, ...gateLines, ...eventLines].join("\n") + "\n" };
}
