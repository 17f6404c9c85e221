import { basic, gate, leaf, project, top } from "./testing/projectBuilder";
import { active, freshStores, store } from "./testing/storeHarness";
import { setChatLink } from "./chatLink";
import { useUiStore } from "../shell/uiStore";
import type { Project } from "./treeModel";
import { typeInField } from "./typingGroup";

const sample = (): Project =>
  project([
    top("T", "or", ["M1", "X3", "C1"], { condition: "C1" }),
    gate("M1", "and", ["X1", "X2"]),
    basic("X1"),
    basic("X2"),
    basic("X3"),
    leaf("conditional", "C1"),
  ]);

function open(p: Project = sample()) {
  return store().addDoc(p, null);
}

beforeEach(() => {
  freshStores();
  setChatLink(null);
});

describe("adding nodes", () => {
  test("under a leaf nothing is added; under a gate the new id comes back and lastKind follows", () => {
    open();
    useUiStore.getState().setLastKind("basic");
    expect(store().addChild("X1", "basic")).toBeNull();
    expect(active().past.length).toBe(0);
    expect(useUiStore.getState().lastKind).toBe("basic");
    expect(store().addChild("M1", "house")).toBe("H1");
    expect(useUiStore.getState().lastKind).toBe("house");
    expect(store().addGateChild("T", { type: "and" })).toBe("M2");
    expect(useUiStore.getState().lastKind).toBe("intermediate");
    expect(active().past.length).toBe(2);
  });

  test("the kind added last follows the document, not the tab used last", () => {
    const first = open();
    expect(active().lastKind).toBe("intermediate");
    store().addChild("M1", "house");
    const second = open();
    store().addChild("M1", "undeveloped");
    expect(active().lastKind).toBe("undeveloped");
    store().switchTab(first);
    expect(active().lastKind).toBe("house");
    expect(store().docs[second].lastKind).toBe("undeveloped");
  });

  test("addSibling copies the kind and gate; the top, a conditional event and short paths give null", () => {
    open(project([top("T", "or", ["M1", "C1"], { condition: "C1" }), gate("M1", { type: "vote", k: 2 }, []), leaf("conditional", "C1")]));
    expect(store().addSibling(["T"])).toBeNull();
    expect(store().addSibling(["T", "C1"])).toBeNull();
    expect(store().addSibling(["T", "gone"])).toBeNull();
    expect(active().past.length).toBe(0);
    const id = store().addSibling(["T", "M1"])!;
    expect(active().project.tree.nodes[id].gate?.type).toBe("vote");
    expect(active().project.tree.nodes.T.children).toEqual(["M1", id, "C1"]);
  });
});

describe("removing", () => {
  test("unlinkAt needs two ids; deleteMany of the top only empties the selection", () => {
    open();
    store().unlinkAt(["T"]);
    expect(active().past.length).toBe(0);
    store().selectPath(["T", "X3"]);
    store().deleteMany(["T"]);
    expect([active().past.length, active().selectedPath, active().selectedPaths]).toEqual([0, null, []]);
    store().unlinkAt(["T", "X3"]);
    expect(active().project.tree.nodes.X3).toBeUndefined();
  });

  test("a deleted trigger or condition leaves no reference behind; undo brings both back", () => {
    // blank tree → X1 → FDEP with X1 as dependent → its trigger X2; then delete X2 and C1
    open(project([top("T", "or", ["X1", "C1"], { condition: "C1" }), basic("X1"), leaf("conditional", "C1")]));
    store().createFloatingFDEP("X1");
    store().addTriggerEvent("F1");
    expect(active().project.tree.nodes.F1).toMatchObject({ children: ["X1", "X2"], trigger: "X2" });
    store().deleteMany(["X2", "C1"]);
    expect([active().project.tree.nodes.F1.trigger, active().project.tree.nodes.T.condition]).toEqual([undefined, undefined]);
    expect(store().addChild("T", "basic")).toBe("X2");
    store().link("F1", "X2");
    expect(active().project.tree.nodes.F1.children).toEqual(["X1", "X2"]);
    expect(active().project.tree.nodes.F1.trigger).toBeUndefined();
    store().undo();
    store().undo();
    expect(active().project.tree.nodes.F1.trigger).toBeUndefined();
    store().undo();
    expect(active().project.tree.nodes.F1).toMatchObject({ children: ["X1", "X2"], trigger: "X2" });
    expect(active().project.tree.nodes.T.condition).toBe("C1");
  });

  test("deleting a node drops breaks of vanished nodes", () => {
    open(
      project([top("T", "or", ["M1", "M2"]), gate("M1", "or", ["X1"]), gate("M2", "or", ["X1"]), basic("X1")], {
        breaks: { M1: { x: 0, y: 0, n: 1 }, M2: { x: 0, y: 0, n: 2 } },
      }),
    );
    store().deleteNode("M1");
    expect(active().project.breaks).toEqual({ M2: { x: 0, y: 0, n: 2 } });
    expect(active().project.tree.nodes.X1).toBeDefined();
  });

  test("deleteNode on a floating FDEP gate removes it, its place and what only it reached", () => {
    open(
      project([top("T", "or", ["X1"]), basic("X1"), gate("F1", "fdep", ["X2", "X1"], { trigger: "X2" }), basic("X2")], {
        floatingRoots: { F1: { x: 0, y: 300 } },
      }),
    );
    store().deleteNode("F1");
    const p = active().project;
    expect(Object.keys(p.tree.nodes)).toEqual(["T", "X1"]);
    expect(p.floatingRoots).toEqual({});
  });
});

