import { describe, expect, it } from "vitest";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { paintSvg, parseSvg, type PaintContext } from "./svgPaint";
import { renderTreeSvg } from "./treeSvg";

/** A 2D context that records what is painted: each fill, stroke and text with the state it was painted in. */
function recorder() {
  const ops: string[] = [];
  let path: string[] = [];
  const state = { fillStyle: "", strokeStyle: "", lineWidth: 1, lineJoin: "", lineCap: "", font: "", textAlign: "", textBaseline: "", dash: "" };
  const stack: (typeof state & { tx: number; ty: number })[] = [];
  let tx = 0;
  let ty = 0;
  const ctx = {
    ...state,
    save() {
      stack.push({ ...ctx, tx, ty } as typeof state & { tx: number; ty: number });
    },
    restore() {
      const s = stack.pop()!;
      tx = s.tx;
      ty = s.ty;
    },
    setTransform(...m: number[]) {
      ops.push(`transform ${m.join(" ")}`);
    },
    translate(x: number, y: number) {
      tx += x;
      ty += y;
    },
    beginPath() {
      path = [];
    },
    moveTo(x: number, y: number) {
      path.push(`M${x + tx},${y + ty}`);
    },
    lineTo(x: number, y: number) {
      path.push(`L${x + tx},${y + ty}`);
    },
    arcTo() {
      path.push("A");
    },
    ellipse(x: number, y: number, rx: number, ry: number) {
      path.push(`E${x + tx},${y + ty},${rx},${ry}`);
    },
    rect(x: number, y: number, w: number, h: number) {
      path.push(`R${x + tx},${y + ty},${w},${h}`);
    },
    closePath() {
      path.push("Z");
    },
    fill(p?: unknown) {
      ops.push(`fill ${ctx.fillStyle} ${p ? "path2d" : path.join(" ")}`);
    },
    stroke(p?: unknown) {
      ops.push(`stroke ${ctx.strokeStyle} ${ctx.lineWidth} ${ctx.lineJoin}/${ctx.lineCap} [${ctx.dash}] ${p ? "path2d" : path.join(" ")}`);
    },
    setLineDash(d: number[]) {
      ctx.dash = d.join(",");
    },
    measureText(text: string) {
      // Ten units a character at 10px, scaled by the font's size.
      const size = parseFloat(/([\d.]+)px/.exec(ctx.font)![1]);
      return { width: [...text].length * size } as TextMetrics;
    },
    fillText(text: string, x: number, y: number) {
      ops.push(`text "${text}" at ${x + tx},${y + ty} ${ctx.font} ${ctx.textBaseline} ${ctx.fillStyle}`);
    },
  };
  return { ctx: ctx as unknown as PaintContext, ops };
}

class FakePath2D {
  constructor(readonly d: string) {}
}

describe("parseSvg", () => {
  it("reads elements, attributes, texts and entities", () => {
    const svg = parseSvg('<svg a="1"><g font-family="&quot;PingFang SC&quot;, sans"><text x=\'2\'>A &amp; B &#x41;&#66;</text><rect/></g></svg>');
    expect(svg).toEqual({
      name: "svg",
      attrs: { a: "1" },
      children: [
        {
          name: "g",
          attrs: { "font-family": '"PingFang SC", sans' },
          children: [
            { name: "text", attrs: { x: "2" }, children: ["A & B AB"] },
            { name: "rect", attrs: {}, children: [] },
          ],
        },
      ],
    });
  });

  it.each([
    ["<svg><g></svg>", "closes no open element"],
    ["<svg><g>", "unclosed element"],
    ["<svg", "unclosed tag"],
    ["<g></g>", "no svg element"],
  ])("refuses %s", (markup, message) => {
    expect(() => parseSvg(markup)).toThrow(message);
  });
});

