// The property panel with one node selected: its id and kind, its name, the
// sections its kind has, the AI's expansion and its deletion.
import { DOCUMENT_FIELD, typeInField } from "../document/typingGroup";
import { type ReactElement, useMemo } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { Project, TreeNode } from "../document/treeModel";
import { childrenOf, conditionChildOf, hasOwn, isGateNode, triggerChildOf } from "../document/treeModel";
import { isSpareStandby, spareRoleOf } from "../document/treeClassify";
import { panelKindNames } from "../document/nodeFacts";
import { theme } from "../drawing/theme";
import { layoutMainTree } from "../drawing/treeLayout";
import { requestAiExpand } from "./aiExpandRequest";
import { ConditionSection, FdepSections, GateTypeSection, InputOrderSection } from "./gateSections";
import { DormancySection, FailureDataSection, HouseStateSection } from "./leafSections";
import { chipStyle } from "./nodeWidgets";
import { NodeIdEditor } from "./NodeIdEditor";
import { type Confirm, Section, smallButton } from "./panelParts";

function occurrencesOf(project: Project, id: string): number {
  let n = 0;
  for (const i of layoutMainTree(project).instances) if (i.nodeId === id && i.xfer !== "out") n++;
  return n;
}

export function SingleNodePanel({
  project,
  node,
  path,
  onConfirm,
}: {
  project: Project;
  node: TreeNode;
  path: string[];
  onConfirm: (c: Confirm) => void;
}): ReactElement {
  const id = node.id;
  const gate = isGateNode(node);
  const fdep = gate && node.gate?.type === "fdep";
  const type = node.gate?.type;
  const occurrences = useMemo(() => occurrencesOf(project, id), [project, id]);
  const shared = occurrences > 1;
  const leafData = node.kind === "basic" || node.kind === "undeveloped" || node.kind === "conditional";
  return (
    <div>
      <NodeHeader project={project} node={node} fdep={fdep} />
      {shared ? (
        <div style={{ marginTop: 10, padding: "6px 8px", borderRadius: 6, color: "#7A5A12", background: "#FCF3DC", fontSize: 12 }}>
          {"此节点在 " + occurrences + " 处共享，编辑会同步到全部"}
        </div>
      ) : null}
      {fdep ? null : <NameSection node={node} />}
      {gate && !fdep ? <GateTypeSection node={node} /> : null}
      {fdep ? <FdepSections project={project} node={node} /> : null}
      {gate && (type === "pand" || type === "seq" || type === "spare") ? <InputOrderSection project={project} node={node} /> : null}
      {gate && !fdep ? <ConditionSection project={project} node={node} /> : null}
      {leafData ? <FailureDataSection project={project} node={node} /> : null}
      {isSpareStandby(project, id) ? <DormancySection node={node} /> : null}
      {node.kind === "house" ? <HouseStateSection node={node} /> : null}
      {fdep ? null : <AiSection node={node} />}
      <DeleteButtons project={project} node={node} path={path} occurrences={occurrences} onConfirm={onConfirm} />
    </div>
  );
}

function NodeHeader({ project, node, fdep }: { project: Project; node: TreeNode; fdep: boolean }): ReactElement {
  const store = useDocumentStore.getState();
  const id = node.id;
  const role = spareRoleOf(project, id);
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6, flexWrap: "wrap", fontSize: 15 }}>
      <NodeIdEditor nodeId={id} variant="panel" />
      {node.kind === "basic" || node.kind === "undeveloped" ? (
        <>
          <span style={{ color: theme.ink3 }}>·</span>
          <button
            type="button"
            title="基本事件：已经查到底的叶子"
            style={{ ...chipStyle(node.kind === "basic"), fontSize: 13 }}
            onClick={() => store.setLeafKind(id, "basic")}
          >
            基本事件
          </button>
          <button
            type="button"
            title="未展开事件：还可以再往下展开"
            style={{ ...chipStyle(node.kind === "undeveloped"), fontSize: 13 }}
            onClick={() => store.setLeafKind(id, "undeveloped")}
          >
            未展开事件
          </button>
        </>
      ) : (
        <span style={{ color: theme.ink2, fontSize: 12.5 }}>{"· " + (fdep ? "功能相关门" : panelKindNames[node.kind])}</span>
      )}
      {role ? (
        <span
          style={{
            fontSize: 11,
            padding: "1px 7px",
            borderRadius: 9,
            color: role.role === "primary" ? theme.accent : "#2A6FB0",
            background: role.role === "primary" ? "#FBEDF5" : "#EAF3FF",
          }}
        >
          {role.role === "primary" ? "主件" : "备件" + role.index}
        </span>
      ) : null}
    </div>
  );
}

