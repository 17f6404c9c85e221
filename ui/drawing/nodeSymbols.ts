// The symbols of gates and events as React components, for the canvas and
// the pickers: each draws the element records of symbolElements, the same
// ones the static tree document writes out as markup.
import { Fragment, type ReactElement, type ReactNode, createElement } from "react";
import type { SvgElement, SvgNode } from "./svgElement";
import {
  type GateSymbolProps,
  type NodeShapeProps,
  type TransferTriangleProps,
  gateSymbolElement,
  nodeShapeElement,
  subscriptIdNodes,
  transferTriangleElement,
} from "./symbolElements";

export { connectorPath, wrapLabel } from "./symbolElements";

// React names an attribute in camel case ("stroke-width" is strokeWidth).
const reactNames = new Map<string, string>();
function reactName(name: string): string {
  let known = reactNames.get(name);
  if (known === undefined) {
    known = name.replace(/-([a-z])/g, (_, c: string) => c.toUpperCase());
    reactNames.set(name, known);
  }
  return known;
}

/** The React form of an element record. */
function svgReact(element: SvgElement): ReactElement {
  const props: Record<string, unknown> = {};
  for (const name in element.attrs) {
    const value = element.attrs[name];
    if (value !== undefined) props[reactName(name)] = value;
  }
  // children given one by one are a fixed list: React asks no keys of them
  return createElement(element.tag, props, ...element.children.map(nodeReact));
}

function nodeReact(node: SvgNode): ReactNode {
  return typeof node === "string" ? node : svgReact(node);
}

/** An id whose trailing digits are drawn as a subscript (X1 reads X with a subscript 1). */
export function SvgSubscriptId({ id, minPx = 0, basePx = 11 }: { id: string; minPx?: number; basePx?: number }): ReactElement {
  return createElement(Fragment, null, ...subscriptIdNodes(id, minPx, basePx).map(nodeReact));
}

/** The logic symbol of a gate centred at (cx, cy), within 32 high. */
export function GateSymbol(props: GateSymbolProps): ReactElement {
  return svgReact(gateSymbolElement(props));
}

/** The outline of a node around (cx, cy). */
export function NodeShape(props: NodeShapeProps): ReactElement {
  return svgReact(nodeShapeElement(props));
}

/** A transfer triangle 34 high and 38 wide; `up` for transfer in, `down` for transfer out. */
export function TransferTriangle(props: TransferTriangleProps): ReactElement {
  return svgReact(transferTriangleElement(props));
}
