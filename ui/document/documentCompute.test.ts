import { basic, project, top } from "./testing/projectBuilder";
import { active, deferred, freshStores, store } from "./testing/storeHarness";
import { analysisCacheKey } from "./analysisClient";
import { useUiStore } from "../shell/uiStore";

const sample = () => project([top("T", "or", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 })]);
const answer = { min_cut_sets: [["X1"], ["X2"]], node_probabilities: [] };

function setup() {
  const h = freshStores();
  const id = store().addDoc(sample(), null);
  return { ...h, id };
}

const pulse = () => useUiStore.getState().computePulse;

describe("tree analysis", () => {
  test("success stores the result and pulses; the request is the engine tree", async () => {
    const { mock } = setup();
    mock.on("analyze_tree", () => answer);
    const running = store().compute();
    expect(active().computing).toBe(true);
    await running;
    expect([active().result, active().computing, active().computeError, pulse()]).toEqual([answer, false, null, 1]);
    expect((mock.calls[0].args.tree as { top: string }).top).toBe("T");
  });

  test("validation errors become one Chinese message each; other failures one general text", async () => {
    const { mock } = setup();
    mock.on("analyze_tree", () => {
      throw [{ kind: "empty_gate", id: "M1" }, { kind: "top_not_gate" }];
    });
    store().patchDoc(store().activeId, { result: answer as never });
    await store().compute();
    expect([active().result, active().computeError]).toEqual([null, ["门 M1 无输入", "顶事件必须是门"]]);
    mock.on("analyze_tree", () => {
      throw { code: "unknown_command", message: "command analyze_tree not found" };
    });
    await store().compute();
    expect(active().computeError).toEqual(["计算失败（需在桌面端运行）"]);
    expect(pulse()).toBe(0);
  });

  test("the engine's own refusal reaches the document as it is", async () => {
    const { mock } = setup();
    mock.on("analyze_tree", () => {
      throw { code: "node_budget", message: "BDD 节点数超过上限（20000000），请简化模型" };
    });
    await store().compute();
    expect(active().computeError).toEqual(["BDD 节点数超过上限（20000000），请简化模型"]);
    mock.on("analyze_tree", () => {
      throw { code: "internal", message: "analyze thread panicked" };
    });
    await store().compute();
    expect(active().computeError).toEqual(["analyze thread panicked"]);
  });

  test("an answer for a project edited meanwhile is dropped and leaves no computing state", async () => {
    const { mock } = setup();
    const gate = deferred<unknown>();
    mock.on("analyze_tree", () => gate.promise);
    const running = store().compute();
    store().setProb("X1", 0.5);
    gate.resolve(answer);
    await running;
    expect([active().result, active().computing, pulse()]).toEqual([null, false, 0]);
  });

  test("only the latest of two analyses of a document applies", async () => {
    const { mock } = setup();
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const queue = [first, second];
    mock.on("analyze_tree", () => queue.shift()!.promise);
    const a = store().compute();
    const b = store().compute();
    second.resolve({ ...answer, tag: 2 });
    await b;
    first.resolve({ ...answer, tag: 1 });
    await a;
    expect((active().result as unknown as { tag: number }).tag).toBe(2);
  });

  test("closing a document cancels its analyses; their answers are dropped", async () => {
    const { mock, id } = setup();
    const gate = deferred<unknown>();
    mock.on("analyze_tree", () => gate.promise);
    mock.on("cancel_analysis", () => null);
    const running = store().compute(id);
    store().closeTab(id);
    gate.resolve(answer);
    await running;
    expect([store().docs, pulse()]).toEqual([{}, 0]);
    expect(mock.calls.map((c) => [c.cmd, c.args.docId])).toEqual([
      ["analyze_tree", id],
      ["cancel_analysis", id],
    ]);
  });

  test("setAnalysis sets the result and messages of a document", () => {
    const { id } = setup();
    store().patchDoc(id, { computing: true });
    store().setAnalysis(id, null, ["x"]);
    expect([active().result, active().computeError, active().computing]).toEqual([null, ["x"], false]);
  });
});

