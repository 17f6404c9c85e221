// The modal manual: chapters in groups at the left, one chapter at a time at
// the right, opened at a heading when asked for one.
import { useEffect, useRef, useState } from "react";
import { SANS_FONT, theme } from "../drawing/theme";
import { useUiStore } from "../shell/uiStore";
import { HelpMarkdown } from "./HelpMarkdown";
import { helpChapterOf, helpChapterText, helpGroups } from "./helpManual";
import "./help.css";
import { ModalFrame } from "../shell/ModalFrame";

const ANCHOR_RETRY_MS = 180;

/** Scrolls the text area to the first level-2 or level-3 heading named `anchor`, else to the top. */
function scrollToAnchor(area: HTMLElement, anchor: string | null): void {
  const heading = anchor ? [...area.querySelectorAll<HTMLElement>("h2, h3")].find((h) => h.id === anchor) : undefined;
  area.scrollTop = heading ? heading.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop : 0;
}

export function HelpViewer() {
  const open = useUiStore((s) => s.helpOpen);
  const section = useUiStore((s) => s.helpSection);
  const anchor = useUiStore((s) => s.helpAnchor);
  const [current, setCurrent] = useState("usage");
  const area = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open) setCurrent(helpChapterOf(section));
  }, [open, section]);

  // The text may not be laid out yet: try at the next frame, after 180 ms and
  // once the fonts have loaded; a newer change cancels the pending tries.
  useEffect(() => {
    if (!open) return;
    const el = area.current;
    if (!el) return;
    if (!anchor) {
      el.scrollTop = 0;
      return;
    }
    if (current !== section) return;
    let live = true;
    const tryScroll = () => {
      if (live && area.current) scrollToAnchor(area.current, anchor);
    };
    const frame = requestAnimationFrame(tryScroll);
    const timer = setTimeout(tryScroll, ANCHOR_RETRY_MS);
    document.fonts?.ready.then(tryScroll).catch(() => {});
    return () => {
      live = false;
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [open, current, section, anchor]);

  if (!open) return null;
  const close = () => useUiStore.getState().setHelpOpen(false);
  return (
    <ModalFrame
      label="Kolve 帮助"
      onClose={close}
      closeOnEscape
      backdropAttrs={{ "data-testid": "help-backdrop" }}
      cardStyle={{
        width: "min(880px, 92vw)",
        height: "min(640px, 88vh)",
        boxShadow: "0 20px 60px rgba(0,0,0,0.3)",
        fontFamily: SANS_FONT,
        color: theme.ink,
        display: "flex",
        overflow: "hidden",
        position: "relative",
      }}
    >
      <nav
        aria-label="帮助目录"
        style={{ width: 180, flex: "none", borderRight: `1px solid ${theme.hairline}`, background: "#FAFBFC", overflowY: "auto", padding: "14px 8px" }}
      >
        {helpGroups.map((g) => (
          <div key={g.label} style={{ marginBottom: 10 }}>
            <div style={{ fontSize: 10.5, letterSpacing: 0.6, color: theme.ink3, padding: "4px 10px" }}>{g.label}</div>
            {g.chapters.map((c) => {
              const on = c.key === current;
              return (
                <div
                  key={c.key}
                  role="button"
                  tabIndex={0}
                  aria-current={on ? "page" : undefined}
                  data-help-chapter={c.key}
                  onClick={() => setCurrent(c.key)}
                  onKeyDown={(e) => e.key === "Enter" && setCurrent(c.key)}
                  style={{
                    fontSize: 13,
                    padding: "6px 10px",
                    borderRadius: 8,
                    cursor: "pointer",
                    background: on ? theme.accentSoft : "transparent",
                    color: on ? theme.ink : theme.ink2,
                    fontWeight: on ? 600 : 400,
                  }}
                >
                  {c.label}
                </div>
              );
            })}
          </div>
        ))}
      </nav>
      <button
        type="button"
        aria-label="关闭"
        onClick={close}
        style={{
          position: "absolute",
          top: 10,
          right: 12,
          width: 28,
          height: 28,
          border: "none",
          background: "transparent",
          color: theme.ink3,
          fontSize: 17,
          cursor: "pointer",
          zIndex: 1,
        }}
      >
        ✕
      </button>
      <div ref={area} data-help-text style={{ flex: 1, overflowY: "auto", padding: "26px 34px 40px", position: "relative" }}>
        <HelpMarkdown text={helpChapterText(current)} />
      </div>
    </ModalFrame>
  );
}
