// @vitest-environment jsdom
// What a new analysis result redraws on the canvas: the nodes' probabilities when they are shown, nothing else.
import { act } from "react";
import { vi } from "vitest";
import { cleanup, render } from "../shell/testing/render";
import * as layout from "../drawing/treeLayout";
import { basic, gate, project, top } from "../document/testing/projectBuilder";
import { freshStores } from "../document/testing/storeHarness";
import { useDocumentStore } from "../document/documentStore";
import { useUiStore } from "../shell/uiStore";
import { analysisOf, installResizeObserver } from "../results/testing";
import { TreeCanvas } from "./TreeCanvas";

vi.mock("../drawing/treeLayout", async (actual) => {
  const real = await actual<typeof import("../drawing/treeLayout")>();
  return { ...real, layoutTree: vi.fn(real.layoutTree) };
});

installResizeObserver();
afterEach(() => cleanup());

const tree = () =>
  project([top("T", "or", ["M1", "X3"]), gate("M1", "and", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 }), basic("X3", { prob: 0.01 })]);
const resultWith = (p: number) =>
  analysisOf({ node_probabilities: ["T", "M1", "X1", "X2", "X3"].map((node_id) => ({ node_id, prob: node_id === "T" ? p : 0.5 })) });

describe("a new result on the canvas", () => {
  test.each([
    ["hidden", false],
    ["shown", true],
  ])("with the node probabilities %s, a second result lays nothing out again; shown, they follow it", (_, shown) => {
    freshStores();
    act(() => useUiStore.getState().setShowNodeProbs(shown));
    const id = useDocumentStore.getState().addDoc(tree(), null);
    act(() => useDocumentStore.getState().patchDoc(id, { result: resultWith(0.25) }));
    const { container } = render(<TreeCanvas />);
    const laid = vi.mocked(layout.layoutTree).mock.calls.length;
    const drawn = container.querySelector("[data-scene]")!.innerHTML;
    act(() => useDocumentStore.getState().patchDoc(id, { result: resultWith(0.75) }));
    expect(vi.mocked(layout.layoutTree).mock.calls.length).toBe(laid);
    const after = container.querySelector("[data-scene]")!.innerHTML;
    expect(after === drawn).toBe(!shown);
  });
});