describe("cancelling", () => {
  test("cancel stops every analysis of the document: the host is told, the flags go down, late answers are dropped", async () => {
    const { mock, id } = setup();
    const tree = deferred<unknown>();
    const curve = deferred<unknown>();
    const process = deferred<unknown>();
    mock.on("analyze_tree", () => tree.promise);
    mock.on("analyze_curve", () => curve.promise);
    mock.on("analyze_process", () => process.promise);
    mock.on("cancel_analysis", () => null);
    const key = analysisCacheKey(active().project);
    const runs = [store().compute(id), store().computeCurve(id, key), store().computeProcess(id, key)];
    expect([active().computing, active().curveComputing, active().processComputing]).toEqual([true, true, true]);
    store().cancelAnalysis(id);
    expect([active().computing, active().curveComputing, active().processComputing]).toEqual([false, false, false]);
    expect([active().computeError, active().curveError, active().processError]).toEqual([["计算已取消"], ["计算已取消"], ["计算已取消"]]);
    tree.resolve(answer);
    curve.resolve([{ t: 0, unreliability: 0, density: 0 }]);
    process.reject({ code: "cancelled", message: "计算已取消" });
    await Promise.all(runs);
    expect([active().result, active().curve, active().process, pulse()]).toEqual([null, null, null, 0]);
    const docIds = mock.calls.map((c) => [c.cmd, c.args.docId]);
    expect(docIds).toEqual([
      ["analyze_tree", id],
      ["analyze_curve", id],
      ["analyze_process", id],
      ["cancel_analysis", id],
    ]);
  });

  test("a host without the cancel command is harmless, and the next compute runs afresh", async () => {
    const { mock, id } = setup();
    const first = deferred<unknown>();
    mock.on("analyze_tree", () => first.promise);
    const running = store().compute(id);
    store().cancelAnalysis(id); // no cancel_analysis handler: the mock rejects as the bridge does
    first.resolve(answer);
    await running;
    expect(active().result).toBeNull();
    mock.on("analyze_tree", () => answer);
    await store().compute(id);
    expect([active().result, active().computeError, pulse()]).toEqual([answer, null, 1]);
  });

  test("cancel keeps an older result of the same project and sets no error", async () => {
    const { mock, id } = setup();
    store().patchDoc(id, { result: answer as never });
    mock.on("analyze_tree", () => new Promise(() => {}));
    void store().compute(id);
    store().cancelAnalysis(id);
    expect([active().result, active().computing, active().computeError]).toEqual([answer, false, null]);
  });
});

