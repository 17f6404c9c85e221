// The popover "计算设置": the project's task time, solve method and Monte
// Carlo trials.
import { useEscapeLayer } from "../../shell/useEscapeLayer";
import { type CSSProperties, type ReactElement, type RefObject, useEffect, useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useDocumentStore } from "../../document/documentStore";
import { hasDynamicGates, hasRateEvents } from "../../document/treeClassify";
import type { Project, SolveMethod } from "../../document/projectModel";
import { useActiveDocSelect } from "../../shell/useActiveDocSelect";
import { NumberInput, SegmentedControl } from "../../editor/nodeWidgets";
import { theme } from "../../drawing/theme";
import { Settings } from "lucide-react";
import { GlossaryHelp } from "./GlossaryHelp";
import { clampMcTrials, DEFAULT_MC_TRIALS, longSamplingWarning, MAX_MC_TRIALS } from "../resultHelpers";

interface SettingsFlags {
  method: SolveMethod;
  timed: boolean;
  relevant: boolean;
  /** The analysis reads the task time: failure rates, dynamic gates, or Monte Carlo sampling over 0..T. */
  needsTaskTime: boolean;
  missingTaskTime: boolean;
}

export function settingsFlags(project: Project): SettingsFlags {
  const method = project.solveMethod ?? "auto";
  const timed = hasRateEvents(project) || hasDynamicGates(project);
  const needsTaskTime = timed || method === "monte_carlo";
  return {
    method,
    timed,
    relevant: needsTaskTime,
    needsTaskTime,
    missingTaskTime: needsTaskTime && project.taskTime === undefined,
  };
}

const METHOD_OPTIONS: { v: SolveMethod; t: string }[] = [
  { v: "auto", t: "自动" },
  { v: "exact", t: "精确" },
  { v: "monte_carlo", t: "蒙特卡洛" },
];

const label: CSSProperties = { fontSize: 12, fontWeight: 600, color: theme.ink2, display: "flex", alignItems: "center", gap: 2, marginBottom: 4 };
const hint: CSSProperties = { fontSize: 11, color: theme.ink3, marginTop: 4 };
const field: CSSProperties = { height: 28, border: `1px solid ${theme.line}`, borderRadius: 6, padding: "0 8px", fontSize: 12.5 };

export function AnalysisSettings(): ReactElement | null {
  // The button shows the flags only: it draws again when they change, not on every edit.
  const flags = useDocumentStore(useShallow((s) => (s.docs[s.activeId] ? settingsFlags(s.docs[s.activeId].project) : null)));
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLSpanElement>(null);
  const popover = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (popover.current?.contains(t) || root.current?.querySelector("[data-settings-button]")?.contains(t)) return;
      setOpen(false);
    };
    window.addEventListener("mousedown", onDown);
    return () => {
      window.removeEventListener("mousedown", onDown);
    };
  }, [open]);
  useEscapeLayer(open, () => setOpen(false));

  if (!flags) return null;

  return (
    <span ref={root} style={{ position: "relative", display: "inline-flex" }}>
      <button
        type="button"
        data-settings-button=""
        aria-label="计算设置"
        aria-expanded={open}
        className="kolve-ghost-btn"
        onClick={() => setOpen((o) => !o)}
        style={{
          position: "relative",
          height: 28,
          padding: "0 10px",
          borderRadius: 7,
          border: `1px solid ${theme.line}`,
          background: "#fff",
          color: theme.ink2,
          fontSize: 12.5,
          cursor: "pointer",
          whiteSpace: "nowrap",
          fontFamily: "inherit",
        }}
      >
        <Settings size={13} aria-hidden="true" style={{ verticalAlign: -2, marginRight: 4 }} />
        计算设置
        {flags.missingTaskTime ? (
          <span
            aria-label="需设任务时间"
            role="img"
            style={{ position: "absolute", top: -3, right: -3, width: 8, height: 8, borderRadius: "50%", background: theme.accent }}
          />
        ) : null}
      </button>
      {open ? <SettingsPopover popover={popover} flags={flags} onClose={() => setOpen(false)} /> : null}
    </span>
  );
}

