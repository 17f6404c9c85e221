// Shows and edits the selected node beside the canvas, or batch edits of the
// leaves when several nodes are selected. Every edit is one store action.
import { DOCUMENT_FIELD, typeInField } from "../document/typingGroup";
import { type CSSProperties, type ReactElement, type ReactNode, useMemo, useState } from "react";
import { useDocumentStore } from "../document/documentStore";
import { leafSelection } from "../document/bulkLeafEdits";
import { formatProb } from "../document/probFormat";
import type { GateSpec, GateTypeName, ProbMode, Project, TreeNode } from "../document/treeModel";
import { childrenOf, conditionChildOf, hasOwn, isGateNode, nodeOf, triggerChildOf } from "../document/treeModel";
import { isSpareStandby, spareRoleOf } from "../document/treeClassify";
import { requestAiExpand } from "./aiExpandRequest";
import { DeleteConfirmDialog, GatePicker, NumberInput, SegmentedControl, VoteKEditor, chipStyle, commonValue } from "./nodeWidgets";
import { NodeIdEditor } from "./NodeIdEditor";
import { effectiveProb, panelKindNames } from "../document/nodeFacts";
import { MONO_FONT, theme } from "../drawing/theme";
import { layoutMainTree } from "../drawing/treeLayout";
import { useUiStore } from "../shell/uiStore";
import { useActiveDocSelect as useActiveDoc } from "../shell/useActiveDocSelect";

const caption: CSSProperties = { fontSize: 11.5, color: theme.ink2, margin: "12px 0 4px" };
const smallButton: CSSProperties = {
  border: `1px solid ${theme.line}`,
  background: "#fff",
  borderRadius: 5,
  padding: "3px 8px",
  font: "inherit",
  fontSize: 12,
  cursor: "pointer",
  whiteSpace: "nowrap",
  flex: "none",
};
const PROB_MODES = [
  { v: "fixed" as ProbMode, t: "固定概率 q" },
  { v: "rate" as ProbMode, t: "失效率 λ" },
];

function Section({ title, children }: { title: string; children: ReactNode }): ReactElement {
  return (
    <div>
      <div style={caption}>{title}</div>
      {children}
    </div>
  );
}

type Confirm = { title: string; desc?: string; onDelete: () => void; onKeep?: () => void; label?: string };

export function PropertyPanel(): ReactElement {
  const project = useActiveDoc((d) => d?.project ?? null);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? null);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  let body: ReactElement;
  if (!project) body = <Empty />;
  else if (selectedPaths && selectedPaths.length > 1) body = <MultiPanel project={project} paths={selectedPaths} onConfirm={setConfirm} />;
  else {
    const id = selectedPath?.[selectedPath.length - 1];
    const node = id ? nodeOf(project, id) : undefined;
    body = node && selectedPath ? <SinglePanel key={node.id} project={project} node={node} path={selectedPath} onConfirm={setConfirm} /> : <Empty />;
  }
  return (
    <div data-testid="property-panel" style={{ fontSize: 13, color: theme.ink }}>
      {body}
      {confirm ? (
        <DeleteConfirmDialog
          title={confirm.title}
          desc={confirm.desc}
          confirmLabel={confirm.label}
          onCancel={() => setConfirm(null)}
          onDeleteSubtree={() => {
            confirm.onDelete();
            setConfirm(null);
          }}
          onKeepChildren={
            confirm.onKeep
              ? () => {
                  confirm.onKeep!();
                  setConfirm(null);
                }
              : undefined
          }
        />
      ) : null}
    </div>
  );
}

/** With leaves of both modes selected, says which of them take the batch value as λ and which as q. */
function MixedModesNote({ nodes }: { nodes: TreeNode[] }): ReactElement {
  const rates = nodes.filter((n) => n.probMode === "rate").length;
  return (
    <div data-testid="batch-mixed-modes" style={{ marginTop: 6, fontSize: 11, lineHeight: 1.5, color: theme.warn }}>
      {"模式不同：填入的数值作为失效率 λ 写入 " + rates + " 个叶子，作为固定概率 q 写入 " + (nodes.length - rates) + " 个叶子；可先在上方统一模式"}
    </div>
  );
}

