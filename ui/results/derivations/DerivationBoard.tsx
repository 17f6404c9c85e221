// The derivation board: the button that opens a derivation, the dialog that
// shows its steps with typeset formulas, and the LaTeX and MathML copies.
import { useState, type CSSProperties, type ReactElement } from "react";
import { SquareFunction } from "lucide-react";
import { MONO_FONT, theme } from "../../drawing/theme";
import { TexFormula } from "./formulas";
import { copyText } from "../clipboard";
import { copyMathml } from "./copyMathml";
import { derivationToLatex } from "./derivationLatex";
import { ResultDialog, closeButtonStyle } from "../views/ResultDialog";
import type { Derivation, DerivationStep } from "./derivationModel";

export function DerivationButton({ onClick, label = "查看演算过程" }: { onClick: () => void; label?: string }): ReactElement {
  return (
    <button
      type="button"
      className="kolve-ghost-btn"
      title={label}
      aria-label={label}
      onClick={onClick}
      style={{
        width: 26,
        height: 24,
        padding: 0,
        display: "inline-grid",
        placeItems: "center",
        border: "none",
        borderRadius: 6,
        background: "transparent",
        color: theme.ink2,
        cursor: "pointer",
      }}
    >
      <SquareFunction size={15} strokeWidth={1.8} />
    </button>
  );
}

/** Text with inline TeX between single dollar signs. */
function RichText({ text }: { text: string }): ReactElement {
  const parts = text.split(/(\$[^$]+\$)/);
  return (
    <>
      {parts.map((part, i) =>
        part.length > 2 && part.startsWith("$") && part.endsWith("$") ? <TexFormula key={i} tex={part.slice(1, -1)} /> : <span key={i}>{part}</span>,
      )}
    </>
  );
}

function StepView({ step, number }: { step: DerivationStep; number: number }): ReactElement {
  const [open, setOpen] = useState(false);
  return (
    <div style={{ display: "flex", gap: 10, marginBottom: 16 }} data-step={number}>
      <div
        style={{
          flex: "none",
          width: 22,
          height: 22,
          borderRadius: "50%",
          background: theme.accent,
          color: "#fff",
          fontSize: 12,
          fontWeight: 700,
          display: "grid",
          placeItems: "center",
        }}
      >
        {number}
      </div>
      <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 6, fontSize: 13, lineHeight: 1.7, color: theme.ink }}>
        <div style={{ fontWeight: 600 }}>
          <RichText text={step.label} />
        </div>
        {step.tex && (
          <div className="deriv-fx" style={{ fontSize: 14, overflowX: "auto", overflowY: "hidden" }}>
            <TexFormula tex={step.tex} display />
          </div>
        )}
        {step.note && (
          <div
            style={{
              background: theme.panel,
              borderLeft: `3px solid ${theme.accent}`,
              borderRadius: 4,
              padding: "6px 10px",
              color: theme.ink2,
              fontSize: 12.5,
            }}
          >
            <RichText text={step.note} />
          </div>
        )}
        {step.ref && <div style={{ fontSize: 11.5, color: theme.ink3 }}>出处：{step.ref}</div>}
        {step.more && (
          <div>
            <button
              type="button"
              onClick={() => setOpen((v) => !v)}
              style={{ border: "none", background: "none", padding: 0, color: theme.accent, cursor: "pointer", fontSize: 12.5 }}
            >
              {open ? "收起 ▲" : step.more.label + " →"}
            </button>
            {open && (
              <div
                style={{
                  marginTop: 6,
                  maxHeight: 220,
                  overflow: "auto",
                  fontFamily: MONO_FONT,
                  fontSize: 12,
                  background: theme.panel,
                  border: `1px solid ${theme.hairline}`,
                  borderRadius: 6,
                  padding: "6px 10px",
                  whiteSpace: "pre",
                }}
              >
                {step.more.lines.map((line, i) => (
                  <div key={i}>{line}</div>
                ))}
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}

const footerButton: CSSProperties = {
  height: 30,
  padding: "0 12px",
  borderRadius: 7,
  border: `1px solid ${theme.line}`,
  background: "#fff",
  color: theme.ink2,
  fontSize: 12.5,
  cursor: "pointer",
};

export function DerivationDialog({ derivation, onClose }: { derivation: Derivation; onClose: () => void }): ReactElement {
  const result = derivation.result;
  const resultTex = result && "tex" in result ? result.tex : null;
  return (
    <ResultDialog
      label={derivation.title + " · 演算过程"}
      overlay="rgba(22,32,46,.34)"
      panel={{ width: 780, maxWidth: "94vw", maxHeight: "86vh", borderRadius: 13 }}
      onClose={onClose}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 16px", borderBottom: `1px solid ${theme.hairline}` }}>
        <span style={{ fontWeight: 700, fontSize: 15, color: theme.ink }}>{derivation.title}</span>
        <span style={{ fontSize: 11, padding: "1px 7px", borderRadius: 9, background: theme.accentSoft, color: theme.accent }}>演算过程</span>
        <span style={{ flex: 1 }} />
        <button type="button" aria-label="关闭" title="关闭" onClick={onClose} style={closeButtonStyle}>
          ✕
        </button>
      </div>
      <div style={{ flex: 1, overflow: "auto", padding: "16px 18px" }}>
        {derivation.steps.map((step, i) => (
          <StepView key={i} step={step} number={i + 1} />
        ))}
        {result && (
          <div
            data-derivation-result=""
            style={{
              background: theme.accentSoft,
              border: `1px solid ${theme.accent}33`,
              borderRadius: 8,
              padding: "10px 14px",
              fontSize: 14,
              color: theme.ink,
            }}
          >
            {resultTex !== null ? <TexFormula tex={resultTex} /> : "text" in result ? result.text : null}
          </div>
        )}
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, padding: "10px 16px", borderTop: `1px solid ${theme.hairline}` }}>
        <button type="button" style={footerButton} title="复制整段推导为 LaTeX（含各步公式）" onClick={() => void copyText(derivationToLatex(derivation))}>
          复制 LaTeX（全过程）
        </button>
        {resultTex !== null && (
          <button type="button" style={footerButton} title="复制结论公式为 Word 公式（MathML）" onClick={() => void copyMathml(resultTex)}>
            复制结论（Word 公式）
          </button>
        )}
      </div>
    </ResultDialog>
  );
}
