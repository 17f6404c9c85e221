// The delayed dark label that buttons and links show on hover.
import { useEffect, useLayoutEffect, useRef, useState, type ReactElement, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { theme } from "../drawing/theme";
import { overlayLayer } from "../shell/overlayLayer";

export type HoverAlign = "left" | "right" | "center";

const GAP = 6;
const EDGE = 6;

/** The label's left edge for an element spanning [left, right], kept 6 px inside a window of the given width. */
export function hoverLabelLeft(align: HoverAlign, elLeft: number, elRight: number, labelWidth: number, windowWidth: number): number {
  let x = align === "left" ? elLeft : align === "right" ? elRight - labelWidth : (elLeft + elRight) / 2 - labelWidth / 2;
  x = Math.min(x, windowWidth - EDGE - labelWidth);
  return Math.max(EDGE, x);
}

function focusedByKeyboard(el: Element): boolean {
  try {
    return el.matches(":focus-visible");
  } catch {
    return false;
  }
}

interface HoverLabelProps {
  label: ReactNode;
  align?: HoverAlign;
  delay?: number;
  suppress?: boolean;
  inline?: boolean;
  children: ReactNode;
}

export function HoverLabel({ label, align = "center", delay = 500, suppress = false, inline = false, children }: HoverLabelProps): ReactElement {
  const wrapper = useRef<HTMLSpanElement>(null);
  const labelRef = useRef<HTMLDivElement>(null);
  const timer = useRef<number | null>(null);
  const [shown, setShown] = useState(false);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);

  const cancel = () => {
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => cancel, []);
  useEffect(() => {
    if (suppress) {
      cancel();
      setShown(false);
    }
  }, [suppress]);
  useLayoutEffect(() => {
    if (!shown || !wrapper.current) return;
    const rect = wrapper.current.getBoundingClientRect();
    const width = labelRef.current?.offsetWidth ?? 0;
    setPos({ left: hoverLabelLeft(align, rect.left, rect.right, width, window.innerWidth), top: rect.bottom + GAP });
  }, [shown, align]);

  return (
    <span
      ref={wrapper}
      style={{ display: "inline-flex" }}
      onMouseEnter={() => {
        if (suppress) return;
        cancel();
        timer.current = window.setTimeout(() => {
          timer.current = null;
          setShown(true);
        }, delay);
      }}
      onMouseLeave={() => {
        cancel();
        setShown(false);
        setPos(null);
      }}
      // A button reached by the keyboard names itself at once, as a hovered one does after the delay.
      onFocus={(e) => {
        if (suppress || !focusedByKeyboard(e.target)) return;
        cancel();
        setShown(true);
      }}
      onBlur={() => {
        cancel();
        setShown(false);
        setPos(null);
      }}
    >
      {children}
      {shown
        ? createPortal(
            <div
              ref={labelRef}
              role="tooltip"
              data-hover-label=""
              style={{
                position: "fixed",
                left: pos?.left ?? 0,
                top: pos?.top ?? 0,
                visibility: pos ? "visible" : "hidden",
                background: theme.ink,
                color: "#fff",
                fontSize: 11,
                lineHeight: 1.45,
                padding: "4px 8px",
                borderRadius: 6,
                boxShadow: "0 4px 14px rgba(16,24,40,.22)",
                zIndex: 1000,
                pointerEvents: "none",
                whiteSpace: inline ? "normal" : "nowrap",
                maxWidth: inline ? 260 : undefined,
              }}
            >
              {label}
            </div>,
            overlayLayer(),
          )
        : null}
    </span>
  );
}