describe("breaks", () => {
  const withBreaks = () =>
    project(
      [top("T", "or", ["M1", "M2", "M3"]), gate("M1", "or", ["X1"]), gate("M2", "or", ["X2"]), gate("M3", "or", ["X3"]), basic("X1"), basic("X2"), basic("X3")],
      { breaks: { M1: { x: 500, y: 0, n: 1 }, M3: { x: 900, y: 0, n: 3 } } },
    );

  test("a new break takes the lowest free number and all blocks are arranged; removing leaves the others", () => {
    open(withBreaks());
    store().toggleBreak("M2");
    const breaks = active().project.breaks!;
    expect(breaks.M2.n).toBe(2);
    const xs = [breaks.M1.x, breaks.M2.x, breaks.M3.x];
    expect([...xs].sort((a, b) => a - b)).toEqual([xs[0], xs[1], xs[2]].sort((a, b) => a - b));
    expect(breaks.M1.x).not.toBe(500);
    const before = active().project.breaks!;
    store().toggleBreak("M1");
    expect(active().project.breaks).toEqual({ M2: before.M2, M3: before.M3 });
  });

  test("only intermediate nodes take a break; moving and arranging leave others alone", () => {
    open(withBreaks());
    store().toggleBreak("X1");
    store().toggleBreak("T");
    store().moveBreak("M2", 1, 1);
    store().arrangeBreaks({ M1: { x: 500, y: 0 }, X1: { x: 3, y: 3 } });
    expect(active().past.length).toBe(0);
    store().arrangeBreaks({ M1: { x: 10, y: 20 } });
    expect(active().project.breaks!.M1).toEqual({ x: 10, y: 20, n: 1 });
  });
});

describe("floating FDEP gates and triggers", () => {
  test("the second floating gate is placed 180 below the first one's default place", () => {
    open(project([top("T", "or", ["X1", "X2"]), basic("X1"), basic("X2")]));
    store().createFloatingFDEP("X1");
    store().createFloatingFDEP("X2");
    const roots = active().project.floatingRoots!;
    expect(Object.keys(roots)).toEqual(["F1", "F2"]);
    expect(roots.F2.y - roots.F1.y).toBe(180);
    expect(roots.F1.x).toBe(0);
    expect(active().project.tree.nodes.F1).toMatchObject({ label: "功能相关门", gate: { type: "fdep" }, children: ["X1"] });
    store().createFloatingFDEP("missing");
    expect(active().past.length).toBe(2);
  });

  test("addTriggerEvent replaces a trigger only it reached; the new id is taken before the change", () => {
    open(
      project([top("T", "or", ["X1", "X2"]), basic("X1"), basic("X2"), gate("F1", "fdep", ["X3", "X1"], { trigger: "X3" }), basic("X3")], {
        floatingRoots: { F1: { x: 0, y: 300 } },
      }),
    );
    store().addTriggerEvent("F1");
    const p = active().project;
    expect(p.tree.nodes.X3).toBeUndefined();
    expect(p.tree.nodes.F1).toMatchObject({ trigger: "X4", children: ["X1", "X4"] });
    expect(p.tree.nodes.X4).toMatchObject({ kind: "basic", label: "触发事件" });
    store().addTriggerGate("F1");
    expect(active().project.tree.nodes.F1.trigger).toBe("M1");
    store().addTriggerEvent("T"); // not an FDEP gate
    expect(active().past.length).toBe(2);
  });

  test("createEmptyFloatingFDEP and moveFloatingFDEP", () => {
    open();
    store().createEmptyFloatingFDEP(40, 60);
    expect(active().project.floatingRoots).toEqual({ F1: { x: 40, y: 60 } });
    store().moveFloatingFDEP("F1", 1, 2);
    store().moveFloatingFDEP("T", 1, 2);
    expect(active().project.floatingRoots).toEqual({ F1: { x: 1, y: 2 } });
    expect(active().past.length).toBe(2);
  });
});

