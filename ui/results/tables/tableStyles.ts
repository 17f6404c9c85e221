// The look of the result tables.
import type { CSSProperties } from "react";
import { MONO_FONT, theme } from "../../drawing/theme";

export const tableStyle: CSSProperties = { width: "100%", borderCollapse: "collapse", fontSize: 12.5 };

export const headCell: CSSProperties = {
  textAlign: "left",
  fontWeight: 600,
  fontSize: 11.5,
  color: theme.ink2,
  padding: "5px 8px",
  borderBottom: `1px solid ${theme.line}`,
  whiteSpace: "nowrap",
};

export const bodyCell: CSSProperties = { padding: "5px 8px", borderBottom: `1px solid ${theme.hairline}`, color: theme.ink };

export const numberCell: CSSProperties = { ...bodyCell, textAlign: "right", fontFamily: MONO_FONT, whiteSpace: "nowrap" };

export const sortableHead: CSSProperties = { ...headCell, cursor: "pointer", userSelect: "none", WebkitUserSelect: "none" };

export const pillStyle: CSSProperties = {
  display: "inline-block",
  padding: "0 7px",
  borderRadius: 9,
  fontSize: 11,
  lineHeight: "18px",
  background: theme.well,
  color: theme.ink2,
};

export const linkButton: CSSProperties = {
  border: "none",
  background: "none",
  padding: "4px 0",
  color: theme.accent,
  cursor: "pointer",
  fontSize: 12.5,
};
