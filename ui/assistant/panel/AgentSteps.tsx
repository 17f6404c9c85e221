// The tool calls of an assistant message, one line each with its state.
import { Check, CircleAlert, LoaderCircle, Minus } from "lucide-react";
import { theme } from "../../drawing/theme";
import type { AgentStep } from "../agentLoop";

function StepIcon({ status }: { status: AgentStep["status"] }) {
  if (status === "done") return <Check size={13} color="#3E9E6B" aria-label="完成" />;
  if (status === "running") return <LoaderCircle size={13} color={theme.accent} className="kolve-spin" aria-label="进行中" />;
  if (status === "skipped") return <Minus size={13} color={theme.ink3} aria-label="已跳过" />;
  return <CircleAlert size={13} color="#C0392B" aria-label="出错" />;
}

export function AgentSteps({ steps }: { steps: readonly AgentStep[] }) {
  const shown = steps.filter((s) => s.status !== "awaiting-confirm");
  if (shown.length === 0) return null;
  return (
    <div data-agent-steps="" style={{ display: "flex", flexDirection: "column", gap: 3, marginTop: 6 }}>
      {shown.map((s) => {
        const quiet = s.status === "done" || s.status === "skipped";
        return (
          <div
            key={s.id}
            data-step-status={s.status}
            style={{ display: "flex", alignItems: "flex-start", gap: 6, fontSize: 12, color: quiet ? theme.ink3 : theme.ink2, lineHeight: 1.5 }}
          >
            <span style={{ flex: "none", display: "inline-flex", marginTop: 2 }}>
              <StepIcon status={s.status} />
            </span>
            <span style={{ minWidth: 0, overflowWrap: "anywhere" }}>
              {s.summary}
              {s.detail && s.detail !== s.summary ? <span style={{ color: theme.ink3 }}>{"（" + s.detail + "）"}</span> : null}
            </span>
          </div>
        );
      })}
    </div>
  );
}
