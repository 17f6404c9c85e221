// @vitest-environment jsdom
import { renderToStaticMarkup } from "react-dom/server";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import type { Project } from "../document/treeModel";
import { svgSize } from "./imageExport";
import { renderTreeSvg, theme } from "./treeSvg";
import { GateSymbol, SvgSubscriptId, connectorPath, wrapLabel } from "./nodeSymbols";

const fire = project([
  top("T", "and", ["M1", "M2"], { label: "火灾爆炸事故" }),
  gate("M1", "or", ["X1", "X2"]),
  gate("M2", "or", ["X3", "X4"]),
  basic("X1"),
  basic("X2"),
  basic("X3"),
  basic("X4"),
]);

function parse(svg: string): Document {
  const doc = new DOMParser().parseFromString(svg, "image/svg+xml");
  expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
  return doc;
}

function texts(doc: Document): string[] {
  return [...doc.getElementsByTagName("text")].map((t) => t.textContent ?? "");
}

describe("helpers", () => {
  it("wraps labels by code points with an ellipsis when cut", () => {
    expect(wrapLabel("一二三四五六七八九十壹贰叁肆伍陆柒", 8, 2)).toEqual(["一二三四五六七八", "九十壹贰叁肆伍…"]);
    expect(wrapLabel("abcdefgh", 4, 2)).toEqual(["abcd", "efgh"]);
    expect(wrapLabel("😀😀😀", 2, 1)).toEqual(["😀…"]);
    expect(wrapLabel("", 8, 2)).toEqual([]);
  });

  it("draws orthogonal connectors with a rounded corner", () => {
    expect(connectorPath(10, 0, 20, 10.3, 50)).toBe("M10 0 V50");
    expect(connectorPath(0, 0, 20, 100, 50)).toBe("M0 0 V20 H93 Q100 20 100 27 V50");
    expect(connectorPath(0, 0, 20, -4, 50)).toBe("M0 0 V20 H-2 Q-4 20 -4 22 V50");
  });

  it("draws trailing digits of ids as a subscript", () => {
    expect(renderToStaticMarkup(<SvgSubscriptId id="X12" />)).toBe('X<tspan font-size="0.72em" dy="0.16em">12</tspan>');
    expect(renderToStaticMarkup(<SvgSubscriptId id="TOP" />)).toBe("TOP");
  });

  it("shows k/n on vote gates and draws unknown types as OR", () => {
    const vote = (k?: number) =>
      renderToStaticMarkup(
        <svg>
          <GateSymbol type="vote" k={k} denom={3} cx={0} cy={0} />
        </svg>,
      );
    expect(vote()).toContain(">1/3<");
    expect(vote(2)).toContain(">2/3<");
    const unknown = renderToStaticMarkup(
      <svg>
        <GateSymbol type="xor" cx={0} cy={0} />
      </svg>,
    );
    const or = renderToStaticMarkup(
      <svg>
        <GateSymbol type="or" cx={0} cy={0} />
      </svg>,
    );
    expect(unknown).toBe(or);
    expect(or).toContain(`stroke="${theme.brand}"`);
  });
});

