// The glossary of the analysis settings: four terms behind small "?" buttons.
import { useEscapeLayer } from "../../shell/useEscapeLayer";
import { useEffect, useRef, useState, type CSSProperties, type ReactElement, type ReactNode } from "react";
import { MONO_FONT, theme } from "../../drawing/theme";

type GlossaryTopic = "task-time" | "solve-method" | "mc-trials" | "dynamic-tree";

const para: CSSProperties = { margin: "0 0 8px" };
const footer: CSSProperties = { fontSize: 10, color: theme.ink3, borderTop: `1px solid ${theme.hairline}`, paddingTop: 6, marginTop: 4 };

const topics: Record<GlossaryTopic, { title: string; english: string; body: ReactNode }> = {
  "task-time": {
    title: "任务时间 T",
    english: "Mission Time",
    body: (
      <>
        <p style={para}>可靠性评估的时间跨度——评估系统在 0 ~ T 内失效的概率。</p>
        <div style={{ ...para, textAlign: "center", fontFamily: MONO_FONT, background: theme.well, borderRadius: 7, padding: "6px 0" }}>q(T) = 1 − e^(−λT)</div>
        <p style={para}>失效率 λ 事件据此折算为概率；也是不可靠度曲线 F(t) 的右端点。单位须与 λ 一致（同为 /小时 或 /年）。</p>
        <p style={{ ...para, background: theme.accentSoft, border: "1px solid #F0D3E4", color: "#8A2E68", borderRadius: 7, padding: "6px 8px" }}>
          含「失效率 λ」事件或动态门时需要；纯固定概率静态树无需设 T。
        </p>
        <div style={footer}>参考：IEC 61025《故障树分析》 · GB/T 4888</div>
      </>
    ),
  },
  "solve-method": {
    title: "求解方法",
    english: "Solve Method",
    body: (
      <>
        <p style={para}>
          <b>自动</b>：精确优先，状态过多时自动改蒙特卡洛采样。
        </p>
        <p style={para}>
          <b>精确</b>：静态走 BDD、动态走 Markov（CTMC）；状态过大会报错。
        </p>
        <p style={para}>
          <b>蒙特卡洛</b>：轨迹采样估计，给出置信区间；规模无上限、结果近似。
        </p>
        <div style={footer}>动态树精确解基于 CTMC（指数假设）。</div>
      </>
    ),
  },
  "mc-trials": {
    title: "采样次数",
    english: "Monte Carlo Trials",
    body: (
      <>
        <p style={para}>
          蒙特卡洛的采样条数。<b>仅当退化到采样时生效</b>（精确因状态过多失败、或强制蒙特卡洛）。
        </p>
        <p style={para}>越大越准越慢；默认 200000。</p>
      </>
    ),
  },
  "dynamic-tree": {
    title: "动态树",
    english: "Dynamic Fault Tree",
    body: (
      <>
        <p style={para}>
          树中含<b>动态门</b>（PAND / SPARE / SEQ / FDEP）——失效有先后/备用/触发关系，静态与或逻辑表达不了。
        </p>
        <p style={para}>
          <b>CTMC（连续时间马尔可夫链）</b>
          ：把整棵树展开成状态机——状态=当前哪些基本事件已失效，状态间以失效率 λ 为速率随时间跳转;解之得顶事件不可靠度随任务时间 T 的曲线。
        </p>
        <p style={para}>
          因此结果<b>随 T 变化</b>（见「不可靠度 F(t)」），需设任务时间 T。
        </p>
        <div style={footer}>
          CTMC 精确解基于指数寿命（无记忆）假设；状态过多时可退化到<b>蒙特卡洛</b>采样估计。
        </div>
      </>
    ),
  },
};

export function GlossaryHelp({ topic }: { topic: GlossaryTopic }): ReactElement {
  const entry = topics[topic];
  const [open, setOpen] = useState(false);
  const [alignRight, setAlignRight] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (button.current?.contains(t) || card.current?.contains(t)) return;
      setOpen(false);
    };
    window.addEventListener("mousedown", onDown, true);
    return () => {
      window.removeEventListener("mousedown", onDown, true);
    };
  }, [open]);
  useEscapeLayer(open, () => setOpen(false));

  return (
    <span style={{ position: "relative", display: "inline-flex", verticalAlign: "middle" }}>
      <button
        ref={button}
        type="button"
        aria-label={"帮助：" + entry.title}
        aria-expanded={open}
        onClick={(e) => {
          e.stopPropagation();
          if (!open && button.current) {
            const r = button.current.getBoundingClientRect();
            setAlignRight(r.left + r.width / 2 > window.innerWidth / 2);
          }
          setOpen((o) => !o);
        }}
        style={{
          width: 15,
          height: 15,
          padding: 0,
          borderRadius: "50%",
          border: `1px solid ${open ? theme.accent : theme.ink3}`,
          background: open ? theme.accent : "transparent",
          color: open ? "#fff" : theme.ink3,
          fontSize: 10,
          fontWeight: 700,
          cursor: "pointer",
          display: "inline-flex",
          alignItems: "center",
          justifyContent: "center",
          fontFamily: "inherit",
        }}
      >
        ?
      </button>
      {open ? (
        <div
          ref={card}
          role="dialog"
          aria-label={entry.title}
          data-glossary={topic}
          onClick={(e) => e.stopPropagation()}
          onMouseDown={(e) => e.stopPropagation()}
          style={{
            position: "absolute",
            top: 20,
            [alignRight ? "right" : "left"]: 0,
            width: 300,
            boxSizing: "border-box",
            zIndex: 1050,
            background: "#fff",
            color: theme.ink,
            border: `1px solid ${theme.line}`,
            borderRadius: 10,
            boxShadow: "0 12px 32px rgba(16,24,40,.18)",
            padding: "10px 12px",
            fontSize: 12,
            lineHeight: 1.65,
            fontWeight: 400,
            textAlign: "left",
            whiteSpace: "normal",
          }}
        >
          <div style={{ display: "flex", alignItems: "baseline", gap: 6, marginBottom: 6 }}>
            <b style={{ fontSize: 13 }}>{entry.title}</b>
            <span style={{ color: theme.ink3, fontSize: 11 }}>{entry.english}</span>
            <button
              type="button"
              aria-label="关闭"
              onClick={() => setOpen(false)}
              style={{ marginLeft: "auto", border: "none", background: "transparent", color: theme.ink3, cursor: "pointer" }}
            >
              ✕
            </button>
          </div>
          {entry.body}
        </div>
      ) : null}
    </span>
  );
}
