// @vitest-environment jsdom
// Files the loader accepts but no editor writes: each one opens in the whole
// window, its every node is selected, it is edited, saved and opened again,
// and no view ever falls back to its error message.
import { act } from "react";
import { vi } from "vitest";
import { freshStores, store, active } from "../document/testing/storeHarness";
import { memberOrderAt } from "../document/jsonMemberOrder";
import { nodeIdsInOrder } from "../document/treeModel";
import { AppShell } from "./appShell";
import { ViewBoundary } from "./ViewBoundary";
import { cleanup, render, settle } from "./testing/render";

type Nodes = Record<string, object>;

/** A file text whose nodes stand in the given order (integer-like ids included). */
function fileWith(top: string, nodes: [string, object][]): string {
  const members = nodes.map(([id, n]) => JSON.stringify(id) + ":" + JSON.stringify({ id, label: "节点" + id, ...n })).join(",");
  return `{"schemaVersion":1,"meta":{"name":"怪"},"tree":{"topEventId":${JSON.stringify(top)},"nodes":{${members}}},"layout":{}}`;
}

const gateOf = (type: string, children: string[]): Nodes[string] => ({ kind: "intermediate", gate: { type }, children });
const topOf = (type: string, children: string[]): Nodes[string] => ({ kind: "top", gate: { type }, children });
const leaf = { kind: "basic", prob: 0.1 };

const oddFiles: { name: string; text: string; edited: string }[] = [
  ...["__proto__", "constructor", "toString", "hasOwnProperty", "未知"].map((type) => ({
    name: `gate type "${type}"`,
    text: fileWith("T", [
      ["T", topOf("or", ["G", "X1"])],
      ["G", gateOf(type, ["X1", "X2"])],
      ["X1", leaf],
      ["X2", leaf],
    ]),
    edited: "G",
  })),
  {
    name: "a gate listing one child twice",
    text: fileWith("T", [
      ["T", topOf("and", ["X1", "X2", "X1"])],
      ["X1", leaf],
      ["X2", leaf],
    ]),
    edited: "T",
  },
  {
    name: "integer-like ids out of numeric order",
    text: fileWith("9", [
      ["9", topOf("or", ["1", "5"])],
      ["5", gateOf("and", ["2", "1"])],
      ["1", leaf],
      ["2", leaf],
    ]),
    edited: "5",
  },
  {
    name: "ids named like object members",
    text: fileWith("toString", [
      ["toString", topOf("or", ["valueOf", "hasOwnProperty"])],
      ["valueOf", gateOf("vote", ["hasOwnProperty", "isPrototypeOf"])],
      ["hasOwnProperty", leaf],
      ["isPrototypeOf", leaf],
    ]),
    edited: "valueOf",
  },
];

/** Paths from the top to every node instance, breadth first. */
function allPaths(): string[][] {
  const nodes = active().project.tree.nodes;
  const out: string[][] = [];
  const queue: string[][] = [[active().project.tree.topEventId]];
  while (queue.length > 0) {
    const path = queue.shift()!;
    out.push(path);
    const node = nodes[path[path.length - 1]];
    for (const c of node.children ?? []) queue.push([...path, c]);
  }
  return out;
}

afterEach(() => cleanup());

describe("odd files the loader accepts", () => {
  it.each(oddFiles)("$name: opens, every node selects, edits, saves and reopens", async ({ text, edited }) => {
    const h = freshStores();
    h.files.set("/p/怪.kol", text);
    const { container } = render(<AppShell />);
    const failures = () => [...container.querySelectorAll("[data-view-error]")].map((e) => e.getAttribute("data-view-error"));
    await act(() => store().openPath("/p/怪.kol"));
    await settle();
    expect(active(), "opened").toBeDefined();
    const order = nodeIdsInOrder(active().project.tree);
    expect(order).toEqual(memberOrderAt(text, ["tree", "nodes"]));
    expect(container.querySelector("[data-kolve-canvas-area] svg")).not.toBeNull();
    for (const path of allPaths()) {
      act(() => store().selectPath(path));
      expect(failures(), path.join("/")).toEqual([]);
    }

    act(() => store().rename(edited, "改过的名字"));
    expect(failures()).toEqual([]);
    expect(await act(() => store().saveProject())).toBe(true);
    const saved = h.files.get("/p/怪.kol")!;
    expect(memberOrderAt(saved, ["tree", "nodes"])).toEqual(order);

    const before = active().project;
    act(() => store().closeTab(store().activeId));
    await act(() => store().openPath("/p/怪.kol"));
    await settle();
    const again = active().project;
    expect(again.tree.nodes).toEqual(before.tree.nodes);
    expect(again.tree.nodes[edited].label).toBe("改过的名字");
    expect(nodeIdsInOrder(again.tree)).toEqual(order);
    for (const path of allPaths()) act(() => store().selectPath(path));
    expect(failures()).toEqual([]);
  });
});

describe("a view that fails", () => {
  function Failing({ fail }: { fail: boolean }) {
    if (fail) throw new Error("坏了");
    return <div data-ok="">好</div>;
  }

  it("shows its message in its own place, keeps its neighbours and comes back when its keys change", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    try {
      const page = (fail: boolean, key: number) => (
        <div>
          <ViewBoundary name="画布" resetKeys={[key]}>
            <Failing fail={fail} />
          </ViewBoundary>
          <ViewBoundary name="属性面板">
            <div data-neighbour="">旁边</div>
          </ViewBoundary>
        </div>
      );
      const mounted = render(page(true, 1));
      const { container } = mounted;
      const alert = container.querySelector('[data-view-error="画布"]');
      expect(alert?.textContent).toContain("「画布」显示出错");
      expect(container.querySelector("[data-neighbour]")).not.toBeNull();
      // Same keys: still the message; new keys: the view again.
      mounted.rerender(page(false, 1));
      expect(container.querySelector('[data-view-error="画布"]')).not.toBeNull();
      mounted.rerender(page(false, 2));
      expect(container.querySelector("[data-ok]")).not.toBeNull();
      // The button tries again too.
      mounted.rerender(page(true, 2));
      mounted.rerender(page(false, 2));
      act(() => (container.querySelector('[data-view-error="画布"] button') as HTMLButtonElement).click());
      expect(container.querySelector("[data-ok]")).not.toBeNull();
    } finally {
      errors.mockRestore();
    }
  });
});