function NameSection({ node }: { node: TreeNode }): ReactElement {
  const id = node.id;
  return (
    <Section title="名称">
      <input
        {...DOCUMENT_FIELD}
        aria-label="名称"
        value={node.label}
        onChange={(e) => {
          const label = e.target.value;
          typeInField(e.currentTarget, () => useDocumentStore.getState().rename(id, label));
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
        }}
        style={{ width: "100%", boxSizing: "border-box", padding: "5px 8px" }}
      />
    </Section>
  );
}

function AiSection({ node }: { node: TreeNode }): ReactElement {
  return (
    <Section title="AI">
      <div style={{ display: "flex", gap: 6 }}>
        <button type="button" style={{ ...smallButton, color: theme.accent }} onClick={() => requestAiExpand(node.id, node.label, "direct")}>
          ✦ 展开一层
        </button>
        <button type="button" style={{ ...smallButton, color: theme.accent }} onClick={() => requestAiExpand(node.id, node.label, "full")}>
          ✦ 整棵子树
        </button>
      </div>
    </Section>
  );
}

/** Deletes the node here (asking first when it has children of its own), or, when it is shared, everywhere. */
function DeleteButtons({
  project,
  node,
  path,
  occurrences,
  onConfirm,
}: {
  project: Project;
  node: TreeNode;
  path: string[];
  occurrences: number;
  onConfirm: (c: Confirm) => void;
}): ReactElement {
  const id = node.id;
  const shared = occurrences > 1;
  const root = path.length === 1;
  const floating = !!project.floatingRoots && hasOwn(project.floatingRoots, id);
  const condition = conditionChildOf(node);
  const trigger = triggerChildOf(node);
  const ordinary = childrenOf(node).filter((c) => c !== condition && c !== trigger);
  return (
    <div style={{ marginTop: 18, display: "flex", flexDirection: "column", gap: 6 }}>
      <button
        type="button"
        disabled={root}
        style={{ ...smallButton, color: root ? "#B4BCC8" : "#B0403A" }}
        onClick={() => {
          const s = useDocumentStore.getState();
          if (!shared && node.kind !== "top" && ordinary.length > 0) {
            onConfirm({
              title: "删除 " + id + " ?",
              desc: "「" + (node.label || id) + "」有 " + ordinary.length + " 个子节点",
              onDelete: () => useDocumentStore.getState().deleteNode(id),
              onKeep: () => useDocumentStore.getState().deleteKeepChildren(id),
            });
          } else s.unlinkAt(path);
        }}
      >
        删除节点
      </button>
      {shared && node.kind !== "top" && !floating ? (
        <button
          type="button"
          style={{ ...smallButton, background: "#B0403A", color: "#fff", borderColor: "#B0403A" }}
          onClick={() =>
            onConfirm({
              title: "从所有位置删除 " + id + " ?",
              desc: "此节点在 " + occurrences + " 处共享，将全部删除。",
              label: "删除",
              onDelete: () => useDocumentStore.getState().deleteEverywhere(id),
            })
          }
        >
          {"从所有位置删除（" + occurrences + " 处）"}
        </button>
      ) : null}
    </div>
  );
}
