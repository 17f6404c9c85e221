// The property panel's sections for a gate: its type (with a vote's k), an
// FDEP's trigger and dependents, the failure order of a sequence's inputs,
// and the condition event.
import type { ReactElement } from "react";
import { useDocumentStore } from "../document/documentStore";
import type { GateSpec, GateTypeName, Project, TreeNode } from "../document/treeModel";
import { childrenOf, conditionChildOf, nodeOf, triggerChildOf } from "../document/treeModel";
import { MONO_FONT, theme } from "../drawing/theme";
import { useUiStore } from "../shell/uiStore";
import { GatePicker, VoteKEditor } from "./nodeWidgets";
import { ChildLine, Section, smallButton } from "./panelParts";

const labelOf = (project: Project, id: string) => nodeOf(project, id)?.label || id;

export function GateTypeSection({ node }: { node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const id = node.id;
  const condition = conditionChildOf(node);
  const type = (node.gate?.type ?? "or") as GateTypeName;
  const inputs = childrenOf(node).filter((c) => c !== condition).length;
  return (
    <Section title="下级逻辑门">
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
    </Section>
  );
}

export function FdepSections({ project, node }: { project: Project; node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const openLinkPicker = useUiStore((s) => s.openLinkPicker);
  const id = node.id;
  const trigger = triggerChildOf(node);
  return (
    <>
      <Section title="触发事件（失效即强制从属失效）">
        {trigger ? (
          <ChildLine id={trigger} label={labelOf(project, trigger)} removeLabel="移除触发事件" onRemove={() => store.unlinkAt([id, trigger])} />
        ) : null}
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
      </Section>
      <Section title="从属事件（与此 FDEP 关联的受控事件）">
        {childrenOf(node)
          .filter((c) => c !== trigger)
          .map((c) => (
            <ChildLine key={c} id={c} label={labelOf(project, c)} removeLabel={"移除 " + c} onRemove={() => store.unlinkAt([id, c])} />
          ))}
        <button type="button" style={{ ...smallButton, width: "100%" }} onClick={() => openLinkPicker(id, "dependent")}>
          引用事件…
        </button>
      </Section>
    </>
  );
}

/** The inputs of a priority-AND, sequence or spare gate in their failure order, each movable up or down; none without inputs. */
export function InputOrderSection({ project, node }: { project: Project; node: TreeNode }): ReactElement | null {
  const store = useDocumentStore.getState();
  const id = node.id;
  const condition = conditionChildOf(node);
  const order = childrenOf(node).filter((c) => c !== condition);
  if (order.length === 0) return null;
  return (
    <Section title="子事件顺序（左→右=失效顺序）">
      {order.map((c, i) => (
        <div key={c} style={{ display: "flex", alignItems: "center", gap: 6, padding: "2px 0" }}>
          <span
            style={{ width: 18, height: 18, borderRadius: 9, background: theme.accent, color: "#fff", fontSize: 10, display: "grid", placeItems: "center" }}
          >
            {i + 1}
          </span>
          <span style={{ flex: 1 }}>{labelOf(project, c)}</span>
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
    </Section>
  );
}

export function ConditionSection({ project, node }: { project: Project; node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const id = node.id;
  const condition = conditionChildOf(node);
  return (
    <Section title="条件">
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
    </Section>
  );
}
