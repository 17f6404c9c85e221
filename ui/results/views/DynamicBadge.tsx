// The pill that marks a tree with dynamic gates in the toolbar.
import type { ReactElement } from "react";
import type { SolveMethod } from "../../document/projectModel";
import { GlossaryHelp } from "./GlossaryHelp";

export function DynamicBadge({ method = "auto" }: { method?: SolveMethod }): ReactElement {
  return (
    <span
      data-dynamic-badge=""
      style={{
        display: "inline-flex",
        alignItems: "center",
        gap: 4,
        height: 22,
        padding: "0 8px",
        borderRadius: 999,
        color: "#7A4FC0",
        background: "#F1ECFB",
        border: "1px solid #E1D4F5",
        fontSize: 11.5,
        fontWeight: 600,
        whiteSpace: "nowrap",
      }}
    >
      {"◆ 动态 · " + (method === "monte_carlo" ? "蒙特卡洛" : "CTMC")}
      <GlossaryHelp topic="dynamic-tree" />
    </span>
  );
}
