// @vitest-environment jsdom
// Every way of connecting a node to a gate gives the same answer: the node menu's add entries,
// the keys that add a node, the link picker and the wire (its 引用 and 移动).
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { active, freshStores, store } from "../document/testing/storeHarness";
import type { GateSpec, Project, TreeNode } from "../document/treeModel";
import { linkCandidates } from "../document/treeModel";
import { NodeMenu, type NodeMenuActions } from "./canvasMenus";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type InputKind = "intermediate" | "basic" | "undeveloped" | "house";
const INPUTS: InputKind[] = ["intermediate", "basic", "undeveloped", "house"];
// An existing node of each kind, under the top, for the picker and the wire.
const EXISTING: Record<InputKind, TreeNode> = {
  intermediate: gate("M9", "or", ["X9"]),
  basic: basic("X8"),
  undeveloped: leaf("undeveloped", "D8"),
  house: leaf("house", "H8"),
};
const MENU_ENTRY: Record<InputKind, string> = { intermediate: "中间事件▸", basic: "基本事件", undeveloped: "未展开事件", house: "屋形事件" };

/** The gate G under the top, with the other nodes beside it. */
function treeWith(g: TreeNode, extra: TreeNode[]): Project {
  return project([top("T", "or", ["G", ...INPUTS.map((k) => EXISTING[k].id)]), g, ...INPUTS.map((k) => EXISTING[k]), basic("X9"), ...extra]);
}

const spec = (type: GateSpec["type"]): GateSpec => (type === "vote" ? { type, k: 1 } : { type });
// gate → its inputs before the connection, and which kinds it takes (✓) or refuses (✗), in INPUTS order
const GATES: [string, TreeNode, TreeNode[], string][] = [
  ["and", gate("G", spec("and"), ["X1"]), [basic("X1")], "✓✓✓✓"],
  ["or", gate("G", spec("or"), []), [], "✓✓✓✓"],
  ["vote", gate("G", spec("vote"), ["X1", "X2"]), [basic("X1"), basic("X2")], "✓✓✓✓"],
  ["pand", gate("G", spec("pand"), ["X1"]), [basic("X1")], "✓✓✓✓"],
  ["seq", gate("G", spec("seq"), ["X1"]), [basic("X1")], "✓✓✓✓"],
  ["spare", gate("G", spec("spare"), ["X1"]), [basic("X1")], "✗✓✓✗"],
  ["empty spare", gate("G", spec("spare"), []), [], "✗✓✓✗"],
  ["inhibit with its condition only", gate("G", spec("inhibit"), ["C1"], { condition: "C1" }), [leaf("conditional", "C1")], "✓✓✓✓"],
  ["inhibit with its one input", gate("G", spec("inhibit"), ["X1", "C1"], { condition: "C1" }), [basic("X1"), leaf("conditional", "C1")], "✗✗✗✗"],
];

let root: Root;
let host: HTMLDivElement;
beforeEach(() => {
  freshStores();
  host = document.createElement("div");
  document.body.appendChild(host);
  root = createRoot(host);
  vi.spyOn(HTMLElement.prototype, "getClientRects").mockReturnValue([{}] as unknown as DOMRectList);
});
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.restoreAllMocks();
});

/** ✓ when the menu's entry for the kind runs its action, ✗ when it is missing or disabled. */
function byMenu(p: Project, kind: InputKind): string {
  const log: string[] = [];
  const actions = new Proxy({} as NodeMenuActions, {
    get:
      (_t, name) =>
      (...args: unknown[]) =>
        log.push(String(name) + " " + String(args[0])),
  });
  act(() => root.render(<NodeMenu project={p} nodeId="G" x={40} y={40} canvasW={800} canvasH={600} actions={actions} />));
  const entry = [...host.querySelectorAll<HTMLButtonElement>('[role="menuitem"]')].find((b) => b.textContent === MENU_ENTRY[kind]);
  act(() => entry?.click());
  const ran = log.includes("addChild " + kind);
  // a disabled entry says why; the full INHIBIT gate shows the note in place of the entries
  if (!ran) expect(entry ? entry.title : host.textContent).toMatch(/SPARE|禁门/);
  return ran ? "✓" : "✗";
}

/** ✓ when the store action behind the way changes the tree as asked. */
function byStore(p: Project, kind: InputKind, way: "add" | "picker" | "wire 引用" | "wire 移动"): string {
  store().addDoc(p, null);
  const id = EXISTING[kind].id;
  const children = () => active().project.tree.nodes.G.children ?? [];
  const before = children().length;
  if (way === "add") store().addChild("G", kind);
  else if (way === "picker" || way === "wire 引用") store().link("G", id);
  else store().moveAt(["T", id], "G");
  const grew = children().length === before + 1;
  const unchanged = active().past.length === 0;
  expect(grew !== unchanged).toBe(true);
  if (way !== "add") expect(grew).toBe(children().includes(id));
  return grew ? "✓" : "✗";
}

describe.each(GATES)("a %s gate", (_, g, extra, want) => {
  test("takes the same inputs by every way of connecting", () => {
    const p = treeWith(g, extra);
    const candidates = linkCandidates(p, "G");
    const offered = (kind: InputKind) => (candidates.find((c) => c.id === EXISTING[kind].id)!.valid ? "✓" : "✗");
    const ways: Record<string, (kind: InputKind) => string> = {
      "menu entry": (kind) => byMenu(p, kind),
      // the menu's entries and the Enter and Tab keys add through the same action
      "add action": (kind) => byStore(p, kind, "add"),
      "picker row": offered,
      "picker pick": (kind) => byStore(p, kind, "picker"),
      "wire target": offered,
      "wire 引用": (kind) => byStore(p, kind, "wire 引用"),
      "wire 移动": (kind) => byStore(p, kind, "wire 移动"),
    };
    const got = Object.fromEntries(Object.entries(ways).map(([way, run]) => [way, INPUTS.map((k) => run(k)).join("")]));
    expect(got).toEqual(Object.fromEntries(Object.keys(ways).map((way) => [way, want])));
  });
});

test("a refused row of the picker and the wire says why", () => {
  const spare = linkCandidates(treeWith(GATES[5][1], GATES[5][2]), "G").find((c) => c.id === "H8")!;
  const inhibit = linkCandidates(treeWith(GATES[8][1], GATES[8][2]), "G").find((c) => c.id === "X8")!;
  expect([spare.reason, inhibit.reason]).toEqual(["SPARE 的主/备件须为基本事件，不能建为门或屋形事件", "禁门只能有 1 个输入（已满）"]);
});
