// The modal frame of the result dialogs: a dark overlay that closes on a click
// outside the panel and on Escape. It is drawn at the end of the document,
// outside the results page's scrolling area, so it is one layer of its own and
// a section's copy never takes in an open dialog.
import { useEffect, type CSSProperties, type ReactElement, type ReactNode } from "react";
import { createPortal } from "react-dom";

export interface ResultDialogProps {
  label: string;
  overlay: string;
  panel: CSSProperties;
  onClose: () => void;
  children: ReactNode;
}

export function ResultDialog({ label, overlay, panel, onClose, children }: ResultDialogProps): ReactElement {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.stopPropagation();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return createPortal(
    <div
      data-kolve-dialog=""
      style={{ position: "fixed", inset: 0, background: overlay, zIndex: 900, display: "grid", placeItems: "center" }}
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        style={{ background: "#fff", boxShadow: "0 18px 50px rgba(14,19,27,.28)", display: "flex", flexDirection: "column", overflow: "hidden", ...panel }}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}

export const closeButtonStyle: CSSProperties = {
  width: 26,
  height: 26,
  border: "none",
  borderRadius: 6,
  background: "transparent",
  cursor: "pointer",
  fontSize: 14,
  color: "#45536A",
};
