// The property panel's sections for a leaf: its failure data, a standby
// spare's dormancy factor, a house event's state.
import type { CSSProperties, ReactElement } from "react";
import { useDocumentStore } from "../document/documentStore";
import { formatProb } from "../document/probFormat";
import type { ProbMode, Project, TreeNode } from "../document/treeModel";
import { effectiveProb } from "../document/nodeFacts";
import { MONO_FONT, theme } from "../drawing/theme";
import { NumberInput, SegmentedControl } from "./nodeWidgets";
import { PROB_MODES, Section, smallButton } from "./panelParts";

export function FailureDataSection({ project, node }: { project: Project; node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const mode: ProbMode = node.probMode ?? "fixed";
  const q = effectiveProb(mode, node.prob, node.rate, project.taskTime);
  let note: string;
  if (mode === "fixed") note = typeof node.prob === "number" ? "固定值" : "填入无量纲概率";
  else if (typeof project.taskTime !== "number") note = "需先设任务时间 T";
  else if (typeof node.rate !== "number") note = "填入 λ 后按 1−e^(−λT) 折算";
  else note = "指数 · q = 1−e^(−λT)，T=" + project.taskTime;
  return (
    <Section title="失效数据">
      <SegmentedControl value={mode} options={PROB_MODES} onChange={(m) => store.setProbMode(node.id, m)} testIdPrefix="prob-mode" />
      <div style={{ marginTop: 6 }}>
        <NumberInput
          aria-label="失效数据值"
          placeholder="（未填）"
          min={0}
          value={mode === "rate" ? node.rate : node.prob}
          onChange={(v) => {
            const s = useDocumentStore.getState();
            if (mode === "rate") s.setRate(node.id, v ?? null);
            else s.setProb(node.id, v ?? null);
          }}
        />
      </div>
      <div style={{ fontSize: 11, color: theme.ink3, marginTop: 4 }}>
        {mode === "fixed"
          ? "无量纲概率（按需/单次失效）· 时间无关 · 非指数寿命(Weibull 等)可在此填折算后的 q"
          : "每单位时间失效率 · 指数分布（恒定失效率）· 与任务时间 T 同单位"}
      </div>
      <div style={{ borderTop: `1px solid ${theme.hairline}`, marginTop: 10, paddingTop: 8 }}>
        <div style={{ fontSize: 11.5, color: theme.ink2 }}>生效概率 q</div>
        <div data-testid="effective-prob" style={{ fontSize: 20, color: theme.accent, fontFamily: MONO_FONT, fontWeight: 600 }}>
          {q === null ? "—" : formatProb(q)}
        </div>
        <div style={{ fontSize: 11, color: theme.ink3 }}>{note}</div>
      </div>
    </Section>
  );
}

export function DormancySection({ node }: { node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const id = node.id;
  const a = node.dormancy ?? 0;
  const choice = a === 0 ? "cold" : a === 1 ? "hot" : "warm";
  return (
    <Section title="休眠因子 α（待命时失效倾向）">
      <SegmentedControl
        value={choice}
        options={[
          { v: "cold", t: "冷备 0" },
          { v: "warm", t: "温备" },
          { v: "hot", t: "热备 1" },
        ]}
        onChange={(v) => {
          if (v === "cold") store.setDormancy(id, 0);
          else if (v === "hot") store.setDormancy(id, 1);
          else if (choice !== "warm") store.setDormancy(id, 0.5);
        }}
        testIdPrefix="dormancy"
      />
      <input
        aria-label="休眠因子 α"
        type="range"
        min={0}
        max={1}
        step={0.01}
        value={a}
        onChange={(e) => store.setDormancy(id, Number(e.target.value))}
        style={{ width: "100%" }}
      />
      <div style={{ display: "flex", justifyContent: "space-between", gap: 12, fontSize: 10.5, color: theme.ink3 }}>
        <span>冷 0 · 待命不失效</span>
        <span>热 1 · 同主件率</span>
      </div>
      <div style={{ textAlign: "center", fontSize: 11.5, color: theme.ink2, fontWeight: 600, marginTop: 2 }}>{"α = " + a.toFixed(2)}</div>
    </Section>
  );
}

export function HouseStateSection({ node }: { node: TreeNode }): ReactElement {
  const store = useDocumentStore.getState();
  const on = node.state !== false;
  const stateButton = (active: boolean): CSSProperties => ({
    ...smallButton,
    flex: 1,
    ...(active ? { background: theme.accent, color: "#fff", borderColor: theme.accent } : {}),
  });
  return (
    <Section title="开关状态">
      <div style={{ display: "flex", gap: 6 }}>
        <button type="button" style={stateButton(on)} onClick={() => store.setHouseState(node.id, true)}>
          发生 (1)
        </button>
        <button type="button" style={stateButton(!on)} onClick={() => store.setHouseState(node.id, false)}>
          不发生 (0)
        </button>
      </div>
      <div style={{ fontSize: 11, color: theme.ink3, marginTop: 4 }}>正常预期事件：置 0 时其所在与门分支不参与计算</div>
    </Section>
  );
}
