// @vitest-environment jsdom
// What a node edit draws again on the canvas: the nodes whose own data changed.
// The nodes the new layout only moves keep their drawing as it was and take
// their new place from their group alone.
import { act } from "react";
import { vi } from "vitest";
import { cleanup, render } from "../shell/testing/render";
import * as symbols from "../drawing/nodeSymbols";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { freshStores } from "../document/testing/storeHarness";
import { useDocumentStore } from "../document/documentStore";
import { installResizeObserver } from "../results/testing";
import { TreeCanvas } from "./TreeCanvas";

vi.mock("../drawing/nodeSymbols", async (actual) => {
  const real = await actual<typeof import("../drawing/nodeSymbols")>();
  return { ...real, NodeShape: vi.fn(real.NodeShape) };
});

installResizeObserver();
afterEach(() => cleanup());

const tree = () =>
  project([
    top("T", "or", ["M1", "M2", "X5"]),
    gate("M1", "and", ["X1", "X2"]),
    gate("M2", "or", ["X3", "X4"]),
    ...["X1", "X2", "X3", "X4", "X5"].map((id) => basic(id, { label: "泵出口阀门" + id })),
  ]);

interface DrawnNode {
  place: string;
  content: string;
}

/** Each drawn instance's place (its group's transform) and content, by instance key. */
function drawnNodes(container: HTMLElement): Map<string, DrawnNode> {
  const out = new Map<string, DrawnNode>();
  for (const g of container.querySelectorAll<SVGGElement>("[data-scene] [data-key]")) {
    out.set(g.getAttribute("data-key")!, { place: g.style.transform, content: g.innerHTML });
  }
  return out;
}

const shapesDrawn = () => vi.mocked(symbols.NodeShape).mock.calls.length;

describe("a node edit on the canvas", () => {
  it("draws again only the nodes whose data changed; the moved ones keep their drawing and change place", () => {
    freshStores();
    useDocumentStore.getState().addDoc(tree(), null);
    const { container } = render(<TreeCanvas />);
    const before = drawnNodes(container);
    expect(before.size).toBe(8);

    // A child added under M1 widens it: M2, its children and X5 move right.
    const drawnBefore = shapesDrawn();
    let added: string | null = null;
    act(() => {
      added = useDocumentStore.getState().addChild("M1", "basic");
    });
    expect(added).not.toBeNull();
    const after = drawnNodes(container);
    expect(after.size).toBe(9);
    const moved = [...before].filter(([key, was]) => after.get(key)!.place !== was.place).map(([key]) => key);
    for (const key of ["T/M2", "T/M2/X3", "T/M2/X4", "T/X5"]) expect(moved).toContain(key);
    for (const key of moved) {
      if (key === "T/M1" || key === "T") continue;
      expect(after.get(key)!.content, key).toBe(before.get(key)!.content);
    }
    // M1 (its children changed) and the new node, nothing else
    expect(shapesDrawn() - drawnBefore).toBe(2);

    // Undone: the moved nodes go back to their places, M1 is drawn as it was, the new node goes.
    const drawnBeforeUndo = shapesDrawn();
    act(() => useDocumentStore.getState().undo());
    const undone = drawnNodes(container);
    expect(undone).toEqual(before);
    expect(shapesDrawn() - drawnBeforeUndo).toBe(1);
  });

  it("places each node by a translation of its group to its anchor, its content drawn about the anchor", () => {
    freshStores();
    useDocumentStore.getState().addDoc(tree(), null);
    const { container } = render(<TreeCanvas />);
    const x1 = container.querySelector<SVGGElement>('[data-scene] [data-key="T/M1/X1"]')!;
    expect(x1.style.transform).toMatch(/^translate\(-?[\d.]+px, -?[\d.]+px\)$/);
    // the event's id sits in its symbol, 4 below the anchor of its group
    const id = [...x1.querySelectorAll("text")].find((t) => t.textContent === "X1");
    expect([id?.getAttribute("x"), id?.getAttribute("y")]).toEqual(["0", "4"]);
  });
});
