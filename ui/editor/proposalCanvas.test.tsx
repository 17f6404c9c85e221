import { renderToStaticMarkup } from "react-dom/server";
import { basic, gate, leaf, project, top } from "../document/testing/projectBuilder";
import { addGhostCandidates } from "../document/projectTemplates";
import { layoutTree } from "../drawing/treeLayout";
import { useProposeStore } from "../assistant/propose";
import { freshStores, store } from "../document/testing/storeHarness";
import { cometLayers, cometShape, headAt, taper } from "./cometShape";
import { canProposeFor } from "./useLongPress";
import { frameWithBar, proposalFramePoints, proposalKey } from "./useProposalCanvas";
import { fitBoxWith } from "./canvasHelpers";
import { ProposalBar, keyHint, renameNote } from "./ProposalBar";
import { GHOST_OPACITY, ProposalGhosts, ghostInstances } from "./ProposalGhosts";
import { proposalBarAnchor } from "./ProposalOverlay";
import { withoutGhosts } from "./useProposalView";
import type { Project } from "../document/treeModel";

const tree = (): Project =>
  project([
    top("T", "or", ["M1", "D1", "X1"], { label: "顶" }),
    gate("M1", "and", ["X2"], { label: "中" }),
    leaf("undeveloped", "D1", { label: "未" }),
    basic("X1", { label: "甲" }),
    basic("X2", { label: "乙" }),
  ]);

const p = () => useProposeStore.getState();
const session = () => p().session!;

describe("long press", () => {
  test("only top, intermediate and undeveloped nodes of a non-free layout, never a stub, ghost or floating FDEP root", () => {
    const t = tree();
    const at = (nodeId: string, path = ["T", nodeId], extra = {}) => ({ nodeId, path, x: 0, y: 0, ...extra });
    expect([at("T", ["T"]), at("M1"), at("D1"), at("X1")].map((i) => canProposeFor(t, i))).toEqual([true, true, true, false]);
    expect(canProposeFor({ ...t, layoutMode: "free" }, at("M1"))).toBe(false);
    expect(canProposeFor(t, at("M1", ["T", "M1"], { transfer: true }))).toBe(false);
    expect(canProposeFor(t, at("__ghost:g1"))).toBe(false);
    const floating = { ...t, floatingRoots: { M1: { x: 0, y: 0 } } };
    expect(canProposeFor(floating, at("M1", ["M1"]))).toBe(false);
  });
});

describe("the comet", () => {
  test("the taper is 0 at both ends and 1 at its peak", () => {
    expect([taper(0), taper(1), taper(-1), taper(2)]).toEqual([0, 0, 0, 0]);
    expect(taper(0.62 / 3.02)).toBeCloseTo(1, 12);
    expect(taper(0.5)).toBeLessThan(1);
  });

  test("the head runs once round the outline in 1.7 s; each layer is a closed path of 146 points", () => {
    expect(headAt(0, 100)).toBe(0);
    expect(headAt(850, 100)).toBeCloseTo(50, 9);
    expect(headAt(1700 + 425, 100)).toBeCloseTo(25, 9);
    const circle = (s: number) => ({ x: 10 * Math.cos(s / 10), y: 10 * Math.sin(s / 10) });
    const d = cometShape(circle, 20 * Math.PI, 5, cometLayers[0]);
    expect(d.startsWith("M")).toBe(true);
    expect(d.endsWith(" Z")).toBe(true);
    expect(d.split(" L").length).toBe(146);
    expect(/\d\.\d{3}/.test(d)).toBe(false);
    expect(cometShape(circle, 0, 5, cometLayers[0])).toBe("");
  });
});

