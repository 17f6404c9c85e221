// @vitest-environment jsdom
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { TreeAnalysis } from "../../document/analysisClient";
import { useDocumentStore } from "../../document/documentStore";
import { freshStores, type Harness } from "../../document/testing/storeHarness";
import type { Project } from "../../document/treeModel";
import { basic, gate, project, top } from "../../document/testing/projectBuilder";
import { byLabel, byText, cleanup, click, render, settle } from "../../shell/testing/render";
import { useUiStore } from "../../shell/uiStore";
import { theme } from "../../drawing/theme";
import { ExportDialog } from "./ExportDialog";
import { readRefusal } from "../../document/testing/readRefusal";

let h: Harness;
const store = () => useDocumentStore.getState();
const active = () => store().docs[store().activeId];

const sample: Project = project(
  [top("T", "or", ["G1", "X3"]), gate("G1", "and", ["X1", "X2"]), basic("X1", { prob: 0.1 }), basic("X2", { prob: 0.2 }), basic("X3", { prob: 0.3 })],
  { meta: { name: "泵站", createdAt: "", updatedAt: "" }, breaks: { G1: { x: 0, y: 400, n: 1 } } },
);

const analysis: TreeAnalysis = {
  min_cut_sets: [["X3"], ["X1", "X2"]],
  min_path_sets: [
    ["X1", "X3"],
    ["X2", "X3"],
  ],
  structural_importance: [{ event: "X3", value: 0.75 }],
  quantitative: null,
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};

