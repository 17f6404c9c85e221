// The left column of the export dialog: what to export and its choices.
import type { CSSProperties, ReactNode } from "react";
import { theme } from "../../drawing/theme";
import { SegmentedControl } from "../../editor/nodeWidgets";
import type { ContentKind, ExportDialogState } from "./useExportDialogState";

const KINDS: { v: ContentKind; title: string; sub: string }[] = [
  { v: "tree", title: "树图", sub: "PNG / SVG，插入评价报告" },
  { v: "table", title: "数据表格", sub: "割集/径集/重要度/事件对照 · xlsx" },
  { v: "report", title: "专业报告", sub: "完整分析章节 · Word .docx" },
];

const LABEL_MODES = [
  { v: "full" as const, t: "完整名称" },
  { v: "id" as const, t: "仅编号" },
];

const fieldStyle: CSSProperties = {
  width: "100%",
  boxSizing: "border-box",
  height: 30,
  border: `1px solid ${theme.line}`,
  borderRadius: 7,
  padding: "0 9px",
  fontSize: 12.5,
  color: theme.ink,
  font: "inherit",
};

function Section({ label, children }: { label: string; children: ReactNode }) {
  return (
    <section style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ fontSize: 11.5, fontWeight: 600, color: theme.ink2 }}>{label}</div>
      {children}
    </section>
  );
}

function KindCards({ s }: { s: ExportDialogState }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      {KINDS.map((k) => {
        const on = s.kind === k.v;
        return (
          <button
            key={k.v}
            type="button"
            aria-pressed={on}
            data-kind={k.v}
            onClick={() => s.setKind(k.v)}
            style={{
              textAlign: "left",
              cursor: "pointer",
              font: "inherit",
              padding: "8px 11px",
              borderRadius: 9,
              border: `1.5px solid ${on ? theme.accent : theme.line}`,
              background: on ? theme.accentSoft : "#fff",
            }}
          >
            <div style={{ fontSize: 13, fontWeight: 600, color: theme.ink }}>{k.title}</div>
            <div style={{ fontSize: 11, color: theme.ink3, marginTop: 2 }}>{k.sub}</div>
          </button>
        );
      })}
    </div>
  );
}

function TreeChoices({ s }: { s: ExportDialogState }) {
  return (
    <>
      <Section label="格式">
        <SegmentedControl
          value={s.format}
          options={[
            { v: "png", t: "PNG" },
            { v: "svg", t: "SVG" },
          ]}
          onChange={s.setFormat}
        />
      </Section>
      {s.format === "png" && (
        <Section label="分辨率（PNG）">
          <SegmentedControl value={s.scale} options={[1, 2, 3].map((v) => ({ v, t: `${v}×` }))} onChange={s.setScale} />
          {s.scaleNote && (
            <div role="note" style={{ fontSize: 11, color: theme.warn, marginTop: 6, lineHeight: 1.5 }}>
              {s.scaleNote}
            </div>
          )}
        </Section>
      )}
      <Section label="节点显示">
        <SegmentedControl value={s.labelMode} options={LABEL_MODES} onChange={s.setLabelMode} />
      </Section>
      <Section label="断块布局">
        <SegmentedControl
          value={s.perBlock ? "per" : "merged"}
          options={[
            { v: "merged", t: "合并为一张" },
            { v: "per", t: "每块一张" },
          ]}
          onChange={(v) => s.setPerBlock(v === "per")}
        />
      </Section>
      <Section label="图题（可选）">
        <input aria-label="图题" style={fieldStyle} placeholder="如：图 4-2 …事故树" value={s.caption} onChange={(e) => s.setCaption(e.target.value)} />
      </Section>
    </>
  );
}

function ReportChoices({ s }: { s: ExportDialogState }) {
  const set = (key: keyof ExportDialogState["fields"]) => (value: string) => s.setFields({ ...s.fields, [key]: value });
  const ai = s.aiConfigured;
  return (
    <>
      <Section label="分析对象">
        <input
          aria-label="分析对象"
          style={fieldStyle}
          placeholder="如：液氨储罐区"
          value={s.fields.subject}
          onChange={(e) => set("subject")(e.target.value)}
        />
      </Section>
      <Section label="边界条件（可选）">
        <textarea
          aria-label="边界条件"
          rows={2}
          style={{ ...fieldStyle, height: "auto", padding: "6px 9px", resize: "none" }}
          placeholder="系统边界与基本假设"
          value={s.fields.boundary}
          onChange={(e) => set("boundary")(e.target.value)}
        />
      </Section>
      <Section label="编制人（可选）">
        <input aria-label="编制人" style={fieldStyle} placeholder="编制人姓名" value={s.fields.author} onChange={(e) => set("author")(e.target.value)} />
      </Section>
      <Section label="日期（可选）">
        <input aria-label="日期" style={fieldStyle} placeholder="如：2026-07-22" value={s.fields.date} onChange={(e) => set("date")(e.target.value)} />
      </Section>
      <Section label="图内节点显示">
        <SegmentedControl value={s.labelMode} options={LABEL_MODES} onChange={s.setLabelMode} />
      </Section>
      <Section label="结论章">
        <label style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12, color: ai ? theme.ink : theme.ink3 }}>
          <input type="checkbox" aria-label="AI 撰写结论与建议" disabled={!ai} checked={ai && s.aiWanted} onChange={(e) => s.setAiWanted(e.target.checked)} />
          <span>AI 撰写「结论与对策措施建议」{!ai && "（未配置 AI，暂不可用）"}</span>
        </label>
        <div style={{ fontSize: 11, color: theme.ink3 }}>失败自动降级为内置模板，其余章节始终由模板离线生成</div>
      </Section>
    </>
  );
}

export function ExportChoices({ s }: { s: ExportDialogState }) {
  return (
    <div
      style={{
        width: 300,
        flex: "none",
        overflowY: "auto",
        padding: "14px 16px",
        display: "flex",
        flexDirection: "column",
        gap: 14,
        borderRight: `1px solid ${theme.hairline}`,
      }}
    >
      <Section label="导出内容">
        <KindCards s={s} />
      </Section>
      <Section label="文件名">
        <input aria-label="文件名" style={fieldStyle} placeholder="文件名（不含扩展名）" value={s.fileName} onChange={(e) => s.setFileName(e.target.value)} />
        {s.kind === "tree" && s.perBlock && (
          <div style={{ fontSize: 11, color: theme.ink3 }}>
            每块导出到所选文件夹：主图 {s.fileName}_主图，各断块 {s.fileName}_断号。
          </div>
        )}
      </Section>
      {s.kind === "tree" && <TreeChoices s={s} />}
      {s.kind === "table" && (
        <div style={{ fontSize: 12, color: theme.ink2, lineHeight: 1.6 }}>
          导出 xlsx，含四表：最小割集、最小径集、重要度、事件对照。导出前会先运行一次计算。
        </div>
      )}
      {s.kind === "report" && <ReportChoices s={s} />}
    </div>
  );
}