describe("ghost candidates", () => {
  beforeEach(() => {
    freshStores();
    useProposeStore.setState({ session: null });
    p().begin("doc", "T");
    p().ready([{ label: "A" }, { label: "B" }, { label: "C" }]);
  });

  test("keys: B locked → accept counts 1; 3 locks C; Shift+1 drops A, again restores it; Escape cancels", () => {
    const [a, b, c] = session().candidates.map((x) => x.id);
    p().lock(b);
    const bar = () =>
      renderToStaticMarkup(
        <ProposalBar
          left={0}
          top={0}
          keptCount={2}
          adoptedCount={1}
          picking
          swappableCount={2}
          allDropped={false}
          onAccept={() => {}}
          onRefill={() => {}}
          onDropAll={() => {}}
          onCancel={() => {}}
        />,
      );
    expect(bar()).toContain("采纳选中 2 个");
    expect(proposalKey(session(), { key: "3", code: "Digit3", shiftKey: false })).toBe(true);
    expect(session().locked).toEqual([b, c]);
    proposalKey(session(), { key: "!", code: "Digit1", shiftKey: true });
    expect(session().dropped).toEqual([a]);
    proposalKey(session(), { key: "!", code: "Digit1", shiftKey: true });
    expect(session().dropped).toEqual([]);
    proposalKey(session(), { key: "3", code: "Digit3", shiftKey: false });
    expect(session().locked).toEqual([b]);
    expect(proposalKey(session(), { key: "9", code: "Digit9", shiftKey: false })).toBe(false);
    expect(proposalKey(session(), { key: "x", code: "KeyX", shiftKey: false })).toBe(false);
    proposalKey(session(), { key: "Escape", code: "Escape", shiftKey: false });
    expect(p().session).toBeNull();
  });

  test("Enter accepts into the active document as one edit", () => {
    const docId = store().addDoc(tree(), null);
    p().begin(docId, "D1");
    p().ready([{ label: "泄漏" }, { label: "堵塞" }], "and");
    proposalKey(session(), { key: "Enter", code: "Enter", shiftKey: false });
    const doc = store().docs[docId];
    expect(doc.past.length).toBe(1);
    const developed = Object.values(doc.project.tree.nodes).find((n) => n.label === "未")!;
    expect(developed.kind).toBe("intermediate");
    expect(developed.gate?.type).toBe("and");
    expect(developed.children!.map((id) => doc.project.tree.nodes[id].label)).toEqual(["泄漏", "堵塞"]);
  });

  test("the bar: labels, the hidden refill when all are locked, the rename note cut at 22 characters", () => {
    const html = renderToStaticMarkup(
      <ProposalBar
        left={10}
        top={20}
        keptCount={0}
        adoptedCount={3}
        picking={false}
        swappableCount={0}
        allDropped
        rename={"很长的名字".repeat(5)}
        onAccept={() => {}}
        onRefill={() => {}}
        onDropAll={() => {}}
        onCancel={() => {}}
      />,
    );
    expect(html).toContain("采纳全部 0 个");
    expect(html).not.toContain("换一批");
    expect(html).toContain("采纳后把「" + "很长的名字".repeat(5).slice(0, 22) + "…」用作该节点的名称");
    expect(renameNote("短")).toBe("采纳后把「短」用作该节点的名称");
    expect(keyHint(false)).toBe("数字 只要这条 · ⇧+数字 不要 · ⏎ 全部采纳 · Esc 取消");
    expect(keyHint(true)).toBe("数字 加选 · ⇧+数字 不要 · ⏎ 采纳选中 · Esc 取消");
  });

  test("drawn as numbered ghosts under the target with opacity by state; the scene layers lose them", () => {
    const [a, b] = session().candidates.map((x) => x.id);
    p().lock(a);
    p().drop(b);
    const shown = addGhostCandidates(tree(), "T", session().candidates, null);
    const layout = layoutTree(shown, "full");
    const layers = [{ key: "main", instances: layout.main.instances, dx: 0, dy: 0 }];
    const absolute = layout.main.instances.map((inst) => ({ inst, layer: "main" }));
    const ghosts = ghostInstances(absolute);
    expect(ghosts.map((g) => g.inst.path)).toEqual(session().candidates.map((c) => ["T", "__ghost:" + c.id]));
    expect(withoutGhosts(layers, session())[0].instances.length).toBe(layout.main.instances.length - 3);
    const html = renderToStaticMarkup(
      <svg>
        <ProposalGhosts shown={shown} absolute={absolute} session={session()} preset="standard" />
      </svg>,
    );
    const states = [...html.matchAll(/data-ghost-state="(\w+)"><g opacity="([\d.]+)"/g)].map((m) => [m[1], Number(m[2])]);
    expect(states).toEqual([
      ["locked", GHOST_OPACITY.locked],
      ["dropped", GHOST_OPACITY.dropped],
      ["passed", GHOST_OPACITY.passed],
    ]);
    expect(html).not.toContain("__ghost");
    const anchor = proposalBarAnchor(ghosts, 28, { tx: 100, ty: 50, k: 0.5 })!;
    const meanX = ghosts.reduce((s, g) => s + g.inst.x, 0) / 3;
    expect(anchor).toEqual({ left: 100 + 0.5 * meanX, top: 50 + 0.5 * (ghosts[0].inst.y + 28 + 48) });
  });
});

describe("framing the candidates", () => {
  test("the bar keeps its screen size, so the room under the candidates grows as the framing zooms out", () => {
    // The canvas of the default window; candidates under a deep event, the top event far above.
    const [w, h] = [490, 392];
    const radius = 28;
    const topBox = { x0: -48, y0: -48, x1: 48, y1: 28 };
    for (const depth of [3, 5, 12]) {
      const y = depth * 120;
      const points = [
        { x: 0, y },
        { x: -90, y: y + 120 },
        { x: 0, y: y + 120 },
        { x: 90, y: y + 120 },
      ];
      const camera = frameWithBar(points, radius, (box) => fitBoxWith(w, h, box, topBox, { tx: 0, ty: 0, k: 1 }))!;
      // Where the bar is drawn: 48 scene units under the lowest candidate, 72 pixels high.
      const barBottom = camera.ty + camera.k * (y + 120 + radius + 48) + 72;
      expect(barBottom, `depth ${depth}`).toBeLessThanOrEqual(h);
      expect(camera.ty + camera.k * (y - 48), `depth ${depth}`).toBeGreaterThanOrEqual(0);
    }
    expect(frameWithBar([], radius, () => ({ tx: 0, ty: 0, k: 1 }))).toBeNull();
  });

  test("frames the node's children beside the candidates too, not the rest of the tree", () => {
    // T has M1, D1 and X1; candidates proposed under T join them; M1's own child X2 stays out
    const shown = addGhostCandidates(
      tree(),
      "T",
      [
        { id: "g1", label: "甲" },
        { id: "g2", label: "乙" },
      ],
      null,
    );
    const absolute = layoutTree(shown).main.instances.map((inst) => ({ layer: "main", inst }));
    const framed = proposalFramePoints(absolute, "T").map((i) => i.nodeId);
    expect([...framed].sort()).toEqual(["D1", "M1", "T", "X1", "__ghost:g1", "__ghost:g2"]);
  });
});
