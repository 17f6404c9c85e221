// The citation marks of a reply with web sources: "[ref_3]" in the text
// becomes a link to source 3 shown as "[3]", or a grey dead mark when the
// reply has no such source. Marks inside links stay as they are.
import type { SearchSource } from "./aiConfig";

interface MdNode {
  type: string;
  value?: string;
  url?: string;
  title?: string | null;
  children?: MdNode[];
  data?: Record<string, unknown>;
}

const MARK = /\[ref_(\d+)\]/g;

const usable = (part: string | undefined) => {
  const text = (part ?? "").trim();
  return text !== "" && text !== "无" ? text : "";
};

/** The hover title of a source: its title and site name, each left out when empty or "无". */
function citationTitle(source: SearchSource): string {
  return [usable(source.title), usable(source.site_name)].filter((p) => p !== "").join(" · ");
}

function citationNodes(text: string, byIndex: Map<number, SearchSource>): MdNode[] | null {
  const out: MdNode[] = [];
  let last = 0;
  for (const m of text.matchAll(MARK)) {
    const at = m.index ?? 0;
    if (at > last) out.push({ type: "text", value: text.slice(last, at) });
    const n = Number(m[1]);
    const source = byIndex.get(n);
    const label = "[" + n + "]";
    if (source) {
      out.push({
        type: "link",
        url: source.url,
        title: citationTitle(source) || null,
        children: [{ type: "text", value: label }],
        data: { hProperties: { className: ["ai-ref"] } },
      });
    } else {
      out.push({ type: "text", value: label, data: { hName: "span", hProperties: { className: ["ai-ref", "ai-ref-dead"] } } });
    }
    last = at + m[0].length;
  }
  if (last === 0) return null;
  if (last < text.length) out.push({ type: "text", value: text.slice(last) });
  return out;
}

function walk(node: MdNode, byIndex: Map<number, SearchSource>): void {
  if (!node.children || node.type === "link" || node.type === "linkReference") return;
  const next: MdNode[] = [];
  for (const child of node.children) {
    const replaced = child.type === "text" && child.value ? citationNodes(child.value, byIndex) : null;
    if (replaced) next.push(...replaced);
    else {
      walk(child, byIndex);
      next.push(child);
    }
  }
  node.children = next;
}

/** The remark plugin for a reply's sources. */
export function remarkCitations(options: { sources: readonly SearchSource[] }) {
  const byIndex = new Map(options.sources.map((s) => [s.index, s] as const));
  return (tree: MdNode) => walk(tree, byIndex);
}