describe("curve and derivation", () => {
  test("a curve answer is cached under its key; failures too", async () => {
    const { mock } = setup();
    const key = analysisCacheKey(active().project);
    mock.on("analyze_curve", (args) => {
      expect(args.numPoints).toBe(60);
      return [{ t: 0, unreliability: 0, density: null }];
    });
    await store().computeCurve(undefined, key);
    expect([active().curveKey, active().curve?.length, active().curveComputing]).toEqual([key, 1, false]);
    mock.on("analyze_curve", () => {
      throw "x";
    });
    await store().computeCurve(undefined, key);
    expect([active().curve, active().curveKey, active().curveError]).toEqual([null, key, ["曲线计算失败：x"]]);
  });

  test("a second curve for the same key while one runs does nothing", async () => {
    const { mock } = setup();
    const key = analysisCacheKey(active().project);
    const gate = deferred<unknown>();
    mock.on("analyze_curve", () => gate.promise);
    const a = store().computeCurve(undefined, key);
    await store().computeCurve(undefined, key);
    expect(mock.calls.filter((c) => c.cmd === "analyze_curve").length).toBe(1);
    gate.resolve([]);
    await a;
    await store().computeCurve(undefined, key); // finished: may run again
    expect(mock.calls.filter((c) => c.cmd === "analyze_curve").length).toBe(2);
  });

  test("a curve whose key changed meanwhile is dropped, keeping the stored curve, and the flag goes down", async () => {
    const { mock } = setup();
    store().patchDoc(store().activeId, { curve: [], curveKey: "old" });
    const key = analysisCacheKey(active().project);
    const gate = deferred<unknown>();
    mock.on("analyze_curve", () => gate.promise);
    const running = store().computeCurve(undefined, key);
    store().setProb("X1", 0.3);
    gate.resolve([{ t: 0, unreliability: 0, density: 0 }]);
    await running;
    expect([active().curve, active().curveKey, active().curveComputing]).toEqual([[], "old", false]);
  });

  test("a dropped curve leaves the flag up while a curve for the current key runs", async () => {
    const { mock } = setup();
    const oldKey = analysisCacheKey(active().project);
    const gates = [deferred<unknown>(), deferred<unknown>()];
    const queue = [...gates];
    mock.on("analyze_curve", () => queue.shift()!.promise);
    const a = store().computeCurve(undefined, oldKey);
    store().setProb("X1", 0.3);
    const b = store().computeCurve(undefined, analysisCacheKey(active().project));
    gates[0].resolve([]);
    await a;
    expect(active().curveComputing).toBe(true);
    gates[1].resolve([]);
    await b;
    expect([active().curveComputing, active().curveKey]).toEqual([false, analysisCacheKey(active().project)]);
  });

  test("computeProcess with the key already stored does nothing at all", async () => {
    const { mock } = setup();
    const key = analysisCacheKey(active().project);
    mock.on("analyze_process", () => ({ kind: "not_available", reason: "蒙特卡洛" }));
    await store().computeProcess(undefined, key);
    expect(active().process).toEqual({ kind: "not_available", reason: "蒙特卡洛" });
    const before = active();
    await store().computeProcess(undefined, key);
    expect(active()).toBe(before);
    expect(mock.calls.filter((c) => c.cmd === "analyze_process").length).toBe(1);
    mock.on("analyze_process", () => {
      throw "x";
    });
    store().setProb("X1", 0.9);
    await store().computeProcess(undefined, analysisCacheKey(active().project));
    expect(active().processError).toEqual(["计算过程失败：x"]);
  });

  // A cancel is known by its code alone: a bare text that reads like one is a failure to show.
  test.each([
    ["a cancel, whatever its text", { code: "cancelled", message: "stopped" }, "计算已取消", "计算已取消"],
    ["the cancel's text without its code", "计算已取消", "曲线计算失败：计算已取消", "计算过程失败：计算已取消"],
    ["a coded failure of another kind", { code: "out_of_memory", message: "内存不足" }, "曲线计算失败：内存不足", "计算过程失败：内存不足"],
    [
      "a command the host lacks",
      { code: "unknown_command", message: "command x not found" },
      "曲线计算失败：计算失败（需在桌面端运行）",
      "计算过程失败：计算失败（需在桌面端运行）",
    ],
    ["a failure of the page itself", new Error("boom"), "曲线计算失败", "计算过程失败"],
  ])("a curve and a derivation that fail with %s", async (_, rejection, curve, process) => {
    const { mock } = setup();
    const key = analysisCacheKey(active().project);
    for (const cmd of ["analyze_curve", "analyze_process"])
      mock.on(cmd, () => {
        throw rejection;
      });
    await Promise.all([store().computeCurve(undefined, key), store().computeProcess(undefined, key)]);
    expect([active().curveError, active().processError]).toEqual([[curve], [process]]);
  });
});

test("an answer still counts after edits the analysis does not read (a label, a box width)", async () => {
  const { mock } = setup();
  const gate = deferred<unknown>();
  mock.on("analyze_tree", () => gate.promise);
  const running = store().compute();
  store().setNodeWidth("T", 220);
  store().rename("X1", "泵");
  gate.resolve(answer);
  await running;
  expect([active().result, active().computing, pulse()]).toEqual([answer, false, 1]);
});
