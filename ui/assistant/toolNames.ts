// Tool names as the user reads them in the assistant's own text.

/** Tool name → the word shown in place of the name (and its argument list). */
export const toolNameLabels: Readonly<Record<string, string>> = {
  link_existing: "共享",
  add_child: "添加子事件",
  set_gate: "设置门类型",
  set_prob: "设置概率",
  rename: "重命名",
  move: "移动",
  add_condition: "添加条件事件",
  delete: "删除",
  clear_tree: "清空重建",
  compute: "计算",
  ask_user: "询问",
  propose_children: "提出候选",
  get_node: "查询节点",
};

const TOOL_NAME_PATTERN = new RegExp("\\b(" + Object.keys(toolNameLabels).join("|") + ")\\b(?:[ \\t]*\\([^)]*\\))?", "g");

/** Replaces every whole-word tool name, with an argument list right after it, by its word. */
export function replaceToolNames(text: string): string {
  return text.replace(TOOL_NAME_PATTERN, (_match, name: string) => toolNameLabels[name]);
}