describe("id changes carry the selection and tell the conversation", () => {
  test("setLeafKind of a selected X5 keeps it selected as D1", () => {
    const noted: [string, [string, string][]][] = [];
    setChatLink({ stop() {}, clear() {}, noteIdChanges: (d, p) => noted.push([d, p]) });
    const id = open(project([top("T", "or", ["X5"]), basic("X5")]));
    store().selectPath(["T", "X5"]);
    store().patchDoc(id, { result: {} as never });
    store().setLeafKind("X5", "undeveloped");
    expect([active().selectedPath, active().selectedPaths, active().result]).toEqual([["T", "D1"], [["T", "D1"]], null]);
    expect(noted).toEqual([[id, [["X5", "D1"]]]]);
    store().setLeafKind("D1", "undeveloped");
    expect(active().past.length).toBe(1);
  });

  test("swapNodeId swaps the ids in the selection; renumber of a consecutive tree records nothing", () => {
    open();
    store().selectMany([
      ["T", "M1", "X1"],
      ["T", "X3"],
    ]);
    store().swapNodeId("X1", "X3");
    expect(active().selectedPaths).toEqual([
      ["T", "M1", "X3"],
      ["T", "X1"],
    ]);
    store().newTab();
    store().addChild("T", "intermediate");
    store().addChild("T", "basic");
    store().addChild("M1", "basic");
    const steps = active().past.length;
    expect(store().renumber()).toEqual({ count: 0, map: {} });
    expect(active().past.length).toBe(steps);
  });

  test("renumber answers the count and map", () => {
    open(project([top("T", "or", ["X7", "X2"]), basic("X7"), basic("X2")]));
    store().selectPath(["T", "X7"]);
    expect(store().renumber()).toEqual({ count: 1, map: { X7: "X1" } });
    expect(active().selectedPath).toEqual(["T", "X1"]);
  });

  test("acceptGhostChildren on a D node develops it and tells [D, M]", () => {
    const noted: [string, string][][] = [];
    setChatLink({ stop() {}, clear() {}, noteIdChanges: (_d, p) => noted.push(p) });
    open(project([top("T", "or", ["D1"]), leaf("undeveloped", "D1")]));
    store().selectPath(["T", "D1"]);
    store().acceptGhostChildren(
      "D1",
      [
        { id: "g1", label: "原因一" },
        { id: "g2", label: "原因二" },
      ],
      "and",
    );
    expect(noted).toEqual([[["D1", "M1"]]]);
    expect(active().selectedPath).toEqual(["T", "M1"]);
    expect(active().project.tree.nodes.M1.gate).toEqual({ type: "and" });
  });
});

test("applyAgentProject records one step on the given document, prunes breaks and clears its result", () => {
  const a = open();
  const b = open();
  store().patchDoc(a, { result: {} as never });
  const next = { ...store().docs[a].project, breaks: { gone: { x: 0, y: 0, n: 1 } } };
  store().applyAgentProject(a, next);
  expect(store().activeId).toBe(b);
  const doc = store().docs[a];
  expect([doc.past.length, doc.result, doc.dirty, doc.project.breaks]).toEqual([1, null, true, {}]);
  store().applyAgentProject(a, doc.project); // same project: nothing
  expect(store().docs[a].past.length).toBe(1);
});

test("a vote gate keeps the chosen k while its inputs go and come back", () => {
  open(project([top("T", { type: "vote", k: 2 }, ["X1", "X2"]), basic("X1"), basic("X2")]));
  store().unlinkAt(["T", "X2"]);
  expect(active().project.tree.nodes.T.gate).toEqual({ type: "vote", k: 2 });
  store().addChild("T", "basic");
  store().addChild("T", "basic");
  const t = active().project.tree.nodes.T;
  expect([t.gate, t.children?.length]).toEqual([{ type: "vote", k: 2 }, 3]);
});

describe("one undo step per edit as the user sees it", () => {
  const field = () => new EventTarget();
  const typeInto = (target: EventTarget, steps: (() => void)[]) => {
    for (const step of steps) typeInField(target, step);
  };

  test("the keystrokes of one field visit make one step; a keystroke that changes nothing records none", () => {
    open();
    const prob = field();
    // "0", "0." (still 0), "0.2": one step back to no probability.
    typeInto(prob, [() => store().setProb("X1", 0), () => store().setProb("X1", 0), () => store().setProb("X1", 0.2)]);
    expect([active().past.length, active().project.tree.nodes.X1.prob]).toEqual([1, 0.2]);
    const name = field();
    typeInto(
      name,
      ["泵", "泵体", "泵体漏"].map((label) => () => store().rename("X1", label)),
    );
    expect([active().past.length, active().project.tree.nodes.X1.label]).toEqual([2, "泵体漏"]);
    store().undo();
    expect([active().project.tree.nodes.X1.label, active().project.tree.nodes.X1.prob]).toEqual(["X1", 0.2]);
    store().undo();
    expect([active().past.length, active().project.tree.nodes.X1.prob]).toBeOneOf([
      [0, undefined],
      [0, null],
    ]);
  });

  test("a new visit, an edit elsewhere or an undo between keystrokes starts a new step", () => {
    open();
    const first = field();
    typeInField(first, () => store().rename("X1", "a"));
    first.dispatchEvent(new Event("blur"));
    typeInField(first, () => store().rename("X1", "ab"));
    expect(active().past.length).toBe(2);
    const second = field();
    typeInField(second, () => store().rename("X2", "b"));
    store().addChild("M1", "basic");
    typeInField(second, () => store().rename("X2", "bc"));
    expect(active().past.length).toBe(5);
    store().undo();
    typeInField(second, () => store().rename("X2", "bd"));
    expect([active().past.length, active().future.length]).toEqual([5, 0]);
  });
});
