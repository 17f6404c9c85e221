// A list of cut or path sets: its header with the orders, the dominant rows,
// and the button that opens every set in the dialog.
import { useEffect, useState, type ReactElement } from "react";
import { MONO_FONT, theme } from "../../drawing/theme";
import { TermHelp } from "../derivations/formulas";
import { CopyableValue, EventSetLabel } from "../resultLabels";
import { AllSetsDialog } from "../views/AllSetsDialog";
import { longestSetCached } from "./useSetRowHeight";
import { keptLeadingRows, keptOrderCounts } from "../resultFacts";
import { prepareOpeningOrder } from "./setOrderCache";
import { warmSetsDialog } from "../warm-up/warmSetsDialog";
import { bodyCell, headCell, linkButton, numberCell, pillStyle, tableStyle } from "./tableStyles";
import { groupDigits } from "../derivations/derivationModel";

interface SetListProps {
  title: string;
  sets: readonly (readonly string[])[];
  probabilities?: readonly number[];
  cap?: number;
  term?: string;
}

export function SetList({ title, sets, probabilities, cap = 12, term }: SetListProps): ReactElement {
  if (sets.length === 0) {
    // no table of nothing: the list says it is empty
    return (
      <div data-set-list={title} style={{ marginBottom: 12, display: "flex", alignItems: "center", gap: 6, fontSize: 12.5, color: theme.ink3 }}>
        <span style={{ fontWeight: 700, fontSize: 13, color: theme.ink }}>{title}</span>
        {term && <TermHelp term={term} />}
        <span>无</span>
      </div>
    );
  }
  const leading = keptLeadingRows(sets, probabilities, cap);
  const orders = keptOrderCounts(sets);
  const hasProbabilities = !!probabilities;
  return (
    <div data-set-list={title} style={{ marginBottom: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 6, flexWrap: "wrap" }}>
        <span style={{ fontWeight: 700, fontSize: 13, color: theme.ink }}>{title}</span>
        {term && <TermHelp term={term} />}
        <span style={pillStyle}>{groupDigits(sets.length)}</span>
        <span style={{ flex: 1 }} />
        {orders.map(({ order, count }) => (
          <span key={order} style={{ ...pillStyle, background: theme.panel, border: `1px solid ${theme.hairline}` }}>
            {order} 阶 <b style={{ fontFamily: MONO_FONT }}>{count}</b>
          </span>
        ))}
      </div>
      {hasProbabilities && sets.length > cap && <div style={{ fontSize: 11.5, color: theme.ink3, marginBottom: 4 }}>按发生概率降序 · 前 {cap}（主导）</div>}
      <table style={tableStyle}>
        <thead>
          <tr>
            <th style={{ ...headCell, width: 36 }}>#</th>
            <th style={headCell}>{title}</th>
            <th style={{ ...headCell, width: 40, textAlign: "right" }}>阶</th>
            {hasProbabilities && <th style={{ ...headCell, textAlign: "right" }}>发生概率</th>}
          </tr>
        </thead>
        <tbody>
          {leading.map((r, i) => (
            <tr key={i}>
              <td style={{ ...bodyCell, color: theme.ink3 }}>{i + 1}</td>
              <td style={bodyCell}>
                <EventSetLabel ids={r.set} />
              </td>
              <td style={numberCell}>{r.set.length}</td>
              {hasProbabilities && <td style={numberCell}>{r.probability === undefined ? "—" : <CopyableValue value={r.probability} />}</td>}
            </tr>
          ))}
        </tbody>
      </table>
      {sets.length > cap && <AllSetsButton title={title} sets={sets} probabilities={probabilities} />}
    </div>
  );
}

/** How long after the list is drawn its dialog's text is laid out, and its opening order begins to be made. */
const WARM_AFTER_MS = 300;
const PREPARE_AFTER_MS = 400;

/** The button that opens every set in the dialog (its own state: opening it draws the list no more). */
function AllSetsButton({ title, sets, probabilities }: Pick<SetListProps, "title" | "sets" | "probabilities">): ReactElement {
  const [open, setOpen] = useState(false);
  // what the dialog's first frames would do, done ahead between frames
  useEffect(() => {
    const warm = setTimeout(() => {
      warmSetsDialog();
      longestSetCached(sets);
    }, WARM_AFTER_MS);
    const stop = prepareOpeningOrder(sets, probabilities, PREPARE_AFTER_MS);
    return () => {
      clearTimeout(warm);
      stop();
    };
  }, [sets, probabilities]);
  return (
    <>
      <button type="button" style={linkButton} onClick={() => setOpen(true)}>
        查看全部 {sets.length} 个 →
      </button>
      {open && <AllSetsDialog title={title} sets={sets} probabilities={probabilities} onClose={() => setOpen(false)} />}
    </>
  );
}
