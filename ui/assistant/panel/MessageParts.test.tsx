// @vitest-environment jsdom
import { installMockTransport } from "../../platform/mock";
import { cleanup, click, render } from "../../shell/testing/render";
import { AgentSteps } from "./AgentSteps";
import { SourcesList } from "./MessageParts";

afterEach(() => cleanup());

test("the sources toggle opens one row per source: title or URL, site name unless empty or 无; a click opens it outside", () => {
  const mock = installMockTransport();
  mock.on("open_url", () => null);
  const { container } = render(
    <SourcesList
      sources={[
        { index: 1, title: "故障树手册", url: "https://example.com/1", site_name: "无" },
        { index: 2, title: "", url: "https://example.com/2", site_name: "站点二" },
      ]}
    />,
  );
  const toggle = container.querySelector("[data-sources-toggle]")!;
  expect(toggle.textContent).toBe("参考了 2 个来源");
  expect(container.querySelector("[data-sources]")).toBeNull();
  click(toggle);
  const rows = [...container.querySelectorAll("[data-sources] button")];
  expect(rows.map((r) => [r.textContent, r.getAttribute("title")])).toEqual([
    ["1故障树手册", "https://example.com/1"],
    ["2https://example.com/2站点二", "https://example.com/2"],
  ]);
  click(rows[1]);
  expect(mock.calls.filter((c) => c.cmd === "open_url").map((c) => c.args.url)).toEqual(["https://example.com/2"]);
});

test("steps: awaiting ones are left out; a detail that differs from the summary is shown in brackets", () => {
  const { container } = render(
    <AgentSteps
      steps={[
        { id: "a", tool: "add_child", summary: "加子事件「甲」", status: "done", detail: "加子事件「甲」" },
        { id: "b", tool: "delete", summary: "删除 X1", status: "awaiting-confirm" },
        { id: "c", tool: "set_prob", summary: "设概率", status: "error", detail: "概率须在 0 到 1 之间" },
        { id: "d", tool: "delete", summary: "删除 X2", status: "skipped" },
        { id: "e", tool: "compute", summary: "计算", status: "running" },
      ]}
    />,
  );
  const rows = [...container.querySelectorAll("[data-step-status]")];
  expect(rows.map((r) => [r.getAttribute("data-step-status"), r.textContent])).toEqual([
    ["done", "加子事件「甲」"],
    ["error", "设概率（概率须在 0 到 1 之间）"],
    ["skipped", "删除 X2"],
    ["running", "计算"],
  ]);
  expect(rows[3].querySelector(".kolve-spin")).not.toBeNull();
  expect(render(<AgentSteps steps={[{ id: "x", tool: "delete", summary: "删", status: "awaiting-confirm" }]} />).container.innerHTML).toBe("");
});
