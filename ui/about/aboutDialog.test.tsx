// @vitest-environment jsdom
import { installMockTransport } from "../platform/mock";
import { aiDebugLog } from "../assistant/aiDebugLog";
import { useUiStore } from "../shell/uiStore";
import { byLabel, cleanup, click, key, render, settle } from "../shell/testing/render";
import { AboutDialog, aboutClock } from "./AboutDialog";

let now = 0;
beforeEach(() => {
  now = 100000;
  aboutClock.now = () => now;
  aiDebugLog.setEnabled(false);
  useUiStore.getState().setAboutOpen(true);
});
afterEach(() => cleanup());

const versionLine = (root: ParentNode) => root.querySelector<HTMLElement>('[data-testid="about-version"]')!;
function clickVersion(root: ParentNode, times: number, gap = 200) {
  for (let i = 0; i < times; i++) {
    now += gap;
    click(versionLine(root));
  }
}

describe("About dialog", { timeout: 30000 }, () => {
  test("the version comes from the program; seven quick clicks switch the debug log", async () => {
    installMockTransport().on("plugin:app|version", () => "1.9.0");
    const { container } = render(<AboutDialog />);
    await settle();
    expect(versionLine(container).textContent).toBe("事故树（FTA）分析 · v1.9.0");
    clickVersion(container, 6);
    expect(aiDebugLog.enabled()).toBe(false);
    clickVersion(container, 1);
    expect(aiDebugLog.enabled()).toBe(true);
    expect(versionLine(container).textContent).toBe("事故树（FTA）分析 · v1.9.0 · 调试已开启");
    clickVersion(container, 7);
    expect(aiDebugLog.enabled()).toBe(false);
    expect(versionLine(container).textContent).toContain(" · 调试已关闭");
  });

  test("a pause of 1.5 s before the seventh click starts the count again", async () => {
    installMockTransport().on("plugin:app|version", () => {
      throw "no";
    });
    const { container } = render(<AboutDialog />);
    await settle();
    expect(versionLine(container).textContent).toBe("事故树（FTA）分析");
    clickVersion(container, 6);
    clickVersion(container, 1, 1500);
    expect(aiDebugLog.enabled()).toBe(false);
    clickVersion(container, 5);
    expect(aiDebugLog.enabled()).toBe(false);
    clickVersion(container, 1, 1499);
    expect(aiDebugLog.enabled()).toBe(true);
  });

  test("Escape and the backdrop close it; the contact opens a mail link; the note stays after reopening", async () => {
    const mock = installMockTransport()
      .on("plugin:app|version", () => "1.9.0")
      .on("open_url", () => null);
    const { container } = render(<AboutDialog />);
    await settle();
    clickVersion(container, 7);
    click(byLabel("关于 Kolve", container).querySelector('button[title="发邮件联系"]')!);
    expect(mock.calls.find((c) => c.cmd === "open_url")?.args.url).toMatch(/^mailto:/);
    key({ key: "Escape" });
    expect(useUiStore.getState().aboutOpen).toBe(false);
    expect(container.textContent).toBe("");
    useUiStore.getState().setAboutOpen(true);
    await settle();
    expect(versionLine(container).textContent).toContain(" · 调试已开启");
    click(container.querySelector('[data-testid="about-backdrop"]')!);
    expect(useUiStore.getState().aboutOpen).toBe(false);
    expect(mock.calls.filter((c) => c.cmd === "plugin:app|version")).toHaveLength(1);
  });
});
