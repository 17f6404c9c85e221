// The look of the AI panel's cards (under the last message) and of its popups.
import type { CSSProperties } from "react";
import { theme } from "../../drawing/theme";

export const cardStyle: CSSProperties = {
  marginTop: 8,
  padding: "10px 12px",
  borderRadius: 10,
  border: `1px solid ${theme.line}`,
  background: "#fff",
  boxShadow: "0 2px 8px rgba(16,24,40,.06)",
};

export const cardButton = (primary: boolean, enabled = true): CSSProperties => ({
  height: 28,
  padding: "0 14px",
  borderRadius: 7,
  border: primary ? "none" : `1px solid ${theme.line}`,
  background: primary ? theme.brand : "#fff",
  color: primary ? "#fff" : theme.ink2,
  opacity: enabled ? 1 : 0.5,
  fontSize: 12.5,
  fontFamily: "inherit",
  cursor: enabled ? "pointer" : "default",
});

/** A floating menu or list (place it with position fields). */
export const popupStyle: CSSProperties = {
  position: "absolute",
  background: "#fff",
  border: `1px solid ${theme.line}`,
  borderRadius: 10,
  boxShadow: "0 10px 28px rgba(16,24,40,.16)",
  padding: 4,
};
