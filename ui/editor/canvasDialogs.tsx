// The canvas' own dialogs and texts: the link picker, the gate palette and
// the id text that animates a renumbering.
import { type ReactElement, type SVGProps, useEffect, useRef, useState } from "react";
import { useModalFocus } from "../shell/useModalFocus";
import { keyOf } from "../shell/keyNames";
import type { GateSpec, Project } from "../document/treeModel";
import { linkCandidates, nodeOf } from "../document/treeModel";
import { kindNames, kindShortNames } from "./canvasHelpers";
import { SmallGateSymbol } from "./nodeWidgets";
import { MONO_FONT, theme } from "../drawing/theme";
import { SvgSubscriptId } from "../drawing/nodeSymbols";

interface LinkPickerProps {
  project: Project;
  parentId: string;
  onPick: (id: string) => void;
  onClose: () => void;
}

/** Lists every node as a candidate child of the gate; refused ones are dimmed with their reason. */
export function LinkPicker({ project, parentId, onPick, onClose }: LinkPickerProps): ReactElement {
  const [query, setQuery] = useState("");
  const parent = nodeOf(project, parentId);
  const q = query.trim().toLowerCase();
  const rows = linkCandidates(project, parentId).filter((c) => q === "" || c.id.toLowerCase().includes(q) || c.label.toLowerCase().includes(q));
  const card = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useModalFocus(card, onClose);
  // Up and Down move over the rows that can be picked, Enter picks the marked one.
  const pickable = rows.filter((c) => c.valid).map((c) => c.id);
  const [marked, setMarked] = useState<string | null>(null);
  const current = marked !== null && pickable.includes(marked) ? marked : (pickable[0] ?? null);
  useEffect(() => {
    if (current === null) return;
    const row = [...(list.current?.querySelectorAll<HTMLElement>("[data-id]") ?? [])].find((el) => el.dataset.id === current);
    row?.scrollIntoView?.({ block: "nearest" });
  }, [current]);
  const onKeyDown = (e: React.KeyboardEvent) => {
    const key = keyOf(e);
    if (key === "ArrowDown" || key === "ArrowUp") {
      e.preventDefault();
      if (pickable.length === 0) return;
      const at = current === null ? -1 : pickable.indexOf(current);
      const next = key === "ArrowDown" ? Math.min(pickable.length - 1, at + 1) : Math.max(0, at - 1);
      setMarked(pickable[next]);
    } else if (key === "Enter" && current !== null && (e.target as Element).tagName !== "BUTTON") {
      e.preventDefault();
      onPick(current);
    }
  };
  return (
    <div
      data-kolve-dialog=""
      style={{ position: "fixed", inset: 0, background: "rgba(14, 19, 27, 0.32)", zIndex: 900, display: "grid", placeItems: "center" }}
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label="引用已有节点"
        onKeyDown={onKeyDown}
        style={{ outline: "none", width: 420, background: "#fff", borderRadius: 10, padding: 14, boxShadow: "0 10px 30px rgba(0,0,0,.2)" }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 10 }}>
          <div style={{ flex: 1, fontSize: 14, fontWeight: 700, color: theme.ink }}>{"引用已有节点作为「" + (parent?.label || parentId) + "」的子节点"}</div>
          <button type="button" aria-label="关闭" onClick={onClose} style={{ border: "none", background: "none", fontSize: 18, cursor: "pointer" }}>
            ×
          </button>
        </div>
        <input
          data-autofocus=""
          aria-label="搜索编号或名称"
          aria-controls="kolve-link-rows"
          aria-activedescendant={current !== null ? "kolve-link-row-" + current : undefined}
          placeholder="搜索编号或名称…"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          style={{ width: "100%", boxSizing: "border-box", padding: "6px 8px", marginBottom: 8 }}
        />
        <div ref={list} id="kolve-link-rows" role="listbox" aria-label="可引用的节点" style={{ maxHeight: 440, overflowY: "auto" }}>
          {rows.length === 0 ? <div style={{ color: theme.ink3, padding: 8 }}>无匹配节点</div> : null}
          {rows.map((c) => (
            <div
              key={c.id}
              id={"kolve-link-row-" + c.id}
              role="option"
              aria-selected={c.id === current}
              aria-disabled={!c.valid}
              data-id={c.id}
              onPointerEnter={() => {
                if (c.valid) setMarked(c.id);
              }}
              onClick={() => {
                if (c.valid) onPick(c.id);
              }}
              style={{
                display: "flex",
                alignItems: "center",
                gap: 8,
                padding: "5px 6px",
                borderRadius: 5,
                cursor: c.valid ? "pointer" : "default",
                opacity: c.valid ? 1 : 0.5,
                background: c.id === current ? theme.accentSoft : undefined,
              }}
            >
              <span style={{ fontFamily: MONO_FONT, fontWeight: 600, minWidth: 44, flex: "none", whiteSpace: "nowrap" }}>{c.id}</span>
              <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{c.label}</span>
              <span
                title={kindNames[c.kind]}
                style={{ fontSize: 10.5, padding: "0 6px", borderRadius: 4, background: theme.well, color: theme.ink2, whiteSpace: "nowrap", flex: "none" }}
              >
                {kindShortNames[c.kind]}
              </span>
              {c.reason ? <span style={{ color: theme.warn, fontSize: 11 }}>{c.reason}</span> : null}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

const PALETTE_ROWS: { spec: GateSpec; text: string }[] = [
  { spec: { type: "and" }, text: "与门" },
  { spec: { type: "or" }, text: "或门" },
  { spec: { type: "vote", k: 2 }, text: "表决门" },
  { spec: { type: "inhibit" }, text: "禁门" },
];
const PALETTE_DYNAMIC: { spec: GateSpec; text: string }[] = [
  { spec: { type: "pand" }, text: "优先与门 PAND" },
  { spec: { type: "seq" }, text: "顺序门 SEQ" },
  { spec: { type: "spare" }, text: "备件门 SPARE" },
];

/** Menu of gate types; FDEP gates are made as floating gates instead. */
export function GatePalette({ onPick }: { onPick: (spec: GateSpec) => void }): ReactElement {
  const row = (r: { spec: GateSpec; text: string }) => (
    <button
      key={r.spec.type}
      type="button"
      role="menuitem"
      onClick={() => onPick(r.spec)}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        width: "100%",
        border: "none",
        background: "none",
        padding: "5px 8px",
        font: "inherit",
        fontSize: 12.5,
        textAlign: "left",
        cursor: "pointer",
        color: theme.ink,
      }}
    >
      <SmallGateSymbol type={r.spec.type} />
      {r.text}
    </button>
  );
  return (
    <div
      role="menu"
      aria-label="选择门类型"
      style={{ minWidth: 180, background: "#fff", border: `1px solid ${theme.line}`, borderRadius: 8, padding: 4, boxShadow: "0 6px 18px rgba(0,0,0,.12)" }}
    >
      {PALETTE_ROWS.map(row)}
      <div style={{ fontSize: 10.5, color: theme.ink3, padding: "4px 8px 2px" }}>动态门</div>
      {PALETTE_DYNAMIC.map(row)}
    </div>
  );
}

type IdTagProps = { id: string; oldId?: string | null; flashKey?: number | string } & Omit<SVGProps<SVGTextElement>, "id">;

/** A node id as SVG text; with an old id both are drawn and animate the change. */
export function IdTag({ id, oldId, flashKey, ...attrs }: IdTagProps): ReactElement {
  if (!oldId || oldId === id) {
    return (
      <text {...attrs}>
        <SvgSubscriptId id={id} />
      </text>
    );
  }
  return (
    <g key={String(flashKey ?? "")}>
      <text {...attrs} className="kolve-tag-out">
        <SvgSubscriptId id={oldId} />
      </text>
      <text {...attrs} className="kolve-tag-in">
        <SvgSubscriptId id={id} />
      </text>
    </g>
  );
}