function typeInto(el: HTMLElement, value: string) {
  const input = el as HTMLInputElement;
  const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(input), "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const dialogOpen = () => document.querySelector('[role="dialog"][aria-label="导出"]') !== null;
const message = () => document.querySelector("[data-export-message]")?.textContent ?? "";
/** Whether the message line is in the colour of a written file or in that of a problem. */
function messageTone(): "written" | "problem" {
  const shown = (document.querySelector("[data-export-message]") as HTMLElement).style.color;
  const probe = document.createElement("div");
  probe.style.color = theme.ok;
  if (shown === probe.style.color) return "written";
  probe.style.color = theme.warn;
  expect(shown).toBe(probe.style.color);
  return "problem";
}
const calls = (cmd: string) => h.mock.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

async function until(check: () => boolean, what: string) {
  const deadline = Date.now() + 30000;
  while (!check() && Date.now() < deadline) await settle();
  if (!check()) throw new Error("waited in vain for " + what + " " + JSON.stringify(h.mock.calls.map((c) => c.cmd)) + message());
}

function open(p: Project = sample) {
  store().addDoc(p, null);
  act(() => useUiStore.getState().setExportOpen(true));
}

beforeEach(() => {
  h = freshStores();
  h.mock.on("write_file_base64", () => null);
  render(<ExportDialog />);
});
afterEach(cleanup);

// Generous limits: the flows load the workbook and rasteriser modules on first use.
describe("ExportDialog", { timeout: 60000 }, () => {
  it("opens from the UI store with the project's name and closes by ✕, 取消 and the backdrop, starting afresh each time", async () => {
    open();
    expect(dialogOpen()).toBe(true);
    expect((byLabel("文件名") as HTMLInputElement).value).toBe("泵站");
    typeInto(byLabel("文件名"), "改过");
    click(byLabel("关闭"));
    expect([dialogOpen(), useUiStore.getState().exportOpen]).toEqual([false, false]);
    act(() => useUiStore.getState().setExportOpen(true));
    expect((byLabel("文件名") as HTMLInputElement).value).toBe("泵站");
    click(byText("取消", document, "button"));
    expect(dialogOpen()).toBe(false);
    act(() => useUiStore.getState().setExportOpen(true));
    click(document.querySelector("[data-export-backdrop]")!);
    expect(dialogOpen()).toBe(false);
  });

  it("starts the report's workers when the report is chosen, not before, and ends them with the dialog", () => {
    const started: { terminated: boolean; posted: unknown[] }[] = [];
    class FakeWorker {
      onmessage: unknown = null;
      onerror: unknown = null;
      private readonly state = { terminated: false, posted: [] as unknown[] };
      constructor() {
        started.push(this.state);
      }
      postMessage(message: unknown) {
        this.state.posted.push(message);
      }
      terminate() {
        this.state.terminated = true;
      }
    }
    const real = globalThis.Worker;
    globalThis.Worker = FakeWorker as unknown as typeof Worker;
    try {
      open();
      click(document.querySelector('[data-kind="table"]')!);
      expect(started).toHaveLength(0);
      click(document.querySelector('[data-kind="report"]')!);
      // the drawing worker and the writer, which warms up at once
      expect(started.map((w) => [w.terminated, w.posted])).toEqual([
        [false, []],
        [false, [{ kind: "warm" }]],
      ]);
      click(document.querySelector('[data-kind="tree"]')!);
      click(document.querySelector('[data-kind="report"]')!);
      expect(started).toHaveLength(2);
      click(byLabel("关闭"));
      expect(started.map((w) => w.terminated)).toEqual([true, true]);
    } finally {
      globalThis.Worker = real;
    }
  });

  it("report: after the compute, the two analyses, the figures' drawing request, the writer's opening and its first sets each go in a frame of their own", async () => {
    // a frame count, and the frame each request and each message to a worker went in
    let frame = 0;
    let counting = true;
    const count = () => {
      frame++;
      if (counting) requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
    const sent: [string, number][] = [];
    class FakeWorker {
      onmessage: unknown = null;
      onerror: unknown = null;
      postMessage(message: { kind: string }) {
        sent.push([message.kind, frame]);
      }
      terminate() {}
    }
    h.mock.on("analyze_tree", () => analysis);
    h.mock.on("analyze_process", () => (sent.push(["analyze_process", frame]), { kind: "not_available", reason: "无" }));
    h.mock.on("analyze_curve", () => (sent.push(["analyze_curve", frame]), []));
    const real = globalThis.Worker;
    globalThis.Worker = FakeWorker as unknown as typeof Worker;
    try {
      // a rate makes F(t) mean something: the curve is asked for beside the derivation view
      open({
        ...sample,
        taskTime: 100,
        tree: { ...sample.tree, nodes: { ...sample.tree.nodes, X3: { ...sample.tree.nodes.X3, probMode: "rate", rate: 0.001 } } },
      });
      click(document.querySelector('[data-kind="report"]')!);
      click(document.querySelector("[data-export-main]")!);
      await until(() => sent.some(([kind]) => kind === "sets"), "the sets");
      const frameOf = (kind: string) => sent.find(([k]) => k === kind)![1];
      expect(
        sent
          .filter(([kind]) => kind !== "warm")
          .map(([kind]) => kind)
          .slice(0, 5),
      ).toEqual(["analyze_process", "analyze_curve", "draw", "draw", "open"]);
      expect(frameOf("analyze_curve")).toBe(frameOf("analyze_process"));
      expect(sent.filter(([kind]) => kind === "draw").map(([, f]) => f)).toEqual([frameOf("draw"), frameOf("draw")]);
      const frames = ["analyze_process", "draw", "open", "sets"].map(frameOf);
      expect(frames.every((f, i) => i === 0 || f > frames[i - 1])).toBe(true);
    } finally {
      counting = false;
      globalThis.Worker = real;
      click(byLabel("关闭"));
    }
  });

  it("writes the merged tree as SVG text through the save dialog and closes", async () => {
    h.mock.on("plugin:dialog|save", () => "/out/tree.svg");
    open();
    click(byText("SVG", document, "button"));
    expect(document.body.textContent).not.toContain("分辨率（PNG）");
    typeInto(byLabel("图题"), "图 1　泵站");
    click(document.querySelector("[data-export-main]")!);
    await until(() => !dialogOpen(), "the dialog to close");
    expect(calls("plugin:dialog|save")[0]).toEqual({ options: { defaultPath: "泵站.svg", filters: [{ name: "SVG 图", extensions: ["svg"] }] } });
    const [write] = calls("write_file");
    expect(write.path).toBe("/out/tree.svg");
    expect(write.contents as string).toMatch(/^<svg[^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    expect(write.contents).toContain("图 1　泵站");
  });

  it("per block: asks once before overwriting files in the chosen folder, and writes nothing when told not to", async () => {
    h.mock.on("plugin:dialog|open", () => "/out");
    // What the native read_file answers: the text of a file, else its refusal naming cause and path.
    h.mock.on("read_file", ({ path }) => {
      if (path === "/out/泵站_主图.svg") return "<svg/>";
      throw readRefusal("file_missing", "文件不存在", String(path));
    });
    open();
    click(byText("SVG", document, "button"));
    click(byText("每块一张", document, "button"));
    expect(document.body.textContent).toContain("每块导出到所选文件夹：主图 泵站_主图，各断块 泵站_断号。");
    expect([...byLabel("预览").querySelectorAll("option")].map((o) => o.textContent)).toEqual(["主图", "转移1 · G1"]);
    click(document.querySelector("[data-export-main]")!);
    await until(() => document.querySelector('[role="alertdialog"]') !== null, "the overwrite question");
    expect(document.querySelector('[role="alertdialog"]')!.textContent).toBe("所选文件夹中已有 泵站_主图.svg，是否覆盖？不覆盖覆盖");
    click(byText("不覆盖", document, "button"));
    await until(() => message() === "" && !(document.querySelector("[data-export-main]") as HTMLButtonElement).disabled, "the export to end");
    expect(calls("write_file").filter((w) => (w.path as string).startsWith("/out/"))).toEqual([]);
    expect(dialogOpen()).toBe(true);

    click(document.querySelector("[data-export-main]")!);
    await until(() => document.querySelector('[role="alertdialog"]') !== null, "the question again");
    click(byText("覆盖", document, "button"));
    await until(() => !dialogOpen(), "the dialog to close");
    expect(calls("write_file").map((w) => w.path)).toEqual(["/out/泵站_主图.svg", "/out/泵站_1.svg"]);
  });

  it("table: recomputes, then writes the workbook as base64 under the default name", async () => {
    h.mock.on("analyze_tree", () => analysis);
    h.mock.on("plugin:dialog|save", () => "/out/t.xlsx");
    open();
    click(document.querySelector('[data-kind="table"]')!);
    expect(document.body.textContent).toContain("导出 xlsx，含四表");
    typeInto(byLabel("文件名"), "  ");
    click(document.querySelector("[data-export-main]")!);
    await until(() => !dialogOpen(), "the dialog to close");
    expect(calls("analyze_tree")).toHaveLength(1);
    expect((calls("plugin:dialog|save")[0].options as { defaultPath: string }).defaultPath).toBe("泵站_数据表.xlsx");
    const [write] = calls("write_file_base64");
    expect(write.path).toBe("/out/t.xlsx");
    expect(atob(write.b64 as string).slice(0, 2)).toBe("PK");
  });

  it("table: computes the tree afresh before writing, also when a result is there", async () => {
    h.mock.on("analyze_tree", () => analysis);
    h.mock.on("plugin:dialog|save", () => "/out/t.xlsx");
    const exportTable = async () => {
      act(() => useUiStore.getState().setExportOpen(true));
      click(document.querySelector('[data-kind="table"]')!);
      click(document.querySelector("[data-export-main]")!);
      await until(() => !dialogOpen(), "the dialog to close");
    };
    store().addDoc(sample, null);
    const id = store().activeId;
    await act(() => store().compute(id));
    expect(calls("analyze_tree")).toHaveLength(1);
    await exportTable();
    expect([calls("analyze_tree").length, calls("write_file_base64").length]).toEqual([2, 1]);
    act(() => store().commitEdit(id, (p) => ({ ...p, taskTime: 50 })));
    expect(active().result).toBeNull();
    await exportTable();
    expect([calls("analyze_tree").length, calls("write_file_base64").length]).toEqual([3, 2]);
    expect(active().result).not.toBeNull();
  });

  it("table: a tree that does not compute stops with its messages and keeps the dialog open", async () => {
    h.mock.on("analyze_tree", () => {
      throw [{ kind: "empty_gate", id: "G1" }];
    });
    open();
    click(document.querySelector('[data-kind="table"]')!);
    click(document.querySelector("[data-export-main]")!);
    await until(() => message() !== "", "a message");
    expect(message()).toMatch(/^先修正并计算事故树：.*G1/);
    expect(calls("plugin:dialog|save")).toEqual([]);
    expect(dialogOpen()).toBe(true);
  });

  it("report: stores the report info in the project before exporting; the AI box is off without a configured assistant", async () => {
    h.mock.on("analyze_tree", () => analysis);
    h.mock.on("analyze_process", () => ({ kind: "not_available", reason: "无" }));
    h.mock.on("analyze_curve", () => []);
    h.mock.on("plugin:dialog|save", () => null);
    open();
    click(document.querySelector('[data-kind="report"]')!);
    const ai = byLabel("AI 撰写结论与建议") as HTMLInputElement;
    expect([ai.disabled, ai.checked]).toEqual([true, false]);
    expect(document.body.textContent).toContain("（未配置 AI，暂不可用）");
    expect(document.querySelector('[data-preview="report"]')!.textContent).toContain("泵站　事故树分析");
    typeInto(byLabel("分析对象"), "  二号泵站 ");
    typeInto(byLabel("编制人"), "李四");
    expect(document.querySelector('[data-preview="report"]')!.textContent).toContain("二号泵站　事故树分析");
    click(document.querySelector("[data-export-main]")!);
    await until(() => active().project.report !== undefined, "the report info");
    expect(active().project.report).toEqual({ subject: "二号泵站", author: "李四" });
    expect(active().dirty).toBe(true);
    // fixed probabilities only: F(t) means nothing, so the report asks for no curve (the derivation view it does ask for)
    await until(() => calls("analyze_process").length > 0, "the derivation view");
    expect(calls("analyze_curve")).toEqual([]);
    expect(byText("导出中…", document, "button")).toBeTruthy();
    // The figures need the web view's rasteriser (jsdom has none); the written report is checked in the real program.
  });

  it.each([
    ["refuses a tree it cannot write", project([top("T", "or", [])]), null, "无法导出 .dft：T: 逻辑门没有输入事件，无法导出", 0, "problem"],
    ["writes the text and says so", sample, "/out/a.dft", "已导出 Galileo .dft", 1, "written"],
    ["says nothing when the save dialog is cancelled", sample, null, "", 0, "problem"],
  ])("Galileo button %s", async (_, p, answer, text, writes, tone) => {
    h.mock.on("plugin:dialog|save", () => answer);
    open(p as Project);
    click(byText("导出 Galileo .dft", document, "button"));
    await until(
      () =>
        !(document.querySelector("[data-export-main]") as HTMLButtonElement).disabled &&
        calls("plugin:dialog|save").length + (text.startsWith("无法") ? 1 : 0) > 0,
      "the export to end",
    );
    await settle();
    expect(message()).toBe(text);
    expect(messageTone()).toBe(tone);
    expect(calls("write_file")).toHaveLength(writes);
    if (writes) expect((calls("plugin:dialog|save")[0].options as { defaultPath: string }).defaultPath).toBe("泵站.dft");
    expect(dialogOpen()).toBe(true);
  });

  it("a failed write shows its reason after 导出 .dft 失败：", async () => {
    h.mock.on("plugin:dialog|save", () => "/a/../b.dft");
    h.mock.on("write_file", () => {
      throw "非法路径（含 ..）";
    });
    open();
    click(byText("导出 Galileo .dft", document, "button"));
    await until(() => message() !== "", "a message");
    expect(message()).toBe("导出 .dft 失败：非法路径（含 ..）");
    expect(messageTone()).toBe("problem");
  });
});

describe("ExportDialog: a workbook or report being built", { timeout: 60000 }, () => {
  const mainButton = () => document.querySelector("[data-export-main]") as HTMLButtonElement;
  const step = () => document.querySelector("[data-export-step]")?.textContent ?? null;

  /** analyze_tree answers only when the returned function is called. */
  function heldAnalysis() {
    const waiting: (() => void)[] = [];
    h.mock.on("analyze_tree", () => new Promise((resolve) => waiting.push(() => resolve(analysis))));
    return () => waiting.splice(0).forEach((go) => go());
  }

  it("shows its step; 取消 stops it, keeps the dialog and its choices, and a late answer writes nothing", async () => {
    const release = heldAnalysis();
    h.mock.on("plugin:dialog|save", () => "/out/a.xlsx");
    open();
    click(document.querySelector('[data-kind="table"]')!);
    typeInto(byLabel("文件名"), "留下");
    click(mainButton());
    await until(() => step() !== null, "the step");
    expect([step(), mainButton().textContent, mainButton().disabled]).toEqual(["计算事故树…", "导出中…", true]);
    click(byText("取消", document, "button"));
    await settle();
    expect([dialogOpen(), step(), mainButton().textContent, mainButton().disabled, message()]).toEqual([true, null, "导出", false, ""]);
    expect((byLabel("文件名") as HTMLInputElement).value).toBe("留下");
    release();
    await settle();
    await settle();
    expect([calls("plugin:dialog|save"), calls("write_file_base64")]).toEqual([[], []]);
    expect(dialogOpen()).toBe(true);
    // With nothing running, 取消 closes the dialog as before.
    click(byText("取消", document, "button"));
    expect(dialogOpen()).toBe(false);
  });

  it("a new export after a cancelled one runs to the end alone", async () => {
    const release = heldAnalysis();
    h.mock.on("plugin:dialog|save", () => "/out/a.xlsx");
    open();
    click(document.querySelector('[data-kind="table"]')!);
    click(mainButton());
    await until(() => step() !== null, "the first run's step");
    click(byText("取消", document, "button"));
    await settle();
    h.mock.on("analyze_tree", () => analysis);
    click(mainButton());
    await until(() => !dialogOpen(), "the second run to finish");
    release();
    await settle();
    await settle();
    expect([calls("plugin:dialog|save").length, calls("write_file_base64").length]).toEqual([1, 1]);
  });
});
