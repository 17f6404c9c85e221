import { chatSystemPrompt, methodologyRules, proposeSystemPrompt, systemReminder, toolNotAllowed } from "./prompts";
import { chatProfile, profileToolNames, proposeProfile, proposeRetryProfile } from "./profiles";
import { describeTree } from "./treeText";
import { fixtureProject } from "./testing";
import { project } from "../document/testing/projectBuilder";
import type { AgentToolCall } from "./toolTypes";

/** Each fragment occurs in the text, in this order. */
function expectInOrder(text: string, fragments: readonly string[]) {
  let at = 0;
  for (const f of fragments) {
    const found = text.indexOf(f, at);
    expect(found, f).toBeGreaterThanOrEqual(0);
    at = found + f.length;
  }
}

const RULE_TITLES = [
  "【逐层直接原因】",
  "【门的选择要有依据】",
  "【同层同粒度、或门下 MECE】",
  "【事件命名规范】",
  "【收口准则】",
  "【警惕共因失效】",
  "【概率数量级常识】",
  "【结构规模】",
];

test("the method: a heading and eight rules, each opening with its title", () => {
  expect(methodologyRules).toHaveLength(9);
  expect(methodologyRules[0]).toBe("—— 事故树专业方法论（按行业规范画树）——");
  methodologyRules.slice(1).forEach((rule, i) => expect(rule.startsWith(RULE_TITLES[i])).toBe(true));
  expect(methodologyRules.join("\n")).toContain("写「泄压阀卡死未开启」不写「泄压阀问题」");
});

test("the chat system text: its verbatim pieces in order, the tree last", () => {
  const p = fixtureProject();
  const text = chatSystemPrompt(p, { id: "M1", label: "中间" });
  expectInOrder(text, [
    "你是资深的安全评价与事故树（FTA）分析专家。请【主导】这次分析，像专家带工程师做安全评价那样引导用户。用中文。\n\n—— 事故树专业方法论（按行业规范画树）——",
    ...RULE_TITLES,
    "\n\n—— 动态故障树（DFT）方法论：识别到时序/冗余依赖时才用，且【先问后建】——",
    "【动态门何时用】",
    "【动态门要定量】",
    "【先问后建，绝不静默改动态】",
    "<system-reminder>…</system-reminder>",
    "【当前事故树快照 = 本回合开始时的基线】",
    "【展开一个未展开事件】",
    '【绝不要"只说不做"】',
    "【共享节点 / 共因事件很重要】",
    "【要用户在几个方案里拍板时，必须调用 ask_user，不要在正文里提问】",
    "先问您一下：",
    "【想先给用户过一眼？告诉他长按】",
    "「确认 / 跳过」",
    "clear_tree",
    "【面向用户的措辞】",
    "【不要在回复里重画整棵树】",
    "【回答结构问题必须先查、以返回为准】",
    "\n\n用户当前在画布上选中了节点 M1「中间」。",
    "\n\n当前事故树：\n" + describeTree(p),
  ]);
  expect(text.endsWith(describeTree(p))).toBe(true);
});

test("without a selection there is no selection sentence; an empty tree says so", () => {
  const text = chatSystemPrompt(project([]), null);
  expect(text).not.toContain("用户当前在画布上选中了节点");
  expect(text.endsWith("当前事故树：\n（当前是空树，尚无顶事件）")).toBe(true);
});

test("the proposal system text: no tree, six rules of its own", () => {
  const text = proposeSystemPrompt();
  expectInOrder(text, [
    "你是资深的安全评价与事故树（FTA）分析专家。这一轮只做一件事：为指定节点想几条【直接原因】，交给用户挑拣。用中文。\n\n—— 事故树专业方法论",
    "【结构规模】",
    "\n\n—— 这一轮的规矩 ——\n【只提案，不改树】",
    "【只给指定的那个节点】不要顺手给顶事件或别的节点也铺一层——别人自有别人的时候。",
    "【上下文不够就自己去取】",
    "【拿不准就问】",
    "【一次 3~5 条，宁缺毋滥】每条是可判定发生与否的具体事件，不是笼统类别；措辞与同层已有节点的粒度、风格保持一致。",
    "【面向用户的措辞】正文里用自然中文说法，不要写出工具的英文名。",
  ]);
  expect(text).not.toContain("当前事故树");
  expect(text).not.toContain("动态故障树");
});

test("the reminder verbatim", () => {
  expect(systemReminder).toBe(
    "<system-reminder>提醒（非新指令，遵循既有规则即可）：改动只通过调用工具生效，别只用文字叙述计划；不确定当前树的结构/编号就调 get_tree 或 get_node 核实，别凭记忆；要用户在多个方案间抉择就调 ask_user 给可点选项；若确已全部完成，简短收尾即可。</system-reminder>",
  );
});

describe("profiles", () => {
  const call = (name: string, args: Record<string, unknown>): AgentToolCall => ({ id: "x", name, args });

  test("the table", () => {
    const rows = [chatProfile, proposeProfile("M2"), proposeRetryProfile("M2")].map((p) => [
      p.name,
      p.toolChoice,
      p.isolated,
      p.maxRounds,
      p.search,
      profileToolNames(p).length,
    ]);
    expect(rows).toEqual([
      ["chat", null, false, 20, true, 20],
      ["propose:M2", "required", true, 12, false, 4],
      ["propose-retry:M2", "required", true, 3, false, 1],
    ]);
    expect(profileToolNames(proposeProfile("M2"))).toEqual(["ask_user", "propose_children", "get_node", "get_tree"]);
    expect(profileToolNames(proposeRetryProfile("M2"))).toEqual(["propose_children"]);
    expect(chatProfile.system).toBe(chatSystemPrompt);
    expect(proposeProfile("M2").system(fixtureProject())).toBe(proposeSystemPrompt());
  });

  test("the proposal guard and stop rule", () => {
    for (const profile of [proposeProfile("M2"), proposeRetryProfile("M2")]) {
      expect(profile.guard!(call("propose_children", { target_id: "M5" }))).toBe("这一轮是为 M2 补子节点，只能给它提案。别的节点等用户各自长按。");
      expect(profile.guard!(call("propose_children", { target_id: "M2" }))).toBeNull();
      expect(profile.guard!(call("get_tree", {}))).toBeNull();
      expect(profile.stopAfter!(call("propose_children", {}), { ok: true })).toBe(true);
      expect(profile.stopAfter!(call("propose_children", {}), { ok: false })).toBe(false);
      expect(profile.stopAfter!(call("ask_user", {}), { ok: true })).toBe(false);
    }
    expect(toolNotAllowed(profileToolNames(proposeProfile("M2")), "add_child")).toBe(
      "本轮只能用：ask_user、propose_children、get_node、get_tree。add_child 不在其中，别再试了。",
    );
  });
});
