// Shows the UI store's one toast, centred on the canvas area, for 4.2 s.
import { useEffect, useLayoutEffect, useState, type CSSProperties } from "react";
import { useUiStore } from "./uiStore";
import { SANS_FONT, theme } from "../drawing/theme";

export const TOAST_MS = 4200;
export const CANVAS_AREA_ATTRIBUTE = "data-kolve-canvas-area";

/** How far above the canvas area's bottom a toast sits: clear of the zoom controls in its corner (12 + 28 px high). */
const TOAST_CANVAS_GAP = 52;

/** Where the toast's bottom centre goes: on the canvas area above its zoom controls, else near the window's bottom. */
export function toastAnchor(area: { left: number; width: number; bottom: number; height: number } | null, viewport: { width: number; height: number }) {
  if (area && area.width > 0 && area.height > 0) return { centreX: area.left + area.width / 2, bottom: viewport.height - area.bottom + TOAST_CANVAS_GAP };
  return { centreX: viewport.width / 2, bottom: 26 };
}

function measure() {
  const el = document.querySelector(`[${CANVAS_AREA_ATTRIBUTE}]`);
  const rect = el ? el.getBoundingClientRect() : null;
  return toastAnchor(rect, { width: window.innerWidth, height: window.innerHeight });
}

export function ToastHost() {
  const toast = useUiStore((s) => s.toast);
  const dismiss = useUiStore((s) => s.dismissToast);
  const [anchor, setAnchor] = useState<{ centreX: number; bottom: number } | null>(null);

  useLayoutEffect(() => {
    if (!toast) return;
    setAnchor(measure());
    const onResize = () => setAnchor(measure());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, [toast]);

  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => {
      // only the toast this timer was started for
      if (useUiStore.getState().toast?.key === toast.key) useUiStore.getState().dismissToast();
    }, TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);

  if (!toast) return null;
  const place = anchor ?? { centreX: 0, bottom: 26 };
  const style: CSSProperties = {
    position: "fixed",
    left: place.centreX,
    bottom: place.bottom,
    transform: "translateX(-50%)",
    zIndex: 2000,
    maxWidth: 460,
    display: "flex",
    alignItems: "center",
    gap: 12,
    background: theme.ink,
    color: "#fff",
    borderRadius: 10,
    padding: "10px 12px 10px 16px",
    boxShadow: "0 8px 28px rgba(20,32,46,.28)",
    font: `12.5px/1.5 ${SANS_FONT}`,
    overflowWrap: "anywhere",
  };
  return (
    <div role="status" style={style}>
      <span style={{ flex: 1, minWidth: 0, whiteSpace: "pre-line" }}>{toast.message}</span>
      {toast.actionLabel && (
        <button
          type="button"
          onClick={() => {
            toast.onAction?.();
            dismiss();
          }}
          style={{ border: "none", background: "transparent", color: "#F4A8D4", fontWeight: 600, fontSize: 12.5, cursor: "pointer", padding: 0 }}
        >
          {toast.actionLabel}
        </button>
      )}
      <button
        type="button"
        aria-label="关闭提示"
        onClick={dismiss}
        style={{ border: "none", background: "transparent", color: theme.ink3, cursor: "pointer", padding: 0, fontSize: 12 }}
      >
        ✕
      </button>
    </div>
  );
}
