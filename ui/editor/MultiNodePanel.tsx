// The property panel with several nodes selected: batch edits of the selected
// leaves' kind and failure data, and the deletion of all of them.
import type { ReactElement } from "react";
import { useDocumentStore } from "../document/documentStore";
import { leafSelection } from "../document/bulkLeafEdits";
import type { Project, TreeNode } from "../document/treeModel";
import { theme } from "../drawing/theme";
import { NumberInput, SegmentedControl, commonValue } from "./nodeWidgets";
import { type Confirm, PROB_MODES, Section, smallButton } from "./panelParts";

/** With leaves of both modes selected, says which of them take the batch value as λ and which as q. */
function MixedModesNote({ nodes }: { nodes: TreeNode[] }): ReactElement {
  const rates = nodes.filter((n) => n.probMode === "rate").length;
  return (
    <div data-testid="batch-mixed-modes" style={{ marginTop: 6, fontSize: 11, lineHeight: 1.5, color: theme.warn }}>
      {"模式不同：填入的数值作为失效率 λ 写入 " + rates + " 个叶子，作为固定概率 q 写入 " + (nodes.length - rates) + " 个叶子；可先在上方统一模式"}
    </div>
  );
}

export function MultiNodePanel({ project, paths, onConfirm }: { project: Project; paths: string[][]; onConfirm: (c: Confirm) => void }): ReactElement {
  const store = useDocumentStore.getState();
  const ids = [...new Set(paths.map((p) => p[p.length - 1]))];
  const sel = leafSelection(project, ids);
  const kindNodes = sel.leafKind.map((id) => project.tree.nodes[id]);
  const probNodes = sel.prob.map((id) => project.tree.nodes[id]);
  const kind = commonValue(kindNodes, (n) => n.kind);
  const mode = commonValue(probNodes, (n) => n.probMode ?? "fixed");
  const value = commonValue(probNodes, (n) => (n.probMode === "rate" ? n.rate : n.prob) ?? null);
  const scope = (n: number, unit: string, mixed: boolean) => (
    <div style={{ fontSize: 11, color: theme.ink3, marginBottom: 4 }}>
      {"作用于 "}
      <b>{n}</b>
      {" " + unit + (mixed ? " · 混合" : "")}
    </div>
  );
  return (
    <div>
      <div style={{ fontSize: 15, fontWeight: 700 }}>{"已选 " + paths.length + " 个节点"}</div>
      {sel.leafKind.length > 0 ? (
        <Section title="事件类型">
          {scope(sel.leafKind.length, "个圆叶", kind === "mixed")}
          <SegmentedControl
            value={kind === "mixed" ? null : (kind as string)}
            options={[
              { v: "basic", t: "基本事件" },
              { v: "undeveloped", t: "未展开事件" },
            ]}
            onChange={(k) => store.setLeafKindMany(sel.leafKind, k as "basic" | "undeveloped")}
            testIdPrefix="batch-kind"
          />
        </Section>
      ) : null}
      {sel.prob.length > 0 ? (
        <Section title="概率">
          {scope(sel.prob.length, "个叶子", mode === "mixed")}
          <SegmentedControl
            value={mode === "mixed" ? null : mode}
            options={PROB_MODES}
            onChange={(m) => store.setProbModeMany(sel.prob, m)}
            testIdPrefix="batch-mode"
          />
          <div style={{ marginTop: 6 }}>
            <NumberInput
              aria-label="批量失效数据值"
              value={value === "mixed" ? undefined : value}
              placeholder={value === "mixed" ? "（各不相同）" : "（未填）"}
              min={0}
              onChange={(v) => {
                if (v !== undefined) useDocumentStore.getState().setProbMany(sel.prob, v);
              }}
            />
          </div>
          {mode === "mixed" ? <MixedModesNote nodes={probNodes} /> : null}
        </Section>
      ) : null}
      <button
        type="button"
        style={{ ...smallButton, marginTop: 16, width: "100%", color: "#B0403A", borderColor: "#B0403A" }}
        onClick={() =>
          onConfirm({
            title: "删除选中节点 ?",
            desc: "删除选中的 " + ids.length + " 个节点及其子树？",
            label: "删除",
            onDelete: () => useDocumentStore.getState().deleteMany(ids),
          })
        }
      >
        {"删除选中（" + ids.length + "）"}
      </button>
    </div>
  );
}