function Empty(): ReactElement {
  return <div style={{ color: theme.ink3, padding: "24px 0", textAlign: "center" }}>未选中节点</div>;
}

function MultiPanel({ project, paths, onConfirm }: { project: Project; paths: string[][]; onConfirm: (c: Confirm) => void }): ReactElement {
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

function occurrencesOf(project: Project, id: string): number {
  let n = 0;
  for (const i of layoutMainTree(project).instances) if (i.nodeId === id && i.xfer !== "out") n++;
  return n;
}

function SinglePanel({ project, node, path, onConfirm }: { project: Project; node: TreeNode; path: string[]; onConfirm: (c: Confirm) => void }): ReactElement {
  const store = useDocumentStore.getState();
  const openLinkPicker = useUiStore((s) => s.openLinkPicker);
  const id = node.id;
  const gate = isGateNode(node);
  const fdep = gate && node.gate?.type === "fdep";
  const condition = conditionChildOf(node);
  const trigger = triggerChildOf(node);
  const ordinary = childrenOf(node).filter((c) => c !== condition && c !== trigger);
  const occurrences = useMemo(() => occurrencesOf(project, id), [project, id]);
  const shared = occurrences > 1;
  const root = path.length === 1;
  const role = spareRoleOf(project, id);
  const label = (cid: string) => nodeOf(project, cid)?.label || cid;

  const header = (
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

  const parts: ReactElement[] = [];
  if (shared) {
    parts.push(
      <div key="shared" style={{ marginTop: 10, padding: "6px 8px", borderRadius: 6, color: "#7A5A12", background: "#FCF3DC", fontSize: 12 }}>
        {"此节点在 " + occurrences + " 处共享，编辑会同步到全部"}
      </div>,
    );
  }
  if (!fdep) {
    parts.push(
      <Section key="name" title="名称">
        <input
          {...DOCUMENT_FIELD}
          aria-label="名称"
          value={node.label}
          onChange={(e) => {
            const label = e.target.value;
            typeInField(e.currentTarget, () => store.rename(id, label));
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
          style={{ width: "100%", boxSizing: "border-box", padding: "5px 8px" }}
        />
      </Section>,
    );
  }
  if (gate && !fdep) {
    const type = (node.gate?.type ?? "or") as GateTypeName;
    const inputs = childrenOf(node).filter((c) => c !== condition).length;
    parts.push(
      <Section key="gate" title="下级逻辑门">
        <GatePicker
          value={type}
          inhibitDisabled={inputs > 1}
          onPick={(t) => {
            const s = useDocumentStore.getState();
            if (t === "inhibit") {
              s.setGateType(id, { type: "inhibit" });
              if (!condition) useDocumentStore.getState().addCondition(id);
            } else if (t === "vote") s.setGateType(id, { type: "vote", k: node.gate?.k ?? 2 } as GateSpec);
            else s.setGateType(id, { type: t });
          }}
        />
        {condition && (type === "and" || type === "or") ? (
          <div style={{ fontSize: 11.5, color: theme.ink2, marginTop: 4 }}>{"已附条件 → " + (type === "and" ? "条件与门" : "条件或门")}</div>
        ) : null}
        {type === "vote" ? (
          <div style={{ marginTop: 8 }}>
            <VoteKEditor k={node.gate?.k ?? 2} n={inputs} onChange={(k) => store.setGateType(id, { type: "vote", k })} />
          </div>
        ) : null}
      </Section>,
    );
  }
  if (fdep) {
    parts.push(
      <Section key="trigger" title="触发事件（失效即强制从属失效）">
        {trigger ? <ChildLine id={trigger} label={label(trigger)} removeLabel="移除触发事件" onRemove={() => store.unlinkAt([id, trigger])} /> : null}
        <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
          <button type="button" style={smallButton} onClick={() => openLinkPicker(id, "trigger")}>
            引用事件…
          </button>
          <button type="button" style={smallButton} onClick={() => store.addTriggerEvent(id)}>
            基本事件
          </button>
          <button type="button" style={smallButton} onClick={() => store.addTriggerGate(id)}>
            中间事件
          </button>
        </div>
      </Section>,
      <Section key="deps" title="从属事件（与此 FDEP 关联的受控事件）">
        {childrenOf(node)
          .filter((c) => c !== trigger)
          .map((c) => (
            <ChildLine key={c} id={c} label={label(c)} removeLabel={"移除 " + c} onRemove={() => store.unlinkAt([id, c])} />
          ))}
        <button type="button" style={{ ...smallButton, width: "100%" }} onClick={() => openLinkPicker(id, "dependent")}>
          引用事件…
        </button>
      </Section>,
    );
  }
  const type = node.gate?.type;
  if (gate && (type === "pand" || type === "seq" || type === "spare")) {
    const order = childrenOf(node).filter((c) => c !== condition);
    if (order.length > 0) {
      parts.push(
        <Section key="order" title="子事件顺序（左→右=失效顺序）">
          {order.map((c, i) => (
            <div key={c} style={{ display: "flex", alignItems: "center", gap: 6, padding: "2px 0" }}>
              <span
                style={{ width: 18, height: 18, borderRadius: 9, background: theme.accent, color: "#fff", fontSize: 10, display: "grid", placeItems: "center" }}
              >
                {i + 1}
              </span>
              <span style={{ flex: 1 }}>{label(c)}</span>
              <button type="button" aria-label={c + " 上移"} disabled={i === 0} style={smallButton} onClick={() => store.reorderChild(id, c, "up")}>
                ↑
              </button>
              <button
                type="button"
                aria-label={c + " 下移"}
                disabled={i === order.length - 1}
                style={smallButton}
                onClick={() => store.reorderChild(id, c, "down")}
              >
                ↓
              </button>
            </div>
          ))}
        </Section>,
      );
    }
  }
  if (gate && !fdep) {
    parts.push(
      <Section key="cond" title="条件">
        {condition ? (
          <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
            <span style={{ fontFamily: MONO_FONT, fontWeight: 600 }}>{condition}</span>
            <span style={{ flex: 1 }}>{nodeOf(project, condition)?.label ?? ""}</span>
            <button type="button" style={smallButton} onClick={() => store.removeCondition(id)}>
              移除条件
            </button>
          </div>
        ) : (
          <button
            type="button"
            style={{ ...smallButton, width: "100%", border: `1px dashed ${theme.accent}`, color: theme.accent }}
            onClick={() => store.addCondition(id)}
          >
            ＋ 添加条件事件
          </button>
        )}
      </Section>,
    );
  }
  if (node.kind === "basic" || node.kind === "undeveloped" || node.kind === "conditional") {
    parts.push(<FailureData key="data" project={project} node={node} />);
  }
  if (isSpareStandby(project, id)) {
    const a = node.dormancy ?? 0;
    const choice = a === 0 ? "cold" : a === 1 ? "hot" : "warm";
    parts.push(
      <Section key="dorm" title="休眠因子 α（待命时失效倾向）">
        <SegmentedControl
          value={choice}
          options={[
            { v: "cold", t: "冷备 0" },
            { v: "warm", t: "温备" },
            { v: "hot", t: "热备 1" },
          ]}
          onChange={(v) => {
            if (v === "cold") store.setDormancy(id, 0);
            else if (v === "hot") store.setDormancy(id, 1);
            else if (choice !== "warm") store.setDormancy(id, 0.5);
          }}
          testIdPrefix="dormancy"
        />
        <input
          aria-label="休眠因子 α"
          type="range"
          min={0}
          max={1}
          step={0.01}
          value={a}
          onChange={(e) => store.setDormancy(id, Number(e.target.value))}
          style={{ width: "100%" }}
        />
        <div style={{ display: "flex", justifyContent: "space-between", gap: 12, fontSize: 10.5, color: theme.ink3 }}>
          <span>冷 0 · 待命不失效</span>
          <span>热 1 · 同主件率</span>
        </div>
        <div style={{ textAlign: "center", fontSize: 11.5, color: theme.ink2, fontWeight: 600, marginTop: 2 }}>{"α = " + a.toFixed(2)}</div>
      </Section>,
    );
  }
  if (node.kind === "house") {
    const on = node.state !== false;
    const stateButton = (active: boolean): CSSProperties => ({
      ...smallButton,
      flex: 1,
      ...(active ? { background: theme.accent, color: "#fff", borderColor: theme.accent } : {}),
    });
    parts.push(
      <Section key="house" title="开关状态">
        <div style={{ display: "flex", gap: 6 }}>
          <button type="button" style={stateButton(on)} onClick={() => store.setHouseState(id, true)}>
            发生 (1)
          </button>
          <button type="button" style={stateButton(!on)} onClick={() => store.setHouseState(id, false)}>
            不发生 (0)
          </button>
        </div>
        <div style={{ fontSize: 11, color: theme.ink3, marginTop: 4 }}>正常预期事件：置 0 时其所在与门分支不参与计算</div>
      </Section>,
    );
  }
  if (!fdep) {
    parts.push(
      <Section key="ai" title="AI">
        <div style={{ display: "flex", gap: 6 }}>
          <button type="button" style={{ ...smallButton, color: theme.accent }} onClick={() => requestAiExpand(id, node.label, "direct")}>
            ✦ 展开一层
          </button>
          <button type="button" style={{ ...smallButton, color: theme.accent }} onClick={() => requestAiExpand(id, node.label, "full")}>
            ✦ 整棵子树
          </button>
        </div>
      </Section>,
    );
  }
  const floating = !!project.floatingRoots && hasOwn(project.floatingRoots, id);
  parts.push(
    <div key="delete" style={{ marginTop: 18, display: "flex", flexDirection: "column", gap: 6 }}>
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
    </div>,
  );
  return (
    <div>
      {header}
      {parts}
    </div>
  );
}

function ChildLine({ id, label, removeLabel, onRemove }: { id: string; label: string; removeLabel: string; onRemove: () => void }): ReactElement {
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 6, padding: "2px 0 6px" }}>
      <span style={{ fontFamily: MONO_FONT, fontWeight: 600 }}>{id}</span>
      <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{label}</span>
      <button type="button" aria-label={removeLabel} style={smallButton} onClick={onRemove}>
        移除
      </button>
    </div>
  );
}

function FailureData({ project, node }: { project: Project; node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const mode: ProbMode = node.probMode ?? "fixed";
  const q = effectiveProb(mode, node.prob, node.rate, project.taskTime);
  let note: string;
  if (mode === "fixed") note = typeof node.prob === "number" ? "固定值" : "填入无量纲概率";
  else if (typeof project.taskTime !== "number") note = "需先设任务时间 T";
  else if (typeof node.rate !== "number") note = "填入 λ 后按 1−e^(−λT) 折算";
  else note = "指数 · q = 1−e^(−λT)，T=" + project.taskTime;
  return (
    <Section title="失效数据">
      <SegmentedControl value={mode} options={PROB_MODES} onChange={(m) => store.setProbMode(node.id, m)} testIdPrefix="prob-mode" />
      <div style={{ marginTop: 6 }}>
        <NumberInput
          aria-label="失效数据值"
          placeholder="（未填）"
          min={0}
          value={mode === "rate" ? node.rate : node.prob}
          onChange={(v) => {
            const s = useDocumentStore.getState();
            if (mode === "rate") s.setRate(node.id, v ?? null);
            else s.setProb(node.id, v ?? null);
          }}
        />
      </div>
      <div style={{ fontSize: 11, color: theme.ink3, marginTop: 4 }}>
        {mode === "fixed"
          ? "无量纲概率（按需/单次失效）· 时间无关 · 非指数寿命(Weibull 等)可在此填折算后的 q"
          : "每单位时间失效率 · 指数分布（恒定失效率）· 与任务时间 T 同单位"}
      </div>
      <div style={{ borderTop: `1px solid ${theme.hairline}`, marginTop: 10, paddingTop: 8 }}>
        <div style={{ fontSize: 11.5, color: theme.ink2 }}>生效概率 q</div>
        <div data-testid="effective-prob" style={{ fontSize: 20, color: theme.accent, fontFamily: MONO_FONT, fontWeight: 600 }}>
          {q === null ? "—" : formatProb(q)}
        </div>
        <div style={{ fontSize: 11, color: theme.ink3 }}>{note}</div>
      </div>
    </Section>
  );
}
