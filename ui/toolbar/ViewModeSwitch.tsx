// The switch between the model and the analysis view.
import type { ReactElement } from "react";
import { ChartColumn, Network } from "lucide-react";
import { useDocumentStore, type ViewMode } from "../document/documentStore";
import { useActiveDocSelect } from "../shell/useActiveDocSelect";
import { theme } from "../drawing/theme";
import { HoverLabel } from "../results/HoverLabel";

const MODES: { mode: ViewMode; label: string; Icon: typeof Network }[] = [
  { mode: "model", label: "建模 · 编辑故障树", Icon: Network },
  { mode: "analysis", label: "分析 · 查看计算结果", Icon: ChartColumn },
];

export function ViewModeSwitch(): ReactElement {
  const current = useActiveDocSelect((d) => d?.viewMode ?? "model");
  return (
    <span style={{ display: "inline-flex", border: `1px solid ${theme.line}`, borderRadius: 8, overflow: "hidden", flex: "none" }}>
      {MODES.map(({ mode, label, Icon }, i) => {
        const on = current === mode;
        return (
          <HoverLabel key={mode} label={label} align={i === MODES.length - 1 ? "right" : "center"}>
            <button
              type="button"
              data-viewswitch={mode}
              aria-label={label}
              aria-pressed={on}
              onClick={() => useDocumentStore.getState().setViewMode(mode)}
              style={{
                width: 34,
                height: 28,
                border: "none",
                borderLeft: i > 0 ? `1px solid ${theme.line}` : "none",
                padding: 0,
                display: "inline-flex",
                alignItems: "center",
                justifyContent: "center",
                background: on ? theme.accentSoft : "transparent",
                color: on ? theme.accent : theme.ink3,
                cursor: "pointer",
              }}
            >
              <Icon size={16} />
            </button>
          </HoverLabel>
        );
      })}
    </span>
  );
}
