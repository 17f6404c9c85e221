// Escape for popovers and cards that are no modal dialog: of those open, only
// the newest closes on one Escape (a help card opened from a settings popover
// closes before the popover).
import { useEffect, useRef } from "react";
import { keyOf } from "./keyNames";

const layers: { close: () => void }[] = [];

function onKey(e: KeyboardEvent): void {
  if (e.defaultPrevented || keyOf(e) !== "Escape" || layers.length === 0) return;
  e.preventDefault();
  layers[layers.length - 1].close();
}

/** While `open`, Escape calls `close`, unless something opened later is still open. */
export function useEscapeLayer(open: boolean, close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  useEffect(() => {
    if (!open) return;
    const layer = { close: () => latest.current() };
    layers.push(layer);
    if (layers.length === 1) window.addEventListener("keydown", onKey);
    return () => {
      const at = layers.indexOf(layer);
      if (at >= 0) layers.splice(at, 1);
      if (layers.length === 0) window.removeEventListener("keydown", onKey);
    };
  }, [open]);
}
