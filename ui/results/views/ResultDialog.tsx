// The modal frame of the result dialogs: a dark overlay that closes on a click
// outside the panel and on Escape. It is drawn in the overlay layer at the end
// of the document, outside the results page's scrolling area, so it is one
// layer of its own and a section's copy never takes in an open dialog.
import type { CSSProperties, ReactElement, ReactNode } from "react";
import { createPortal } from "react-dom";
import { cardShadowStyle, type CardShadow } from "../../shell/cardShadow";
import { ModalFrame } from "../../shell/ModalFrame";
import { overlayLayer } from "../../shell/overlayLayer";

interface ResultDialogProps {
  label: string;
  overlay: string;
  panel: CSSProperties;
  onClose: () => void;
  children: ReactNode;
}

export const RESULT_DIALOG_RADIUS = 12;
const RESULT_DIALOG_SHADOW = "0 18px 50px rgba(14,19,27,.28)";
const SHADOW: Omit<CardShadow, "radius"> = { y: 18, blur: 50, color: "rgba(14,19,27,.28)" };

/** The panel's shadow: drawn once as an image where a canvas draws, a box-shadow elsewhere. */
export function resultDialogShadow(radius: number): CSSProperties {
  return cardShadowStyle({ ...SHADOW, radius }) ?? { boxShadow: RESULT_DIALOG_SHADOW };
}

export function ResultDialog({ label, overlay, panel, onClose, children }: ResultDialogProps): ReactElement {
  return createPortal(
    <ModalFrame
      label={label}
      onClose={onClose}
      closeOnEscape
      zIndex={900}
      dim={overlay}
      backdropAttrs={{ "data-kolve-dialog": "" }}
      cardStyle={{
        ...resultDialogShadow(typeof panel.borderRadius === "number" ? panel.borderRadius : RESULT_DIALOG_RADIUS),
        display: "flex",
        flexDirection: "column",
        overflow: "hidden",
        ...panel,
      }}
    >
      {children}
    </ModalFrame>,
    overlayLayer(),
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
