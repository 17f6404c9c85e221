// The one component that typesets TeX, and the "?" button that explains an
// analysis term from the catalogue.
import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactElement } from "react";
import { createPortal } from "react-dom";
import { texToHtml } from "./tex";
import { termEntry, type FormulaEntry } from "./formulaCatalogue";
import { useUiStore } from "../../shell/uiStore";
import { theme } from "../../drawing/theme";
import { overlayLayer } from "../../shell/overlayLayer";

export { formulaCatalogue } from "./formulaCatalogue";

export function TexFormula({ tex, display = false }: { tex: string; display?: boolean }): ReactElement {
  const html = useMemo(() => texToHtml(tex, display), [tex, display]);
  return <span className="kolve-tex" dangerouslySetInnerHTML={{ __html: html }} />;
}

const CARD_WIDTH = 320;
const CARD_GAP = 7;
/** A button closer than this to the body's top opens its card downwards. */
const OPEN_DOWN_BELOW = 170;
/** Room to the body's right edge needed to align the card's left edge with the button's. */
const ROOM_FOR_LEFT_ALIGN = 344;
/** Time the pointer may take to cross from the button into the card. */
const HOVER_GRACE_MS = 150;

interface CardPlacement {
  top?: number;
  bottom?: number;
  left?: number;
  right?: number;
}

/** Where a term card goes for a button at `rect`, in page coordinates of a body of the given size. */
export function termCardPlacement(
  rect: { top: number; bottom: number; left: number; right: number },
  body: { top: number; right: number; width: number; height: number },
): CardPlacement {
  const placement: CardPlacement = {};
  if (rect.top - body.top < OPEN_DOWN_BELOW) placement.top = rect.bottom + CARD_GAP;
  else placement.bottom = body.height - rect.top + CARD_GAP;
  if (body.right - rect.left < ROOM_FOR_LEFT_ALIGN) placement.right = body.width - rect.right;
  else placement.left = rect.left;
  return placement;
}

function measure(button: HTMLElement): CardPlacement {
  const rect = button.getBoundingClientRect();
  const b = document.body.getBoundingClientRect();
  return termCardPlacement(rect, {
    top: b.top,
    right: b.right || window.innerWidth,
    width: b.width || window.innerWidth,
    height: window.innerHeight,
  });
}

export function TermHelp({ term }: { term: string }): ReactElement | null {
  const entry = termEntry(term);
  const button = useRef<HTMLButtonElement>(null);
  const [hover, setHover] = useState(false);
  const [pinned, setPinned] = useState(false);
  const [placement, setPlacement] = useState<CardPlacement | null>(null);
  const leaveTimer = useRef<number | null>(null);

  useEffect(
    () => () => {
      if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
    },
    [],
  );

  if (!entry) return null;
  const open = hover || pinned;

  const place = () => {
    if (button.current) setPlacement(measure(button.current));
  };
  const enter = () => {
    if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
    leaveTimer.current = null;
    if (!open) place();
    setHover(true);
  };
  const leave = () => {
    if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
    leaveTimer.current = window.setTimeout(() => {
      leaveTimer.current = null;
      setHover(false);
    }, HOVER_GRACE_MS);
  };

  return (
    <>
      <button
        ref={button}
        type="button"
        aria-label={entry.title + "：查看说明"}
        aria-expanded={open}
        data-term={term}
        onMouseEnter={enter}
        onMouseLeave={leave}
        onClick={(e) => {
          e.preventDefault();
          e.stopPropagation();
          if (!pinned && !open) place();
          setPinned((p) => !p);
        }}
        style={termButtonStyle(open)}
      >
        ?
      </button>
      {open && placement
        ? createPortal(
            <TermCard
              entry={entry}
              placement={placement}
              onEnter={enter}
              onLeave={leave}
              onManual={() => {
                setPinned(false);
                setHover(false);
                useUiStore.getState().openHelp(entry.section, entry.anchor);
              }}
            />,
            overlayLayer(),
          )
        : null}
    </>
  );
}

function termButtonStyle(open: boolean): CSSProperties {
  return {
    width: 14,
    height: 14,
    padding: 0,
    marginLeft: 4,
    borderRadius: "50%",
    border: `1px solid ${open ? theme.accent : theme.ink3}`,
    background: open ? theme.accent : "transparent",
    color: open ? "#fff" : theme.ink3,
    fontSize: 9.5,
    fontWeight: 700,
    lineHeight: "12px",
    cursor: "pointer",
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    verticalAlign: "middle",
    flex: "none",
    fontFamily: "inherit",
  };
}

function TermCard({
  entry,
  placement,
  onEnter,
  onLeave,
  onManual,
}: {
  entry: FormulaEntry;
  placement: CardPlacement;
  onEnter: () => void;
  onLeave: () => void;
  onManual: () => void;
}): ReactElement {
  return (
    <div
      role="tooltip"
      data-term-card=""
      onMouseEnter={onEnter}
      onMouseLeave={onLeave}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      style={{
        position: "fixed",
        ...placement,
        width: CARD_WIDTH,
        maxWidth: "70vw",
        boxSizing: "border-box",
        zIndex: 1100,
        background: "#161C26",
        color: "#DCE3ED",
        border: "1px solid rgba(255,255,255,.08)",
        borderRadius: 9,
        boxShadow: "0 10px 28px rgba(10,14,20,.35)",
        padding: "10px 12px",
        fontSize: 12,
        lineHeight: 1.75,
        textAlign: "left",
        fontWeight: 400,
        whiteSpace: "normal",
      }}
    >
      <div style={{ fontWeight: 700, color: "#fff" }}>{entry.title}</div>
      {entry.formula ? (
        <div style={{ overflowX: "auto", overflowY: "hidden", whiteSpace: "nowrap", padding: "2px 0", color: "#fff" }}>
          <TexFormula tex={entry.formula} />
        </div>
      ) : null}
      <div>{entry.blurb}</div>
      <button
        type="button"
        onClick={onManual}
        style={{
          marginTop: 4,
          padding: 0,
          border: "none",
          background: "transparent",
          color: "#F07CC0",
          cursor: "pointer",
          fontSize: 12,
          fontFamily: "inherit",
        }}
      >
        在手册中查看 ↗
      </button>
    </div>
  );
}
