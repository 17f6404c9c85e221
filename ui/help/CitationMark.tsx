// A citation mark [n] of the manual with its reference in a popover.
import { useRef, useState, type CSSProperties } from "react";
import { theme } from "../drawing/theme";
import { useUiStore } from "../shell/uiStore";
import { openExternalUrl } from "../updates/openExternalUrl";
import { referenceTable } from "./helpManual";
import type { Reference } from "./references";

const POPOVER_WIDTH = 360;

/** Where the popover goes: below a mark near the top, right-aligned near the right edge. */
export function popoverPlacement(mark: { top: number; left: number }, area: { top: number; right: number }): { below: boolean; alignRight: boolean } {
  return { below: mark.top - area.top < 150, alignRight: area.right - mark.left < POPOVER_WIDTH + 24 };
}

export function CitationMark({ n, table = referenceTable }: { n: number; table?: ReadonlyMap<number, Reference> }) {
  const ref = table.get(n);
  const self = useRef<HTMLSpanElement>(null);
  const [place, setPlace] = useState<{ below: boolean; alignRight: boolean } | null>(null);
  if (!ref) return <>[{n}]</>;

  const show = () => {
    const el = self.current;
    const area = el?.closest("[data-help-text]")?.getBoundingClientRect();
    const box = el?.getBoundingClientRect();
    setPlace(box && area ? popoverPlacement(box, area) : { below: false, alignRight: false });
  };
  const popover: CSSProperties = {
    position: "absolute",
    [place?.below ? "top" : "bottom"]: "calc(100% + 6px)",
    [place?.alignRight ? "right" : "left"]: 0,
    width: POPOVER_WIDTH,
    maxWidth: "70vw",
    background: "#161C26",
    color: "#DCE3ED",
    border: "1px solid rgba(255,255,255,0.08)",
    borderRadius: 9,
    boxShadow: "0 10px 30px rgba(0,0,0,0.3)",
    fontSize: 12,
    lineHeight: 1.7,
    padding: "10px 12px",
    zIndex: 10,
    textAlign: "left",
    cursor: ref.link ? "pointer" : "default",
    whiteSpace: "normal",
    fontVariantNumeric: "normal",
  };
  return (
    <span ref={self} onMouseEnter={show} onMouseLeave={() => setPlace(null)} style={{ position: "relative", display: "inline-block" }}>
      <a
        href={`#ref-${n}`}
        className="kolve-cite"
        onClick={(e) => {
          e.preventDefault();
          useUiStore.getState().openHelp("references");
        }}
        style={{ color: theme.accent, fontSize: "0.82em", verticalAlign: "super", fontVariantNumeric: "tabular-nums", textDecoration: "none" }}
      >
        [{n}]
      </a>
      {place && (
        <span
          role="tooltip"
          style={popover}
          onClick={(e) => {
            e.stopPropagation();
            if (ref.link) openExternalUrl(ref.link);
          }}
        >
          <span className={ref.link ? "kolve-cite-text" : undefined} style={{ display: "block" }}>
            {ref.text}
          </span>
          {ref.link ? (
            <span style={{ display: "block", color: "#F07CC0", marginTop: 4 }}>点击查看原文 ↗</span>
          ) : (
            <span style={{ display: "block", color: "#8593A8", marginTop: 4 }}>该文献年代较早，暂无公开原文链接</span>
          )}
        </span>
      )}
    </span>
  );
}