describe("renderTreeSvg", () => {
  it("sizes the document from the instances' extents plus margins", () => {
    const svg = renderTreeSvg(fire);
    // Instances span x 0..300 and y 0..240; every point claims 66 beside, 44 above and 66 below.
    expect(svg).toMatch(/^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" viewBox="-114 -92 528 446" width="528" height="446">/);
    expect(svgSize(svg)).toEqual({ width: 528, height: 446 });
    const doc = parse(svg);
    expect(texts(doc)).toContain("火灾爆炸事故");
    expect(svg).not.toContain("foreignObject");
  });

  it("adds 28 to the height for a caption and nothing to the width", () => {
    const svg = renderTreeSvg(fire, { caption: "图 1" });
    expect(svgSize(svg)).toEqual({ width: 528, height: 474 });
    expect(svg).toContain('y="372"');
    expect(texts(parse(svg))).toContain("图 1");
  });

  it("draws a 100 × 100 box plus margins without a top, and for an unknown block", () => {
    const empty: Project = { ...fire, tree: { topEventId: "", nodes: {} } };
    expect(svgSize(renderTreeSvg(empty))).toEqual({ width: 196, height: 196 });
    expect(svgSize(renderTreeSvg(empty, { caption: "x" }))).toEqual({ width: 196, height: 224 });
    expect(svgSize(renderTreeSvg(fire, { scope: { blockId: "M9" } }))).toEqual({ width: 196, height: 196 });
  });

  it("wraps a gate label to two lines with an ellipsis", () => {
    const p = project([top("T", "or", [], { label: "一二三四五六七八九十壹贰叁肆伍陆柒" })]);
    expect(texts(parse(renderTreeSvg(p)))).toEqual(["T", "一二三四五六七八", "九十壹贰叁肆伍…"]);
  });

  it("draws no symbol under an FDEP gate and hangs its dependents from a bus 14 below the box", () => {
    const p = project([top("T", "fdep", ["X1", "X2", "X3"], { trigger: "X1" }), basic("X1"), basic("X2"), basic("X3")]);
    const svg = renderTreeSvg(p);
    expect(svg).not.toContain(">FDEP<");
    // T at x 118 (X1 trigger at 0, X2 68, X3 168): box bottom 24, bus 38, leaf tops 92.
    expect(svg).toContain('d="M118 24 V38 H75 Q68 38 68 45 V92"');
    expect(svg).toContain('d="M118 24 V38 H161 Q168 38 168 45 V92"');
    // The trigger line runs from the box's left side to the trigger's circle.
    expect(svg).toContain('x1="62" y1="0" x2="28" y2="0"');
  });

  it("draws conditions, stubs and block headers", () => {
    const p = project(
      [
        top("T", "inhibit", ["M1", "C1"], { condition: "C1" }),
        gate("M1", "vote", ["X1", "X2", "X3"]),
        leaf("conditional", "C1", { label: "条件" }),
        basic("X1"),
        basic("X2"),
        basic("X3"),
      ],
      { breaks: { M1: { x: 600, y: 0, n: 7 } } },
    );
    const merged = renderTreeSvg(p);
    const doc = parse(merged);
    expect(texts(doc).filter((t) => t === "7")).toHaveLength(2); // the stub and the block header
    expect(texts(doc)).toContain("1/3");
    expect(texts(doc)).toContain("条件");
    // Condition line from the symbol's right side to the pill's left edge: T at 0, C1 at (102, 54).
    expect(merged).toContain('x1="16" y1="54" x2="46" y2="54"');
    const main = renderTreeSvg(p, { scope: "main" });
    expect(texts(parse(main))).not.toContain("1/3");
    const block = renderTreeSvg(p, { scope: { blockId: "M1" } });
    expect(texts(parse(block))).toEqual(expect.arrayContaining(["7", "1/3", "X1"]));
  });

  it("draws a floating FDEP gate and its trigger in the image of the part whose events it acts on", () => {
    const p = project(
      [
        top("T", "or", ["M1", "X9"]),
        gate("M1", "and", ["X1", "X2"]),
        basic("X1"),
        basic("X2"),
        basic("X9"),
        gate("F1", "fdep", ["X7", "X1"], { trigger: "X7", label: "停电连锁" }),
        basic("X7", { label: "全厂停电" }),
        gate("F2", "fdep", ["X8", "X9"], { trigger: "X8", label: "水淹连锁" }),
        basic("X8", { label: "水淹" }),
      ],
      { breaks: { M1: { x: 600, y: 0, n: 2 } }, floatingRoots: { F1: { x: 900, y: 0 }, F2: { x: -300, y: 0 } } },
    );
    const shown = (scope: Parameters<typeof renderTreeSvg>[1]) => texts(parse(renderTreeSvg(p, scope)));
    expect(shown({ scope: "merged" })).toEqual(expect.arrayContaining(["停电连锁", "全厂停电", "水淹连锁", "水淹"]));
    const block = shown({ scope: { blockId: "M1" } });
    expect(block).toEqual(expect.arrayContaining(["停电连锁", "全厂停电"]));
    expect(block).not.toContain("水淹连锁");
    const main = shown({ scope: "main" });
    expect(main).toEqual(expect.arrayContaining(["水淹连锁", "水淹"]));
    expect(main).not.toContain("停电连锁");
    // Placed as in the merged drawing: the image is no wider than the block and its FDEP beside it need.
    const { width } = svgSize(renderTreeSvg(p, { scope: { blockId: "M1" } }));
    expect(width).toBeLessThan(svgSize(renderTreeSvg(p)).width);
  });

  it("draws shared subtrees in full and labels in id mode with the reduced geometry", () => {
    const p = project([top("T", "or", ["M1", "M2"]), gate("M1", "or", ["X1"]), gate("M2", "or", ["X1"]), basic("X1", { label: "泵失效" })]);
    const full = texts(parse(renderTreeSvg(p)));
    expect(full.filter((t) => t === "泵失效")).toHaveLength(2);
    const ids = renderTreeSvg(p, { labelMode: "id" });
    expect(texts(parse(ids))).not.toContain("泵失效");
    expect(ids).toContain('width="52"');
    expect(ids).toContain('M<tspan font-size="0.72em" dy="0.16em">1</tspan>');
  });

  it("draws a transfer stub with its id and label where a limit cuts the tree", () => {
    const nodes = [top("T", "or", ["M1"])];
    for (let i = 1; i <= 510; i++) nodes.push(gate(`M${i}`, "or", [i < 510 ? `M${i + 1}` : "X1"], { label: `层${i}` }));
    nodes.push(basic("X1"));
    const doc = parse(renderTreeSvg(project(nodes)));
    expect(texts(doc)).toEqual(expect.arrayContaining(["M500", "▷ 层500"]));
    expect(texts(doc)).not.toContain("M501");
  });

  it("puts names inside the circles when asked", () => {
    const p = project([top("T", "or", ["X1", "H1"]), basic("X1", { label: "阀门内漏失效" }), leaf("house", "H1", { label: "检修" })]);
    const svg = renderTreeSvg(p, { nameInCircle: true });
    // X1 at (0, 120): w = 40, 4 per line, 3 lines at most → two lines, the first at 120 - 5.5 + 3.5.
    expect(svg).toContain('y="118" text-anchor="middle" font-size="9.5"');
    expect(texts(parse(svg))).toEqual(expect.arrayContaining(["阀门内漏", "失效", "检修"]));
  });

  it("draws a child that a gate built in memory lists twice under both links, without warnings", () => {
    const p = project([top("T", "or", ["X1"]), basic("X1")]);
    p.tree.nodes.T = { ...p.tree.nodes.T, children: ["X1", "X1"] };
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const svg = renderTreeSvg(p);
      expect(texts(parse(svg)).filter((t) => t === "X1")).toHaveLength(4);
      expect(errors).not.toHaveBeenCalled();
    } finally {
      errors.mockRestore();
    }
  });

  it("escapes every text and drops characters XML cannot hold", () => {
    const p = project([top("T", "or", ["X1"], { label: '</text><script>alert("x")</script>&' }), basic("X1", { label: "a\u0001b\uD800c" })]);
    const svg = renderTreeSvg(p);
    expect(svg).not.toContain("<script");
    const doc = parse(svg);
    expect(doc.getElementsByTagName("script")).toHaveLength(0);
    expect(texts(doc)).toEqual(expect.arrayContaining(["</text><", "script>…", "abc"]));
  });
});
