// @vitest-environment jsdom
import { freshStores, fileOf } from "../document/testing/storeHarness";
import { basic, project, top } from "../document/testing/projectBuilder";
import { useDocumentStore } from "../document/documentStore";
import { useAiConfigStore } from "../assistant/aiConfig";
import { byText, cleanup, click, render, settle } from "../shell/testing/render";
import { useUiStore } from "../shell/uiStore";
import { HomePage, homeClock } from "./HomePage";
import { relativeTime } from "./relativeTime";
import { resetAppVersion } from "./useAppVersion";

afterEach(() => cleanup());

const MIN = 60000;
const NOW = Date.UTC(2026, 6, 26, 12, 0, 0);

test("relative times of recent files", () => {
  const table: [number, string][] = [
    [0, "刚刚"],
    [59 * 1000, "刚刚"],
    [59 * MIN, "59 分钟前"],
    [60 * MIN, "1 小时前"],
    [(23 * 60 + 59) * MIN, "23 小时前"],
    [36 * 60 * MIN, "昨天"],
    [6 * 24 * 60 * MIN, "6 天前"],
    [7 * 24 * 60 * MIN, new Date(NOW - 7 * 24 * 60 * MIN).toLocaleDateString("zh-CN")],
  ];
  for (const [ago, want] of table) expect(relativeTime(NOW - ago, NOW)).toBe(want);
  expect(relativeTime(Date.UTC(2026, 6, 19, 12), NOW)).toBe("2026/7/19");
});

describe("home page", { timeout: 30000 }, () => {
  beforeEach(() => {
    resetAppVersion();
    homeClock.now = () => NOW;
  });

  test("an empty recent list shows the hint; the version is the program's own", async () => {
    const h = freshStores();
    h.mock.on("plugin:app|version", () => "1.9.0");
    const { container } = render(<HomePage />);
    await settle();
    expect(container.textContent).toContain("还没有最近项目 · 新建、打开或从模板开始");
    expect(container.textContent).toContain("事故树分析 · v1.9.0");
    expect(container.textContent).not.toContain("v1.0");
  });

  test("recent rows open their file; a removed file drops out of the list", async () => {
    const h = freshStores();
    h.files.set("/p/储罐.kol", fileOf(project([top("T", "or", ["X1"]), basic("X1")])));
    useDocumentStore.setState({
      recentFiles: [
        { path: "/p/储罐.kol", savedAt: NOW - 5 * MIN },
        { path: "/p/gone.kolve", savedAt: NOW - 2 * 24 * 60 * MIN },
      ],
    });
    const { container } = render(<HomePage />);
    const rows = [...container.querySelectorAll<HTMLElement>(".kolve-home-recent")];
    expect(rows.map((r) => r.querySelector(".nm")!.textContent)).toEqual(["储罐", "gone"]);
    expect(rows.map((r) => r.title)).toEqual(["/p/储罐.kol\n5 分钟前", "/p/gone.kolve\n2 天前"]);
    click(rows[1]);
    await settle();
    expect(container.querySelectorAll(".kolve-home-recent")).toHaveLength(1);
    click(container.querySelector(".kolve-home-recent")!);
    await settle();
    expect(useDocumentStore.getState().order).toHaveLength(1);
    expect(Object.values(useDocumentStore.getState().docs)[0].filePath).toBe("/p/储罐.kol");
  });

  test("templates, the blank project and the settings", () => {
    freshStores();
    const { container } = render(<HomePage />);
    const cards = [...container.querySelectorAll<HTMLElement>(".kolve-home-tpl")];
    expect(cards.map((c) => c.textContent)).toEqual(["火灾爆炸储罐 / 可燃气体", "触电伤害临时用电 / 检修", "中毒窒息有限空间作业", "机械伤害传动 / 冲压设备"]);
    click(cards[2]);
    expect(Object.values(useDocumentStore.getState().docs)[0].project.meta.name).toContain("中毒窒息");
    click(byText("AI 生成事故树", container, "button span").closest("button")!);
    expect(useDocumentStore.getState().order).toHaveLength(2);
    const settings = [...container.querySelectorAll("button")].filter((b) => b.textContent?.trim().endsWith("设置"));
    expect(settings, "one 设置 button").toHaveLength(1);
    click(settings[0]);
    expect(useUiStore.getState().aiSettingsOpen).toBe(true);
  });

  test("a provider the catalogue lacks is shown as it is", () => {
    freshStores();
    useAiConfigStore.setState({ provider: "my-own-llm" });
    const { container } = render(<HomePage />);
    expect(container.querySelector('[data-testid="home-provider"]')!.textContent).toBe("my-own-llm");
  });
});
