// One chapter of the manual rendered: GitHub-flavoured Markdown with formulas,
// citation marks and headings that anchors can reach.
import type { ReactNode } from "react";
import Markdown, { defaultUrlTransform, type Components } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkMath from "remark-math";
import rehypeKatex from "rehype-katex";
import "katex/dist/katex.min.css";
import { openExternalUrl } from "../updates/openExternalUrl";
import { CitationMark } from "./CitationMark";
import { CITATION_SCHEME, linkCitations } from "./linkCitations";
import { referenceTable } from "./helpManual";

interface HastLike {
  children?: { type: string; value?: string }[];
}

/** A heading's identifier is its own text, when it is plain text only. */
function headingId(node: HastLike | undefined): string | undefined {
  const kids = node?.children ?? [];
  if (kids.length === 0 || kids.some((k) => k.type !== "text")) return undefined;
  return kids.map((k) => k.value ?? "").join("");
}

function heading(Tag: "h2" | "h3") {
  return function Heading({ node, children }: { node?: HastLike; children?: ReactNode }) {
    return <Tag id={headingId(node)}>{children}</Tag>;
  };
}

const components: Components = {
  h2: heading("h2"),
  h3: heading("h3"),
  a({ href, children }) {
    const target = href ?? "";
    if (target.startsWith(CITATION_SCHEME)) return <CitationMark n={Number(target.slice(CITATION_SCHEME.length))} />;
    return (
      <a
        href={target}
        onClick={(e) => {
          e.preventDefault();
          if (/^https?:/i.test(target)) openExternalUrl(target);
        }}
      >
        {children}
      </a>
    );
  },
};

const urlTransform = (url: string) => (url.startsWith(CITATION_SCHEME) ? url : defaultUrlTransform(url));

export function HelpMarkdown({ text }: { text: string }) {
  return (
    <div className="kolve-help">
      <Markdown
        remarkPlugins={[remarkGfm, remarkMath]}
        rehypePlugins={[[rehypeKatex, { throwOnError: false, trust: false }]]}
        components={components}
        urlTransform={urlTransform}
      >
        {linkCitations(text, (n) => referenceTable.has(n))}
      </Markdown>
    </div>
  );
}
