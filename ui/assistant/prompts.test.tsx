// @vitest-environment jsdom
// What the texts the model reads must say and must not: the rules they state
// (by their titles, in order), the tools and parameters they name (each one
// offered, each value one the tool takes), the program's own words they quote
// (the confirmation buttons, the tree text's notation), and their language.
import { chatSystemPrompt, methodologyRules, proposalTargetRefusal, proposeSystemPrompt, systemReminder, toolNotAllowed } from "./prompts";
import { chatProfile, profileToolNames, proposeProfile, proposeRetryProfile } from "./profiles";
import { normalizeProposals } from "./proposeChildren";
import { proposalRequest } from "./proposalTexts";
import { ConfirmCard } from "./panel/ConfirmCard";
import { describeTree, queryNode } from "./treeText";
import { type ToolSchema, toolNameOf, toolSchemas } from "./toolSchemas";
import { fixtureProject } from "./testing";
import { project } from "../document/testing/projectBuilder";
import { cleanup, render } from "../shell/testing/render";
import type { AgentToolCall } from "./toolTypes";

afterEach(() => cleanup());

/** Each fragment occurs in the text, in this order. */
function expectInOrder(text: string, fragments: readonly string[]) {
  let at = 0;
  for (const f of fragments) {
    const found = text.indexOf(f, at);
    expect(found, f).toBeGreaterThanOrEqual(0);
    at = found + f.length;
  }
}

/** The paragraph (line) of the text that opens with the title. */
function ruleOf(text: string, title: string): string {
  const line = text.split("\n").find((l) => l.startsWith(title));
  if (line === undefined) throw new Error(`no rule opens with ${title}`);
  return line;
}

/** Every Latin word of a text, whole: tool names with their underscores, name=value pairs, a hyphenated tag. */
function latinMatches(text: string): string[] {
  return text.match(/(?<![A-Za-z0-9_])[A-Za-z][A-Za-z0-9_]*(?:[-=][A-Za-z0-9_]+)*/g) ?? [];
}

/** The Latin words of a text, once each. */
const latinWords = (text: string): string[] => [...new Set(latinMatches(text))];

const allToolNames = new Set(toolSchemas.map(toolNameOf));
const toolsNamedIn = (text: string) => latinWords(text).filter((w) => allToolNames.has(w));

/**
 * The words the tools give a text the model reads: their names, their
 * parameters and the values these take (a gate type also in capitals, as
 * the rules write it), true and false where a parameter is a boolean.
 */
function toolVocabulary(tools: readonly ToolSchema[]): { names: Set<string>; words: Set<string>; pairs: Set<string> } {
  const names = new Set(tools.map(toolNameOf));
  const words = new Set(names);
  const pairs = new Set<string>();
  for (const { function: f } of tools) {
    for (const [param, schema] of Object.entries(f.parameters.properties)) {
      words.add(param);
      if (schema.type === "boolean") ["true", "false"].forEach((v) => words.add(v));
      for (const value of schema.enum ?? []) {
        words.add(value);
        words.add(value.toUpperCase());
        pairs.add(`${param}=${value}`);
      }
    }
  }
  return { names, words, pairs };
}

// The field's own abbreviations (fault tree analysis, dynamic fault tree,
// mutually exclusive and collectively exhaustive, the FDEP gate no tool builds).
const FIELD_TERMS = new Set(["FTA", "DFT", "MECE", "FDEP"]);
const reminderTag = /^<([a-z-]+)>/.exec(systemReminder)![1];

/**
 * Every Latin word of the text is a tool, a parameter or a value the tools
 * offer, a field abbreviation, the reminder's tag, a single letter (an id
 * prefix, a variable), a node id or the tree text's own notation (of the
 * tests' project), or a field of a tool's answer: the text is Chinese and
 * names nothing the program does not have.
 */
function expectOnlyKnownLatin(text: string, tools: readonly ToolSchema[], extra: readonly string[] = []) {
  const { words, pairs } = toolVocabulary(tools);
  const treeText = describeTree(fixtureProject());
  const ids = Object.keys(fixtureProject().tree.nodes);
  const unknown = latinWords(text).filter((w) => {
    if (w.length === 1 || words.has(w) || FIELD_TERMS.has(w) || w === reminderTag || ids.includes(w) || extra.includes(w)) return false;
    if (w.includes("=")) return !pairs.has(w) && !treeText.includes(w);
    return true;
  });
  expect(unknown).toEqual([]);
}

