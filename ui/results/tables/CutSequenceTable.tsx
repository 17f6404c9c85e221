// The minimal cut sequences of a dynamic tree, most probable first.
import type { ReactElement } from "react";
import type { CutSequence } from "../../document/engineTypes";
import { formatProb } from "../../document/probFormat";
import { theme } from "../../drawing/theme";
import { TermHelp } from "../derivations/formulas";
import { EventSetLabel, NodeIdLabel } from "../resultLabels";
import { bodyCell, headCell, numberCell, pillStyle, tableStyle } from "./tableStyles";
import { groupDigits } from "../derivations/derivationModel";
import { CUT_SEQUENCES_GAVE_UP } from "../resultHelpers";

interface CutSequenceTableProps {
  sequences: readonly CutSequence[];
  /** The search gave up: the list is empty or incomplete. */
  approximate?: boolean;
  /** The engine's text of why the search gave up. */
  gaveUpText?: string;
  hasQuantitative?: boolean;
  cap?: number;
  term?: string;
}

const BAR = 54;

/** Filled width of a sequence's bar: at least 4 px of 54. */
function sequenceBarWidth(probability: number, largest: number): number {
  return Math.max(4, (BAR * probability) / largest);
}

export function CutSequenceTable({
  sequences,
  approximate = false,
  gaveUpText = CUT_SEQUENCES_GAVE_UP,
  hasQuantitative = true,
  cap = 20,
  term,
}: CutSequenceTableProps): ReactElement {
  if (sequences.length === 0) {
    return (
      <div style={{ fontSize: 12.5, color: theme.ink3, marginBottom: 10 }} data-cut-sequences-note="">
        {!hasQuantitative
          ? "未设失效率或概率，动态门割序无法定量定序；请先补齐基本事件的失效率/概率。"
          : approximate
            ? gaveUpText + "。"
            : "没有最小割序：当前设置下顶事件不会发生。"}
      </div>
    );
  }
  const largest = Math.max(0, ...sequences.map((s) => s.probability ?? 0));
  return (
    <div style={{ marginBottom: 12 }} data-testid="cut-sequence-table">
      <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 6 }}>
        <span style={{ fontWeight: 700, fontSize: 13, color: theme.ink }}>最小割序</span>
        {term && <TermHelp term={term} />}
        <span style={pillStyle}>{groupDigits(sequences.length)}</span>
      </div>
      {approximate && (
        <div style={{ fontSize: 11.5, color: theme.warn, marginBottom: 4 }} data-cut-sequences-note="">
          割序搜索超出上限后停止，下表只列出已找到的割序，可能不全。
        </div>
      )}
      {sequences.length > cap && (
        <div style={{ fontSize: 11.5, color: theme.ink3, marginBottom: 4 }}>按发生概率降序 · 前 {cap}（主导）；其余为同割集的排列，概率相近</div>
      )}
      <table style={tableStyle}>
        <thead>
          <tr>
            <th style={{ ...headCell, width: 36 }}>#</th>
            <th style={headCell}>失效顺序</th>
            <th style={{ ...headCell, width: 40, textAlign: "right" }}>阶</th>
            <th style={{ ...headCell, textAlign: "right" }}>发生概率</th>
          </tr>
        </thead>
        <tbody>
          {sequences.slice(0, cap).map((s, i) => (
            <tr key={i}>
              <td style={{ ...bodyCell, color: theme.ink3 }}>{i + 1}</td>
              <td style={bodyCell}>
                {s.ordered ? (
                  s.events.map((id, j) => (
                    <span key={j}>
                      {j > 0 && <b style={{ color: theme.accent, margin: "0 3px" }}>→</b>}
                      <NodeIdLabel id={id} />
                    </span>
                  ))
                ) : (
                  <>
                    <EventSetLabel ids={s.events} />
                    <span style={{ marginLeft: 6, fontSize: 11, color: theme.ink3 }}>·无序</span>
                  </>
                )}
              </td>
              <td style={numberCell}>{s.events.length}</td>
              <td style={numberCell}>
                {s.probability === null ? (
                  "—"
                ) : (
                  <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
                    {formatProb(s.probability)}
                    {largest > 0 && (
                      <span style={{ display: "inline-block", width: BAR, height: 6, borderRadius: 3, background: theme.well }}>
                        <span
                          style={{ display: "block", height: 6, borderRadius: 3, width: sequenceBarWidth(s.probability, largest), background: theme.accent }}
                        />
                      </span>
                    )}
                  </span>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
