// @vitest-environment jsdom
// What a node edit draws again on the canvas: the nodes whose own data changed.
// The nodes the new layout only moves keep their texts and labels as drawn and
// take their new place from their group; only their shadowed shape, drawn in
// place, follows them.
import { act } from "react";
import { vi } from "vitest";
import { cleanup, render } from "../shell/testing/render";
import * as dialogs from "./canvasDialogs";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { freshStores } from "../document/testing/storeHarness";
import { useDocumentStore } from "../document/documentStore";
import { installResizeObserver } from "../results/testing";
import { TreeCanvas } from "./TreeCanvas";

// every node's content draws its id with an IdTag: its calls count the contents drawn
vi.mock("./canvasDialogs", async (actual) => {
  const real = await actual<typeof import("./canvasDialogs")>();
  return { ...real, IdTag: vi.fn(real.IdTag) };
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
  /** The texts and labels, drawn about the anchor. */
  content: string;
}

/** Each drawn instance's place (its group's transform) and content, by instance key. */
function drawnNodes(container: HTMLElement): Map<string, DrawnNode> {
  const out = new Map<string, DrawnNode>();
  for (const g of container.querySelectorAll<SVGGElement>("[data-scene] [data-key]")) {
    const content = [...g.querySelectorAll("text, foreignObject")].map((e) => e.outerHTML).join("");
    out.set(g.getAttribute("data-key")!, { place: g.style.transform, content });
  }
  return out;
}

const contentsDrawn = () => vi.mocked(dialogs.IdTag).mock.calls.length;

describe("a node edit on the canvas", () => {
  it("draws again only the nodes whose data changed; the moved ones keep their drawing and change place", () => {
    freshStores();
    useDocumentStore.getState().addDoc(tree(), null);
    const { container } = render(<TreeCanvas />);
    const before = drawnNodes(container);
    expect(before.size).toBe(8);

    // A child added under M1 widens it: M2, its children and X5 move right.
    const drawnBefore = contentsDrawn();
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
    expect(contentsDrawn() - drawnBefore).toBe(2);

    // Undone: the moved nodes go back to their places, M1 is drawn as it was, the new node goes.
    const drawnBeforeUndo = contentsDrawn();
    act(() => useDocumentStore.getState().undo());
    const undone = drawnNodes(container);
    expect(undone).toEqual(before);
    expect(contentsDrawn() - drawnBeforeUndo).toBe(1);
  });

  it("places each node by a translation of its group, its id about the anchor and its shadowed shape in place", () => {
    freshStores();
    useDocumentStore.getState().addDoc(tree(), null);
    const { container } = render(<TreeCanvas />);
    const x1 = container.querySelector<SVGGElement>('[data-scene] [data-key="T/M1/X1"]')!;
    const place = /^translate\((-?[\d.]+)px, (-?[\d.]+)px\)$/.exec(x1.style.transform);
    expect(place).not.toBeNull();
    const [x, y] = [Number(place![1]), Number(place![2])];
    // the event's id sits in its symbol, 4 below the anchor of its group
    const id = [...x1.querySelectorAll("text")].find((t) => t.textContent === "X1");
    expect([id?.getAttribute("x"), id?.getAttribute("y")]).toEqual(["0", "4"]);
    // its shape, under the shadow, is drawn at the scene position in a group that undoes the translation
    const shadowed = x1.querySelector('g[filter="url(#nodeShadow)"]')!;
    expect((shadowed.parentElement as unknown as SVGGElement).style.transform).toBe(`translate(${-x}px, ${-y}px)`);
    const circle = shadowed.querySelector("circle");
    const d = shadowed.querySelector("path")?.getAttribute("d") ?? "";
    if (circle) expect([Number(circle.getAttribute("cx")), Number(circle.getAttribute("cy"))]).toEqual([x, y]);
    else expect(d).toContain(String(x));
  });
});
