// The control inside a sortable table head: a button, so the keyboard reaches
// it, and Enter or Space press it; its click goes up to the head, which sorts
// (a click on the head's padding sorts the same). A double click selects none
// of its text.
import type { ReactElement, ReactNode } from "react";

const style = {
  display: "inline-flex",
  alignItems: "center",
  gap: 2,
  width: "100%",
  border: "none",
  background: "none",
  padding: 0,
  margin: 0,
  font: "inherit",
  color: "inherit",
  textAlign: "inherit",
  cursor: "pointer",
  userSelect: "none",
  WebkitUserSelect: "none",
  whiteSpace: "nowrap",
} as const;

export function SortHeadButton({ align = "left", children }: { align?: "left" | "right"; children: ReactNode }): ReactElement {
  return (
    <button type="button" style={{ ...style, justifyContent: align === "right" ? "flex-end" : "flex-start" }}>
      {children}
    </button>
  );
}
