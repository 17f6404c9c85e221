// The right side of the export dialog: what the export would produce.
import { useMemo } from "react";
import type { Project } from "../../document/treeModel";
import { theme } from "../../drawing/theme";
import { renderTreeSvg } from "../../drawing/treeSvg";
import { useUiStore } from "../../shell/uiStore";
import type { ExportDialogState } from "./useExportDialogState";

const REPORT_CHAPTERS = [
  "一、事故树分析概述",
  "二、事故树图",
  "三、事件与参数清单",
  "四、定性分析",
  "五、计算过程",
  "六、定量分析",
  "七、重要度分析",
  "八、结论与对策措施建议",
];

const REPORT_NOTE =
  "Word .docx · 三线表 · 树图/曲线矢量嵌入（SVG+PNG 兜底）。含动态门时自动补充失效率 λ/任务时间/休眠因子参数、最小割序、可靠度曲线 F(t) 等；" +
  "缺基本事件概率时自动转为「仅定性分析」。章节按树的静态/动态自适应增减。";

function TreePreview({ project, s }: { project: Project; s: ExportDialogState }) {
  const nameInCircle = useUiStore((u) => u.nameInCircle);
  const src = useMemo(() => {
    const scope = !s.perBlock ? "merged" : s.previewBlock === "main" ? "main" : { blockId: s.previewBlock };
    const svg = renderTreeSvg(project, {
      scope,
      labelMode: s.labelMode,
      caption: s.caption.trim() === "" ? undefined : s.caption,
      nameInCircle,
    });
    return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
  }, [project, s.perBlock, s.previewBlock, s.labelMode, s.caption, nameInCircle]);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10, alignItems: "stretch" }}>
      {s.perBlock && (
        <label style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12, color: theme.ink2 }}>
          预览
          <select aria-label="预览" value={s.previewBlock} onChange={(e) => s.setPreviewBlock(e.target.value)}>
            <option value="main">主图</option>
            {s.blocks.map((b) => (
              <option key={b.nodeId} value={b.nodeId}>
                转移{b.n} · {project.tree.nodes[b.nodeId]?.label || b.nodeId}
              </option>
            ))}
          </select>
        </label>
      )}
      <div style={{ background: "#fff", borderRadius: 10, border: `1px solid ${theme.line}`, padding: 12, display: "grid", placeItems: "center" }}>
        <img data-preview="tree" alt="树图预览" src={src} style={{ maxWidth: "100%", maxHeight: 440, objectFit: "contain" }} />
      </div>
    </div>
  );
}

function ReportPreview({ project, s }: { project: Project; s: ExportDialogState }) {
  const title = s.fields.subject.trim() || project.meta.name || "事故树";
  return (
    <div
      data-preview="report"
      style={{
        background: "#fff",
        border: `1px solid ${theme.line}`,
        borderRadius: 6,
        padding: "26px 30px",
        fontFamily: '"Songti SC", SimSun, "Noto Serif CJK SC", serif',
        color: theme.ink,
        boxShadow: "0 2px 10px rgba(20,32,46,.08)",
      }}
    >
      <div style={{ textAlign: "center", fontSize: 16, fontWeight: 700, marginBottom: 14 }}>{title}　事故树分析</div>
      {REPORT_CHAPTERS.map((c) => (
        <div key={c} style={{ fontSize: 13, fontWeight: 600, margin: "7px 0" }}>
          {c}
        </div>
      ))}
      <div style={{ fontSize: 11, color: theme.ink3, marginTop: 14, lineHeight: 1.6, fontFamily: "inherit" }}>{REPORT_NOTE}</div>
    </div>
  );
}

export function ExportPreview({ project, s }: { project: Project; s: ExportDialogState }) {
  return (
    <div style={{ flex: 1, minWidth: 0, overflow: "auto", padding: 16, background: theme.panel }}>
      {s.kind === "tree" && <TreePreview project={project} s={s} />}
      {s.kind === "report" && <ReportPreview project={project} s={s} />}
      {s.kind === "table" && <div style={{ fontSize: 13, color: theme.ink2 }}>数据表格（xlsx）· 四表</div>}
    </div>
  );
}
