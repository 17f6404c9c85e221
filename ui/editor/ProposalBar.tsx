// The floating toolbar under the ghost candidates: accept, another batch,
// drop all and cancel, the proposed new name of the node and the key hint.
import { type CSSProperties, type ReactElement, useRef } from "react";
import { useBarPlace } from "./proposalBarPlace";
import { theme } from "../drawing/theme";

interface ProposalBarProps {
  left: number;
  top: number;
  /** Candidates an accept adds. */
  keptCount: number;
  /** Candidates the user locked. */
  adoptedCount: number;
  /** Some candidate of the newest batch is locked. */
  picking: boolean;
  /** Candidates that are not locked (what another batch replaces). */
  swappableCount: number;
  /** Every candidate is dropped. */
  allDropped: boolean;
  rename?: string;
  onAccept(): void;
  onRefill(): void;
  onDropAll(): void;
  onCancel(): void;
}

const RENAME_SHOWN = 22;

export function renameNote(label: string): string {
  const chars = Array.from(label);
  const shown = chars.length > RENAME_SHOWN ? chars.slice(0, RENAME_SHOWN).join("") + "…" : label;
  return "采纳后把「" + shown + "」用作该节点的名称";
}

export function keyHint(picking: boolean): string {
  return picking ? "数字 加选 · ⇧+数字 不要 · ⏎ 采纳选中 · Esc 取消" : "数字 只要这条 · ⇧+数字 不要 · ⏎ 全部采纳 · Esc 取消";
}

const button: CSSProperties = {
  height: 28,
  borderRadius: 14,
  padding: "0 10px",
  border: `1px solid ${theme.line}`,
  background: "#fff",
  color: theme.ink,
  fontSize: 12.5,
  cursor: "pointer",
  whiteSpace: "nowrap",
};
const primary: CSSProperties = { ...button, background: theme.brand, borderColor: theme.brand, color: "#fff", fontWeight: 600 };

export function ProposalBar(props: ProposalBarProps): ReactElement {
  const { left, top, keptCount, picking, swappableCount, allDropped, rename } = props;
  const box = useRef<HTMLDivElement>(null);
  const shift = useBarPlace(box, [left, top, keptCount, picking, swappableCount, rename ?? ""].join("|"));
  return (
    <div
      ref={box}
      data-kolve-overlay=""
      data-testid="proposal-bar"
      onPointerDown={(e) => e.stopPropagation()}
      style={{
        // As wide as its contents wherever it stands, moved inside the canvas and off the zoom controls.
        position: "absolute",
        zIndex: 1,
        left: left + shift.dx,
        top: top + shift.dy,
        transform: "translateX(-50%)",
        width: "max-content",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: 6,
        background: "rgba(255,255,255,0.62)",
        backdropFilter: "blur(18px) saturate(180%)",
        WebkitBackdropFilter: "blur(18px) saturate(180%)",
        border: "1px solid rgba(255,255,255,0.72)",
        borderRadius: 16,
        padding: "10px 12px",
        boxShadow: "0 6px 22px rgba(22,32,46,0.16)",
      }}
    >
      {rename ? <div style={{ color: theme.accent, fontSize: 12 }}>{renameNote(rename)}</div> : null}
      {/* Narrow enough to pass beside the zoom controls in the default window's canvas. */}
      <div style={{ display: "flex", gap: 6 }}>
        <button type="button" style={{ ...primary, opacity: keptCount === 0 ? 0.45 : 1 }} disabled={keptCount === 0} onClick={props.onAccept}>
          {(picking ? "采纳选中 " : "采纳全部 ") + keptCount + " 个"}
        </button>
        {swappableCount > 0 ? (
          <button type="button" style={button} onClick={props.onRefill}>
            换一批
          </button>
        ) : null}
        <button type="button" style={{ ...button, opacity: allDropped ? 0.45 : 1 }} disabled={allDropped} onClick={props.onDropAll}>
          全不要
        </button>
        <button type="button" style={button} onClick={props.onCancel}>
          取消
        </button>
      </div>
      <div style={{ color: theme.ink3, fontSize: 11, whiteSpace: "nowrap" }}>{keyHint(picking)}</div>
    </div>
  );
}
