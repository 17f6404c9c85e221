import { createPortal } from "react-dom";
// The element that views drawn over the page through a portal go into: one
// element of its own after the application root, never document.body itself.
// React listens for events on each element a portal is drawn into, the first
// time; in the web view a new wheel listener on an element restyles all that is
// below it, so on body it restyled the whole page under a dialog as it opened
// (40-50 ms under a results page with 100,000 cut sets). In this element it
// restyles only what is in it.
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
