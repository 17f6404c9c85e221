// A reply of the model rendered: GitHub-flavoured Markdown with CJK-friendly
// emphasis, TeX formulas and citation marks. The text is untrusted: raw HTML
// stays text, links open only outside the program and only for web and mail
// addresses, and images never load from the network (a reply could otherwise
// carry the tree out in an image address).
import { Image as ImageIcon } from "lucide-react";
import { memo, type ReactElement, type ReactNode } from "react";
import Markdown, { defaultUrlTransform, type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkCjkFriendly from "remark-cjk-friendly";
import remarkMath from "remark-math";
import rehypeKatex from "rehype-katex";
import "katex/dist/katex.min.css";
import type { PluggableList } from "unified";
import { externalLinkOf, openExternalUrl } from "../updates/openExternalUrl";
import { HoverLabel } from "../results/HoverLabel";
import type { SearchSource } from "./aiConfig";
import { remarkCitations } from "./remarkCitations";
import { replaceToolNames } from "./toolNames";
import { whenQuiet } from "../shell/foregroundWork";

/** Images the page may show: pictures inlined in the reply itself. */
const INLINE_IMAGE = /^data:image\/(?:png|jpeg|gif|webp|bmp);base64,[a-z0-9+/=\s]*$/i;

function urlTransform(url: string, key: string): string {
  if (key === "src" && INLINE_IMAGE.test(url)) return url;
  return defaultUrlTransform(url);
}

const hasClass = (className: string | undefined, name: string) => (className ?? "").split(/\s+/).includes(name);

function OutsideLink({ href, className, title, children }: { href?: string; className?: string; title?: string; children?: ReactNode }) {
  const link = externalLinkOf(href);
  if (!link) return <span className={className}>{children}</span>;
  const citation = hasClass(className, "ai-ref");
  const anchor = (
    <a
      href={link}
      className={className}
      title={citation ? undefined : title}
      onClick={(e) => {
        e.preventDefault();
        openExternalUrl(link);
      }}
      onAuxClick={(e) => e.preventDefault()}
    >
      {children}
    </a>
  );
  return citation && title ? (
    <HoverLabel label={title} delay={260} inline>
      {anchor}
    </HoverLabel>
  ) : (
    anchor
  );
}

const components: Components = {
  a: ({ href, className, title, children }) => (
    <OutsideLink href={href} className={className} title={title}>
      {children}
    </OutsideLink>
  ),
  img: ({ src, alt }) => {
    const source = typeof src === "string" ? src : "";
    if (INLINE_IMAGE.test(source)) return <img src={source} alt={alt ?? ""} style={{ maxWidth: "100%" }} />;
    const text = alt || source || "图片";
    return externalLinkOf(source) ? (
      <OutsideLink href={source}>
        <ImageIcon size={13} aria-hidden="true" style={{ verticalAlign: -2, marginRight: 3 }} />
        {text}
      </OutsideLink>
    ) : (
      <span>{text}</span>
    );
  },
};

const rehypePlugins: PluggableList = [[rehypeKatex, { throwOnError: false, trust: false, strict: "ignore" }]];

interface AiMarkdownProps {
  text: string;
  sources?: readonly SearchSource[];
}

// Parsed pieces by their text (and sources): a conversation shown again (a
// tab switch, the panel expanded) draws its pieces without parsing them anew.
const CACHE_ENTRIES = 600;
const parsed = new Map<string, ReactElement>();

function cacheKey(text: string, sources?: readonly SearchSource[]): string {
  return sources && sources.length > 0 ? JSON.stringify(sources) + "\u0000" + text : text;
}

/** Whether the text is parsed already (drawing it then costs little). */
export function isMarkdownParsed(text: string, sources?: readonly SearchSource[]): boolean {
  return parsed.has(cacheKey(text, sources));
}

function parseMarkdown(text: string, sources?: readonly SearchSource[]): ReactElement {
  const remarkPlugins: PluggableList = [remarkGfm, remarkCjkFriendly, remarkMath];
  if (sources && sources.length > 0) remarkPlugins.push([remarkCitations, { sources }]);
  return Markdown({ remarkPlugins, rehypePlugins, components, urlTransform, children: replaceToolNames(text) });
}

function markdownElement(text: string, sources?: readonly SearchSource[]): ReactElement {
  const key = cacheKey(text, sources);
  const hit = parsed.get(key);
  if (hit) {
    parsed.delete(key);
    parsed.set(key, hit);
    return hit;
  }
  const element = parseMarkdown(text, sources);
  parsed.set(key, element);
  if (parsed.size > CACHE_ENTRIES) parsed.delete(parsed.keys().next().value!);
  return element;
}

// The engine compiles the parser's code on its first run: the first reply
// shown paid some 80 ms for it in one task. Small samples, one kind of
// content each and one per task, take that cost in steps ahead of it, none
// while the user waits on a compute or an export (a reply coming in does not
// hold them: it is what they ready the parser for).
const WARM_SAMPLES = [
  "文字",
  "**粗体** *斜体* `代码` [链接](https://example.com) 中文**强调**。",
  "## 标题\n\n- 项\n  - 子项\n\n1. 项\n\n> 引用",
  "| 事件 | 概率 |\n|---|---|\n| X1 | 0.1 |\n\n~~删除~~ [^1]\n\n[^1]: 注",
  "$P = 1 - \\prod (1-p_i)$",
  "$$\n\\frac{a}{b} + \\sum_{i=1}^{n} q_i\n$$",
  "```js\nconst a = 1;\n```",
];
let warming = false;

/** Starts running the parser over the samples, one every `gapMs` after `delayMs` (once per page). */
export function warmMarkdown(delayMs: number, gapMs = 120): void {
  if (warming) return;
  warming = true;
  WARM_SAMPLES.forEach((sample, i) => setTimeout(() => whenQuiet(() => parseMarkdown(sample), 200, { duringReplies: true }), delayMs + i * gapMs));
}

export const AiMarkdown = memo(function AiMarkdown({ text, sources }: AiMarkdownProps) {
  return <div className="ai-md">{markdownElement(text, sources)}</div>;
});