describe("paintSvg", () => {
  (globalThis as { Path2D?: unknown }).Path2D ??= FakePath2D;

  it("maps the viewBox onto the canvas and paints each shape's fill under its stroke", () => {
    const { ctx, ops } = recorder();
    const svg = parseSvg(
      '<svg viewBox="-10 -20 100 50" width="100" height="50"><g stroke="#111" stroke-width="1.3" fill="none">' +
        '<line x1="0" y1="0" x2="5" y2="5"></line><rect x="1" y="2" width="3" height="4" fill="#fff" stroke-dasharray="4 3"></rect>' +
        '<g transform="translate(10 20)"><circle cx="1" cy="1" r="2" fill="#fff"></circle><polygon points="0,0 4,0 2,3"></polygon></g></g></svg>',
    );
    paintSvg(ctx, svg, 200, 100);
    expect(ops).toEqual([
      "transform 2 0 0 2 20 40",
      "stroke #111 1.3 miter/butt [] M0,0 L5,5",
      "fill #fff R1,2,3,4",
      "stroke #111 1.3 miter/butt [4,3] R1,2,3,4",
      "fill #fff E11,21,2,2",
      "stroke #111 1.3 miter/butt [] E11,21,2,2",
      "stroke #111 1.3 miter/butt [] M10,20 L14,20 L12,23 Z",
    ]);
  });

  it("places texts by their anchor, with a subscript smaller and lower", () => {
    const { ctx, ops } = recorder();
    const svg = parseSvg(
      '<svg viewBox="0 0 100 100" width="100" height="100"><g font-family="sans" fill="#111">' +
        '<text x="50" y="10" text-anchor="middle" font-size="10">abcd</text>' +
        '<text x="50" y="30" text-anchor="end" font-size="10" font-weight="600" dominant-baseline="central">ab</text>' +
        '<text x="0" y="50" font-size="10">X<tspan font-size="0.5em" dy="0.2em">12</tspan></text></g></svg>',
    );
    paintSvg(ctx, svg, 100, 100);
    expect(ops.filter((o) => o.startsWith("text"))).toEqual([
      'text "abcd" at 30,10 normal 10px sans alphabetic #111',
      'text "ab" at 30,30 600 10px sans middle #111',
      'text "X" at 0,50 normal 10px sans alphabetic #111',
      'text "12" at 10,51 normal 5px sans alphabetic #111',
    ]);
  });

  it("paints every shape and text of a tree drawing", () => {
    const p = project([top("T", "and", ["M1", "X3"], { label: "顶事件" }), gate("M1", "or", ["X1", "X2"]), basic("X1"), basic("X2"), basic("X3")]);
    const markup = renderTreeSvg(p, { scope: "merged", labelMode: "full", caption: "图 1" });
    const { ctx, ops } = recorder();
    paintSvg(ctx, parseSvg(markup), 10, 10);
    const count = (re: RegExp) => (markup.match(re) ?? []).length;
    // Ids, labels and the caption, in the markup's order.
    const texts = ops.filter((o) => o.startsWith("text")).map((o) => /^text "([^"]*)"/.exec(o)![1]);
    expect(texts).toEqual([...markup.matchAll(/<text[^>]*>([^<]*)</g)].map((m) => m[1]));
    expect(texts).toContain("图 1");
    // Every event's circle, outlined over its white fill; every gate symbol's path.
    const circle = (op: string) => / (E[-\d.]+,[-\d.]+,28,28)$/.exec(op)?.[1];
    const filled = new Set(
      ops
        .filter((o) => o.startsWith("fill #fff"))
        .map(circle)
        .filter(Boolean),
    );
    const outlined = new Set(
      ops
        .filter((o) => o.startsWith("stroke #111 1.5"))
        .map(circle)
        .filter(Boolean),
    );
    expect([filled.size, outlined.size]).toEqual([count(/<circle[^>]*r="28"/g), count(/<circle[^>]*r="28"/g)]);
    expect(ops.filter((o) => o.startsWith("stroke") && o.endsWith("path2d")).length).toBe(count(/<path /g));
  });
});
