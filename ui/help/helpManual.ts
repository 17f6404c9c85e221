// The user manual carried by the program: its table of contents, one
// Markdown text per chapter (chapters/*.md) and the numbered reference list.
import { parseReferenceTable, type Reference } from "./references";

interface HelpChapter {
  key: string;
  label: string;
}

interface HelpGroup {
  label: string;
  chapters: HelpChapter[];
}

export const helpGroups: readonly HelpGroup[] = [
  {
    label: "入门",
    chapters: [
      { key: "usage", label: "快速上手" },
      { key: "concepts", label: "事故树基础" },
    ],
  },
  {
    label: "画事故树",
    chapters: [
      { key: "nodes-gates", label: "节点与逻辑门" },
      { key: "building", label: "建树操作" },
      { key: "layout", label: "布局与外观" },
    ],
  },
  {
    label: "计算与分析",
    chapters: [
      { key: "compute", label: "计算与结果" },
      { key: "params", label: "概率与门参数" },
      { key: "process", label: "计算过程" },
    ],
  },
  {
    label: "AI 与导出",
    chapters: [
      { key: "ai", label: "AI 辅助" },
      { key: "export", label: "导出出图" },
    ],
  },
  {
    label: "参考",
    chapters: [
      { key: "shortcuts", label: "快捷键大全" },
      { key: "settings", label: "设置" },
      { key: "updates", label: "检查更新" },
      { key: "faq", label: "常见问题" },
      { key: "references", label: "参考文献" },
    ],
  },
  {
    label: "法律条款",
    chapters: [
      { key: "privacy", label: "隐私政策" },
      { key: "terms", label: "用户服务协议" },
    ],
  },
];

export const helpChapterKeys: readonly string[] = helpGroups.flatMap((g) => g.chapters.map((c) => c.key));

const files = import.meta.glob<string>("./chapters/*.md", { query: "?raw", import: "default", eager: true });

const texts = new Map<string, string>();
for (const key of helpChapterKeys) {
  const text = files[`./chapters/${key}.md`];
  const label = helpGroups.flatMap((g) => g.chapters).find((c) => c.key === key)!.label;
  texts.set(key, text ?? `# ${label}\n`);
}

/** The chapter key shown for a requested one: unknown keys show the quick start. */
export function helpChapterOf(key: string | null | undefined): string {
  return key != null && texts.has(key) ? key : "usage";
}

/** The Markdown text of a chapter. */
export function helpChapterText(key: string): string {
  return texts.get(helpChapterOf(key))!;
}

/** The reference list, read once from the reference chapter. */
export const referenceTable: ReadonlyMap<number, Reference> = parseReferenceTable(texts.get("references") ?? "");
