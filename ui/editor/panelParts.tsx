// Pieces shared by the property panel's views: a captioned section, the small
// buttons, the two probability modes, a child's line with its remove button.
import type { CSSProperties, ReactElement, ReactNode } from "react";
import type { ProbMode } from "../document/treeModel";
import { MONO_FONT, theme } from "../drawing/theme";

const caption: CSSProperties = { fontSize: 11.5, color: theme.ink2, margin: "12px 0 4px" };

export const smallButton: CSSProperties = {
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

export const PROB_MODES = [
  { v: "fixed" as ProbMode, t: "固定概率 q" },
  { v: "rate" as ProbMode, t: "失效率 λ" },
];

/** A deletion the panel asks the user to confirm first. */
export type Confirm = { title: string; desc?: string; onDelete: () => void; onKeep?: () => void; label?: string };

export function Section({ title, children }: { title: string; children: ReactNode }): ReactElement {
  return (
    <div>
      <div style={caption}>{title}</div>
      {children}
    </div>
  );
}

export function ChildLine({ id, label, removeLabel, onRemove }: { id: string; label: string; removeLabel: string; onRemove: () => void }): ReactElement {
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
