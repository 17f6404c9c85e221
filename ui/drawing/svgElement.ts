// SVG described as plain records (tag, attributes, children), and the writer
// of their markup. The drawing is made of these once: the exports and the
// workers write them out as text, the canvas turns them into React elements
// (nodeSymbols). Nothing here knows React.

export type SvgAttributeValue = string | number | undefined;

/** An element: attributes by their SVG names in the order they are written; an undefined one is left out. */
export interface SvgElement {
  readonly tag: string;
  readonly attrs: Readonly<Record<string, SvgAttributeValue>>;
  readonly children: readonly SvgNode[];
}

/** An element or a run of text. */
export type SvgNode = SvgElement | string;

export function svgElement(tag: string, attrs: Record<string, SvgAttributeValue> = {}, children: readonly SvgNode[] = []): SvgElement {
  return { tag, attrs, children };
}

const ESCAPES: Record<string, string> = { '"': "&quot;", "&": "&amp;", "'": "&#x27;", "<": "&lt;", ">": "&gt;" };

/** The text with the five markup characters written as references (the same in texts and attribute values). */
function escapeMarkup(text: string): string {
  return text.replace(/["&'<>]/g, (c) => ESCAPES[c]);
}

function write(node: SvgNode, out: string[]): void {
  if (typeof node === "string") {
    out.push(escapeMarkup(node));
    return;
  }
  let open = "<" + node.tag;
  for (const name in node.attrs) {
    const value = node.attrs[name];
    if (value !== undefined) open += " " + name + '="' + escapeMarkup(String(value)) + '"';
  }
  out.push(open + ">");
  for (const child of node.children) write(child, out);
  // every element is closed by a tag of its own, an empty one too
  out.push("</" + node.tag + ">");
}

/** The markup of the nodes, one after the other. */
export function svgMarkup(...nodes: readonly SvgNode[]): string {
  const out: string[] = [];
  for (const node of nodes) write(node, out);
  return out.join("");
}
