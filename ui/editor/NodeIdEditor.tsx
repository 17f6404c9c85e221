// The node id editor: the inline and panel field that renames a node, with
// the conflict box that offers to swap ids with the node already holding one.
import { type CSSProperties, type ReactElement, type ReactNode, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { splitId } from "../document/idFormat";
import type { Project } from "../document/treeModel";
import { idHolder, nodeOf, validateNodeId } from "../document/treeModel";
import { useDocumentStore } from "../document/documentStore";
import { MONO_FONT, theme } from "../drawing/theme";
import { useStayInView } from "../shell/useStayInView";

interface NodeIdEditorActions {
  renameNodeId: (oldId: string, newId: string) => void;
  swapNodeId: (a: string, b: string) => void;
}

interface NodeIdEditorViewProps {
  project: Project;
  /** The project as it is now, read when an id is committed or a swap offered; `project` when absent. */
  current?: () => Project;
  nodeId: string;
  variant?: "panel" | "inline";
  actions: NodeIdEditorActions;
}

interface Conflict {
  newId: string;
}

/** Edits the number of a node id in place; a taken id offers to swap the two ids. */
export function NodeIdEditorView({ project, current, nodeId, variant = "inline", actions }: NodeIdEditorViewProps): ReactElement {
  const [prefix, digits] = splitId(nodeId);
  const [text, setText] = useState(digits);
  const [message, setMessage] = useState<string | null>(null);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [source, setSource] = useState(nodeId);
  const input = useRef<HTMLInputElement>(null);
  const skipBlur = useRef(false);
  if (source !== nodeId) {
    setSource(nodeId);
    setText(digits);
    setMessage(null);
    setConflict(null);
  }
  const mono: CSSProperties = { fontFamily: MONO_FONT, fontWeight: 600, color: theme.ink };
  if (digits === "" || nodeId === project.tree.topEventId) {
    return <span style={mono}>{nodeId}</span>;
  }

  const revert = () => {
    setText(digits);
    setMessage(null);
    setConflict(null);
  };
  /** Renames when it may; answers true when the number is another node's and the conflict box opened. */
  const commit = (): boolean => {
    const typed = text.trim();
    if (typed === digits) {
      setMessage(null);
      setConflict(null);
      return false;
    }
    const newId = prefix + typed;
    const now = current?.() ?? project;
    const holder = typed !== "" && newId !== nodeId ? idHolder(now.tree.nodes, newId, nodeId) : null;
    if (holder !== null && Number(typed) >= 1) {
      setMessage(null);
      setConflict({ newId: holder });
      return true;
    }
    const why = validateNodeId(now, nodeId, newId);
    if (why === null) {
      setMessage(null);
      setConflict(null);
      actions.renameNodeId(nodeId, newId);
      return false;
    }
    setConflict(null);
    setMessage(why);
    return false;
  };
  const otherLabel = conflict ? (nodeOf(current?.() ?? project, conflict.newId)?.label ?? "") : "";
  const ownLabel = conflict ? (nodeOf(current?.() ?? project, nodeId)?.label ?? "") : "";
  return (
    <span style={{ position: "relative", display: "inline-flex", alignItems: "baseline", flexDirection: "column" }}>
      <span style={{ display: "inline-flex", alignItems: "baseline" }}>
        <span style={mono}>{prefix}</span>
        <input
          ref={input}
          aria-label="编号数字"
          inputMode="numeric"
          className={"kolve-id-num" + (message ? " err" : "")}
          title={message ?? undefined}
          value={text}
          size={Math.max(1, text.length)}
          style={{ ...mono, width: `${Math.max(1, text.length) + 0.5}ch` }}
          onFocus={() => {
            setText(digits);
          }}
          onChange={(e) => {
            setText(e.target.value.replace(/[^0-9]/g, ""));
            setMessage(null);
            setConflict(null);
          }}
          onBlur={() => {
            if (skipBlur.current) {
              skipBlur.current = false;
              return;
            }
            commit();
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              // a conflict keeps the focus here: Tab then reaches 取消 and 交换编号, Escape closes the box
              if (commit()) return;
              skipBlur.current = true;
              e.currentTarget.blur();
            } else if (e.key === "Escape") {
              e.preventDefault();
              revert();
              skipBlur.current = true;
              e.currentTarget.blur();
            }
          }}
        />
      </span>
      {message && variant === "panel" ? <span style={{ color: theme.warn, fontSize: 11, marginTop: 2 }}>{message}</span> : null}
      {conflict ? (
        <ConflictBox
          onEscape={() => {
            revert();
            input.current?.focus();
          }}
        >
          <span style={{ display: "block" }}>{"编号 " + conflict.newId + " 已被占用"}</span>
          <span style={{ display: "block" }}>
            强行修改将<b>交换两个节点的编号</b>：
          </span>
          <span style={{ display: "block", fontFamily: MONO_FONT, margin: "4px 0 8px" }}>
            {nodeId + " 〔" + ownLabel + "〕 ⇄ " + conflict.newId + " 〔" + otherLabel + "〕"}
          </span>
          <span style={{ display: "flex", gap: 6, justifyContent: "flex-end" }}>
            <button
              type="button"
              onClick={() => {
                revert();
                input.current?.blur();
              }}
            >
              取消
            </button>
            <button
              type="button"
              style={{ background: theme.accent, color: "#fff", border: "none", borderRadius: 4, padding: "2px 8px" }}
              onClick={() => {
                const target = conflict.newId;
                setConflict(null);
                skipBlur.current = true;
                input.current?.blur();
                actions.swapNodeId(nodeId, target);
              }}
            >
              交换编号
            </button>
          </span>
        </ConflictBox>
      ) : null}
    </span>
  );
}

