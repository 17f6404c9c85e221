// The frame of every modal dialog: a dimmed backdrop that closes the dialog
// when clicked, and a white card in its middle that does not.
import { useRef, type CSSProperties, type ReactNode } from "react";
import { useModalFocus } from "./useModalFocus";
import { useCoveredHidden } from "./useCoveredHidden";

interface ModalFrameProps {
  /** The dialog's accessible name. */
  label: string;
  /** Called for a click on the backdrop and for Escape. */
  onClose: () => void;
  /** Escape closes every dialog; kept for callers that still say so. */
  closeOnEscape?: boolean;
  zIndex?: number;
  /** The backdrop's colour. */
  dim?: string;
  /** Attributes of the backdrop, e.g. `data-testid`, for tests and styling. */
  backdropAttrs?: Record<string, string>;
  /** Merged over the base card (white, rounded, shadowed). */
  cardStyle?: CSSProperties;
  children: ReactNode;
}

const BACKDROP: CSSProperties = {
  position: "fixed",
  inset: 0,
  display: "grid",
  placeItems: "center",
};

const CARD: CSSProperties = {
  background: "#fff",
  borderRadius: 12,
  boxShadow: "0 12px 40px rgba(0,0,0,0.24)",
  boxSizing: "border-box",
};

export function ModalFrame({ label, onClose, zIndex = 1400, dim = "rgba(14, 19, 27, 0.32)", backdropAttrs, cardStyle, children }: ModalFrameProps) {
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, onClose);
  // after the focus rule: the focus it gives back on closing is the one it found
  useCoveredHidden(card);

  return (
    <div role="presentation" {...backdropAttrs} onClick={onClose} style={{ ...BACKDROP, background: dim, zIndex }}>
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        onClick={(e) => e.stopPropagation()}
        style={{ ...CARD, outline: "none", ...cardStyle }}
      >
        {children}
      </div>
    </div>
  );
}