function SettingsPopover({
  popover,
  flags,
  onClose,
}: {
  popover: RefObject<HTMLDivElement | null>;
  flags: SettingsFlags;
  onClose: () => void;
}): ReactElement | null {
  const project = useActiveDocSelect((d) => d?.project ?? null);
  if (!project) return null;
  const store = useDocumentStore.getState;
  const dimmed = flags.needsTaskTime ? 1 : 0.5;
  return (
    <div
      ref={popover}
      role="dialog"
      aria-label="计算设置面板"
      style={{
        position: "absolute",
        top: 34,
        right: 0,
        width: 300,
        boxSizing: "border-box",
        zIndex: 900,
        background: "#fff",
        border: `1px solid ${theme.line}`,
        borderRadius: 10,
        boxShadow: "0 14px 36px rgba(16,24,40,.18)",
        padding: "10px 14px 14px",
        color: theme.ink,
        fontSize: 12.5,
      }}
    >
      <div style={{ display: "flex", alignItems: "center", marginBottom: 10 }}>
        <b style={{ fontSize: 13 }}>计算设置</b>
        <button
          type="button"
          aria-label="关闭"
          onClick={onClose}
          style={{ marginLeft: "auto", border: "none", background: "transparent", color: theme.ink3, cursor: "pointer" }}
        >
          ✕
        </button>
      </div>
      {!flags.relevant ? (
        <div style={{ fontSize: 12, color: theme.ink2, background: theme.panel, borderRadius: 7, padding: "6px 8px", marginBottom: 10 }}>
          此树为静态、全固定概率，无需计算参数，直接点「计算」即可。
        </div>
      ) : null}
      <div data-setting="task-time" style={{ marginBottom: 12 }}>
        <div style={label}>
          {/* dimmed apart from its help: the help card would be see-through inside a dimmed row */}
          <span style={{ opacity: dimmed }}>任务时间 T</span> <GlossaryHelp topic="task-time" />
        </div>
        <div data-dimmed="" style={{ opacity: dimmed }}>
          <NumberInput aria-label="任务时间 T" placeholder="（未设）" value={project.taskTime} onChange={(v) => store().setTaskTime(v)} style={field} />
          <div style={hint}>失效率 λ 按 q=1−e^(−λT) 折算，也是 F(t) 曲线终点。</div>
          {flags.missingTaskTime ? (
            <div style={{ ...hint, color: theme.warn }} data-task-time-needed="">
              {flags.timed ? "需设任务时间：含失效率事件或动态门。" : "需设任务时间：蒙特卡洛在 0~T 内抽样（全为定值概率时取任意正值结果相同）。"}
            </div>
          ) : null}
        </div>
      </div>
      <div data-setting="solve-method" style={{ marginBottom: flags.method === "monte_carlo" ? 12 : 0 }}>
        <div style={label}>
          求解方法 <GlossaryHelp topic="solve-method" />
        </div>
        <SegmentedControl value={flags.method} options={METHOD_OPTIONS} onChange={(m) => store().setSolveMethod(m)} />
      </div>
      {flags.method === "monte_carlo" ? <TrialsField value={project.mcTrials} nodes={Object.keys(project.tree.nodes).length} /> : null}
    </div>
  );
}

/** The trials field: whole numbers 1..4294967295, larger or fractional entries rounded into range. */
function TrialsField({ value, nodes }: { value: number | undefined; nodes: number }): ReactElement {
  const long = longSamplingWarning(value ?? DEFAULT_MC_TRIALS, nodes);
  return (
    <div data-setting="mc-trials">
      <div style={label}>
        采样次数 <GlossaryHelp topic="mc-trials" />
      </div>
      <NumberInput
        aria-label="蒙特卡洛采样次数"
        placeholder="200000"
        min={1}
        value={value}
        onChange={(v) => useDocumentStore.getState().setMcTrials(clampMcTrials(v))}
        style={field}
      />
      <div style={hint}>{"采样条数：越大越准越慢（默认 200000）。"}</div>
      {/* what the engine gets, also while the entry is cleared or not a count (then the default) */}
      <div style={hint} data-trials-used="">
        {"本次计算采样 " + (value ?? DEFAULT_MC_TRIALS) + " 次" + (value === undefined ? "（默认；未填或不是 ≥ 1 的数时按默认计）" : "") + "。"}
      </div>
      {typeof value === "number" && value >= MAX_MC_TRIALS ? (
        <div style={{ ...hint, color: theme.warn }}>{"上限 " + MAX_MC_TRIALS + "，已按上限计。"}</div>
      ) : null}
      {long ? (
        <div style={{ ...hint, color: theme.warn }} data-long-sampling="">
          {long}
        </div>
      ) : null}
    </div>
  );
}
