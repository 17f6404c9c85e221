// The card with which the user answers a question of the assistant: one
// click for a single choice, ticks and 确认 for several.
import { useState } from "react";
import { theme } from "../../drawing/theme";
import { useChatStore, type PendingChoice } from "../chatStore";
import { joinChoices } from "../treeText";
import { cardButton, cardStyle } from "./cardStyles";

const optionStyle = (ticked: boolean) => ({
  display: "flex",
  alignItems: "center",
  gap: 8,
  width: "100%",
  minHeight: 30,
  padding: "5px 10px",
  borderRadius: 8,
  border: `1px solid ${ticked ? theme.accent : theme.line}`,
  background: ticked ? theme.accentSoft : "#fff",
  color: theme.ink,
  fontSize: 12.5,
  fontFamily: "inherit",
  cursor: "pointer",
  textAlign: "left" as const,
});

export function ChoiceCard({ docId, choice }: { docId: string; choice: PendingChoice }) {
  const [ticked, setTicked] = useState<readonly string[]>([]);
  const answer = (text: string) => useChatStore.getState().resolveChoice(docId, text);
  const toggle = (o: string) => setTicked((t) => (t.includes(o) ? t.filter((x) => x !== o) : [...t, o]));

  return (
    <div data-choice-card="" style={cardStyle}>
      <div style={{ fontSize: 12.5, fontWeight: 600, color: theme.ink, marginBottom: 8, overflowWrap: "anywhere" }}>
        {choice.question}
        {choice.multi ? <span style={{ fontWeight: 400, color: theme.ink3 }}>（可多选）</span> : null}
      </div>
      <div style={{ display: "flex", flexDirection: "column", gap: 5 }}>
        {choice.options.map((o, i) =>
          choice.multi ? (
            <button key={i} type="button" role="checkbox" aria-checked={ticked.includes(o)} style={optionStyle(ticked.includes(o))} onClick={() => toggle(o)}>
              <input
                type="checkbox"
                readOnly
                tabIndex={-1}
                checked={ticked.includes(o)}
                style={{ margin: 0, accentColor: theme.accent, pointerEvents: "none" }}
              />
              <span>{o}</span>
            </button>
          ) : (
            <button key={i} type="button" style={optionStyle(false)} onClick={() => answer(o)}>
              {o}
            </button>
          ),
        )}
      </div>
      {choice.multi ? (
        <div style={{ display: "flex", justifyContent: "flex-end", marginTop: 8 }}>
          <button
            type="button"
            disabled={ticked.length === 0}
            style={cardButton(true, ticked.length > 0)}
            onClick={() => answer(joinChoices(choice.options, ticked))}
          >
            {"确认" + (ticked.length > 0 ? "（" + ticked.length + "）" : "")}
          </button>
        </div>
      ) : null}
    </div>
  );
}