/** The id-conflict box under the id field, kept inside the panel (or window) that shows it. */
function ConflictBox({ children, onEscape }: { children: ReactNode; onEscape: () => void }): ReactElement {
  const box = useRef<HTMLSpanElement>(null);
  const shift = useStayInView(box, null);
  return (
    <span
      ref={box}
      role="alert"
      aria-label="编号冲突"
      onKeyDown={(e) => {
        if (e.key !== "Escape") return;
        e.preventDefault();
        e.stopPropagation();
        onEscape();
      }}
      onPointerDown={(e) => e.preventDefault()}
      onMouseDown={(e) => e.preventDefault()}
      style={{
        position: "absolute",
        top: "100%",
        left: 0,
        zIndex: 60,
        marginTop: 4,
        width: 240,
        padding: 10,
        fontSize: 12,
        background: "#fff",
        border: `1px solid ${theme.warn}`,
        borderRadius: 8,
        color: theme.ink,
        boxShadow: "0 6px 18px rgba(0,0,0,.12)",
        ...shift,
      }}
    >
      {children}
    </span>
  );
}

/** The id editor bound to the document store's rename and swap actions. */
export function NodeIdEditor({ nodeId, variant = "inline" }: { nodeId: string; variant?: "panel" | "inline" }): ReactElement | null {
  // drawn again when the top's id or this node changes, not on every edit of the project: many rows hold an editor
  const shown = useDocumentStore(
    useShallow((s) => {
      const project = s.docs[s.activeId]?.project;
      return project ? [project.tree.topEventId, nodeOf(project, nodeId)] : NOTHING_SHOWN;
    }),
  );
  const renameNodeId = useDocumentStore((s) => s.renameNodeId);
  const swapNodeId = useDocumentStore((s) => s.swapNodeId);
  const project = activeProjectNow();
  if (shown === NOTHING_SHOWN || !project) return null;
  const current = () => activeProjectNow() ?? project;
  return <NodeIdEditorView project={project} current={current} nodeId={nodeId} variant={variant} actions={{ renameNodeId, swapNodeId }} />;
}

const NOTHING_SHOWN: unknown[] = [];

function activeProjectNow(): Project | null {
  const s = useDocumentStore.getState();
  return s.docs[s.activeId]?.project ?? null;
}
