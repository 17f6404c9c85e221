// The element that views drawn over the page through a portal go into: one
// element of its own after the application root, never document.body itself.
// React adds its event listeners to each element a portal is drawn into, the
// first time one is; in the web view the first wheel listener added while a
// large page is up restyles the whole document (40-50 ms under a results page
// with 100,000 cut sets, at a dialog's first opening). React listens on this
// element from the start (OverlayLayerHost), while the page is small, so
// opening a dialog adds none.
import { createPortal } from "react-dom";
let layer: HTMLElement | null = null;

export function overlayLayer(): HTMLElement {
  if (!layer || !layer.isConnected) {
    layer = document.createElement("div");
    layer.setAttribute("data-kolve-overlays", "");
    document.body.appendChild(layer);
  }
  return layer;
}

/** Draws nothing: React starts listening on the layer with the application, while the page is small. */
export function OverlayLayerHost() {
  return createPortal(null, overlayLayer());
}