/** Han characters make up most of the letters of the text, the tools' names and the reminder's tag aside. */
function expectChinese(text: string) {
  const words = latinMatches(text).filter((w) => !allToolNames.has(w) && w !== reminderTag);
  const han = text.match(/\p{Script=Han}/gu)?.length ?? 0;
  const latin = words.join("").match(/[A-Za-z]/g)?.length ?? 0;
  expect(han / (han + latin)).toBeGreaterThan(0.8);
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
const DYNAMIC_TITLES = ["【动态门何时用】", "【动态门要定量】", "【先问后建，绝不静默改动态】"];
const PROPOSAL_TITLES = [
  "【只提案，不改树】",
  "【只给指定的那个节点】",
  "【上下文不够就自己去取】",
  "【拿不准就问】",
  "【一次 3~5 条，宁缺毋滥】",
  "【面向用户的措辞】",
];

const chatTools = chatProfile.tools;
const proposalTools = proposeProfile("M2").tools;

test("the method: a heading and then its eight rules, each opening with its title; the naming rule shows a good and a bad name", () => {
  expect(methodologyRules[0]).toMatch(/^—— 事故树专业方法论.*——$/);
  expect(methodologyRules.slice(1).map((rule) => /^【[^】]+】/.exec(rule)?.[0])).toEqual(RULE_TITLES);
  expect(ruleOf(methodologyRules.join("\n"), "【事件命名规范】")).toMatch(/写「[^」]+」不写「[^」]+」/);
  // the rule on the inhibit gate names the tool and the value that build one
  expect(ruleOf(methodologyRules.join("\n"), "【门的选择要有依据】")).toContain("set_gate 设 gate=inhibit");
  expectChinese(methodologyRules.join("\n"));
});

describe("the chat system text", () => {
  const p = fixtureProject();
  const text = chatSystemPrompt(p, { id: "M1", label: "中间" });

  test("the expert's role and the language first, then the method, the dynamic rules, the working rules, the selection, the tree last", () => {
    const opening = text.split("\n")[0];
    expectInOrder(opening, ["事故树（FTA）分析专家", "【主导】", "用中文。"]);
    expectInOrder(text, [
      opening + "\n\n" + methodologyRules[0],
      ...RULE_TITLES,
      "\n\n—— 动态故障树（DFT）方法论",
      "【先问后建】——",
      ...DYNAMIC_TITLES,
      `<${reminderTag}>…</${reminderTag}>`,
      "【当前事故树快照 = 本回合开始时的基线】",
      "【展开一个未展开事件】",
      '【绝不要"只说不做"】',
      "【共享节点 / 共因事件很重要】",
      "【要用户在几个方案里拍板时，必须调用 ask_user，不要在正文里提问】",
      "【想先给用户过一眼？告诉他长按】",
      "【面向用户的措辞】",
      "【不要在回复里重画整棵树】",
      "【回答结构问题必须先查、以返回为准】",
      "\n\n用户当前在画布上选中了节点 M1「中间」。",
      "\n\n当前事故树：\n" + describeTree(p),
    ]);
    expect(text.endsWith(describeTree(p))).toBe(true);
    expectChinese(text);
  });

  test("it names only tools the chat offers, with parameters and values they take, and no proposal tool", () => {
    expect(toolsNamedIn(text).filter((name) => !profileToolNames(chatProfile).includes(name))).toEqual([]);
    expect(toolsNamedIn(text)).toEqual(
      expect.arrayContaining(["set_gate", "ask_user", "get_tree", "get_node", "add_child", "set_house_state", "link_existing", "clear_tree", "delete"]),
    );
    // it says the chat has no proposal tool: the chat indeed offers none
    expect(ruleOf(text, "【想先给用户过一眼？告诉他长按】")).toContain("没有提案工具");
    expect(profileToolNames(chatProfile)).not.toContain("propose_children");
    expectOnlyKnownLatin(text, chatTools, Object.keys(queryNode(p, { id: "M1" }).data as object));
  });

  test("its rules quote the program: the answer fields of get_node, the confirmation buttons, the tree text's notation, the gates no tool builds", () => {
    const answer = queryNode(p, { id: "M1" }).data as Record<string, unknown>;
    const structure = ruleOf(text, "【回答结构问题必须先查、以返回为准】");
    for (const field of ["parents", "children"]) {
      expect(structure).toContain(field);
      expect(answer).toHaveProperty(field);
    }
    const card = render(<ConfirmCard docId="d" summary="删除 X1" />).container;
    const [skip, confirm] = [...card.querySelectorAll("button")].map((b) => b.textContent);
    expect(text).toContain(`「${confirm} / ${skip}」`);
    // a house event shows as state=1/0 in the tree text the rules point to
    expect(ruleOf(text, "【当前事故树快照 = 本回合开始时的基线】")).toContain("state=1/0");
    expect(describeTree(p)).toContain("state=1");
    // the rules build PAND, SEQ and SPARE with the tools but not FDEP: no tool takes it
    const gateValues = toolSchemas.flatMap((t) => t.function.parameters.properties.gate?.enum ?? []);
    expect(ruleOf(text, "【动态门何时用】")).toMatch(/FDEP 不用工具搭建/);
    expect(gateValues).toEqual(expect.arrayContaining(["pand", "seq", "spare", "inhibit"]));
    expect(gateValues).not.toContain("fdep");
  });

  test("the rule on choices hands them to ask_user with its options, in the same reply, never as a question in the text", () => {
    const rule = ruleOf(text, "【要用户在几个方案里拍板时，必须调用 ask_user，不要在正文里提问】");
    expectInOrder(rule, ["同一次回复里调用 ask_user", "2~4 个选项", "不要在正文里提问", "「先问您一下：」", "multi_select 设为 true"]);
    expect(toolSchemas.find((t) => toolNameOf(t) === "ask_user")!.function.parameters.properties).toHaveProperty("multi_select");
  });
});

test("without a selection there is no selection sentence; an empty tree says so", () => {
  const text = chatSystemPrompt(project([]), null);
  expect(text).not.toContain("用户当前在画布上选中了节点");
  expect(text.endsWith("当前事故树：\n（当前是空树，尚无顶事件）")).toBe(true);
});

describe("the proposal system text", () => {
  const text = proposeSystemPrompt();
  const ownRules = text.slice(text.indexOf("—— 这一轮的规矩 ——"));

  test("the role of this one task and the language, the method, then six rules of its own; no tree and no dynamic rules", () => {
    const opening = text.split("\n")[0];
    expectInOrder(opening, ["事故树（FTA）分析专家", "这一轮只做一件事", "【直接原因】", "用中文。"]);
    expectInOrder(text, [opening + "\n\n" + methodologyRules[0], ...RULE_TITLES, "\n\n—— 这一轮的规矩 ——\n", ...PROPOSAL_TITLES]);
    expect(ruleOf(text, "【只给指定的那个节点】")).toMatch(/不要顺手给顶事件或别的节点/);
    expect(ruleOf(text, "【面向用户的措辞】")).toContain("不要写出工具的英文名");
    expect(text).not.toContain("当前事故树");
    expect(text).not.toContain("动态故障树");
    expectChinese(text);
  });

  test("its own rules name only the proposal tools and no editing tool; the method's tools all exist", () => {
    expect(toolsNamedIn(ownRules)).toEqual(expect.arrayContaining(["propose_children", "get_tree", "get_node", "ask_user"]));
    expect(toolsNamedIn(ownRules).filter((name) => !profileToolNames(proposeProfile("M2")).includes(name))).toEqual([]);
    expect(ruleOf(text, "【只提案，不改树】")).toContain("没有编辑工具");
    // the method is the chat's, so it may name a tool this turn does not offer, but only a real one
    expectOnlyKnownLatin(ownRules, proposalTools);
    expectOnlyKnownLatin(text, toolSchemas);
  });

  test("the count it asks for is what propose_children keeps", () => {
    const [low, high] = /【一次 (\d+)~(\d+) 条/.exec(text)!.slice(1).map(Number);
    const candidates = (n: number) => Array.from({ length: n }, (_, i) => ({ label: `原因${i}` }));
    expect(normalizeProposals(candidates(high + 1))).toHaveLength(high);
    expect(normalizeProposals(candidates(high))).toHaveLength(high);
    const described = toolSchemas.find((t) => toolNameOf(t) === "propose_children")!.function.parameters.properties.children.description;
    expect(described).toContain(`${low}~${high} 条候选`);
    expect(ruleOf(text, "【一次 3~5 条，宁缺毋滥】")).toMatch(/具体事件.*不是笼统类别.*粒度/);
  });

  test("the request of a proposal turn names only the proposal tools", () => {
    const request = proposalRequest(fixtureProject(), "D1")!.api;
    expect(toolsNamedIn(request).sort()).toEqual(profileToolNames(proposeProfile("D1")).slice().sort());
    expectOnlyKnownLatin(request, proposalTools);
  });
});

test("the reminder: in its tag, not a new instruction, pointing at tools the chat offers", () => {
  expect(systemReminder).toMatch(new RegExp(`^<${reminderTag}>[^<>]+</${reminderTag}>$`));
  expect(systemReminder).toContain("非新指令");
  expect(toolsNamedIn(systemReminder).sort()).toEqual(["ask_user", "get_node", "get_tree"]);
  expectOnlyKnownLatin(systemReminder, chatTools);
  expectChinese(systemReminder);
  // the chat's rules tell the model what the tag means
  expect(chatSystemPrompt(fixtureProject(), null)).toMatch(
    new RegExp(`<${reminderTag}>…</${reminderTag}> 标签中的内容是系统的提醒，不是用户说的话，也不是新的指令`),
  );
});

describe("profiles", () => {
  const call = (name: string, args: Record<string, unknown>): AgentToolCall => ({ id: "x", name, args });

  test("the table", () => {
    const rows = [chatProfile, proposeProfile("M2"), proposeRetryProfile("M2")].map((p) => [p.name, p.toolChoice, p.isolated, p.maxRounds, p.search]);
    expect(rows).toEqual([
      ["chat", null, false, 20, true],
      ["propose:M2", "required", true, 12, false],
      ["propose-retry:M2", "required", true, 3, false],
    ]);
    // the chat offers every tool but the proposal tool, in the schemas' order
    expect(profileToolNames(chatProfile)).toEqual(toolSchemas.map(toolNameOf).filter((name) => name !== "propose_children"));
    expect(profileToolNames(proposeProfile("M2"))).toEqual(["ask_user", "propose_children", "get_node", "get_tree"]);
    expect(profileToolNames(proposeRetryProfile("M2"))).toEqual(["propose_children"]);
    expect(chatProfile.system).toBe(chatSystemPrompt);
    expect(proposeProfile("M2").system(fixtureProject())).toBe(proposeSystemPrompt());
  });

  test("the proposal guard and stop rule", () => {
    for (const profile of [proposeProfile("M2"), proposeRetryProfile("M2")]) {
      const refusal = profile.guard!(call("propose_children", { target_id: "M5" }));
      expect(refusal).toBe(proposalTargetRefusal("M2"));
      expect(profile.guard!(call("propose_children", { target_id: "M2" }))).toBeNull();
      expect(profile.guard!(call("get_tree", {}))).toBeNull();
      expect(profile.stopAfter!(call("propose_children", {}), { ok: true })).toBe(true);
      expect(profile.stopAfter!(call("propose_children", {}), { ok: false })).toBe(false);
      expect(profile.stopAfter!(call("ask_user", {}), { ok: true })).toBe(false);
    }
    // the refusal names the turn's target, not the node asked for, and sends the others to a long press of their own
    const refusal = proposalTargetRefusal("M2");
    expectInOrder(refusal, ["M2", "只能给它提案", "长按"]);
    expect(refusal).not.toContain("M5");
    // a tool outside the list: the refusal lists the allowed ones in order, names the refused one, and says not to retry
    const allowed = profileToolNames(proposeProfile("M2"));
    const notAllowed = toolNotAllowed(allowed, "add_child");
    expectInOrder(notAllowed, [allowed.join("、"), "add_child", "别再试"]);
    expectOnlyKnownLatin(notAllowed, toolSchemas);
  });
});
