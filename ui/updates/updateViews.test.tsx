// @vitest-environment jsdom
import { act } from "react";
import { vi } from "vitest";
import { installMockTransport } from "../platform/mock";
import { byLabel, byText, cleanup, click, render, settle } from "../shell/testing/render";
import { downloadFailureLine } from "./downloadFailureLine";
import { initialUpdateState, useUpdateStore, type DownloadStatus } from "./updateStore";
import { UpdateBanner } from "./UpdateBanner";
import { UpdateDialog } from "./UpdateDialog";
import { UPDATE_TOAST_MS, UpdateToast } from "./UpdateToast";
import { NOTES_SHOWN, notesCutText } from "./updateNotes";

const info = { current: "1.9.0", latest: "2.0.0", has_update: true, notes: "新功能\n修复", url: "https://d/k.deb", verified: true };

beforeEach(() => {
  installMockTransport();
  useUpdateStore.setState({ ...initialUpdateState });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const buttons = (root: ParentNode) => [...root.querySelectorAll("button")].map((b) => b.textContent);

describe("update dialog", { timeout: 30000 }, () => {
  test("the buttons of each download state", () => {
    const table: [DownloadStatus, string[]][] = [
      ["idle", ["跳过此版本", "稍后提示", "下载"]],
      ["downloading", ["取消下载", "后台下载", "下载中…"]],
      ["done", ["关闭", "打开安装包"]],
      ["error", ["用浏览器下载", "稍后", "重试"]],
    ];
    for (const [status, want] of table) {
      useUpdateStore.setState({ info, dialogOpen: true, downloadStatus: status, downloadPct: 40 });
      const { container, unmount } = render(<UpdateDialog />);
      expect(buttons(container)).toEqual(want);
      if (status === "downloading") {
        expect(byText("下载中…", container, "button").hasAttribute("disabled")).toBe(true);
        expect(container.textContent).toContain("正在下载… 40%");
      }
      unmount();
    }
  });

  test("the idle offer: an installer downloads, a page opens in the browser, no link is disabled with its reason", () => {
    const table: [Record<string, unknown>, string, boolean, string | null][] = [
      [{}, "下载", false, null],
      [{ url: "https://kolve.app/releases/2.0.0", installer: false }, "在浏览器中打开", false, "update-page-only"],
      [{ url: null }, "下载", true, "update-no-link"],
    ];
    for (const [over, label, disabled, note] of table) {
      useUpdateStore.setState({ info: { ...info, ...over }, dialogOpen: true });
      const { container, unmount } = render(<UpdateDialog />);
      const button = byText(label, container, "button");
      expect(button.hasAttribute("disabled")).toBe(disabled);
      if (disabled) expect(button.getAttribute("title")).toContain("没有给出下载链接");
      if (note) expect(container.querySelector(`[data-testid="${note}"]`)).not.toBeNull();
      unmount();
    }
  });

  test("a failure shows one 下载失败 prefix; a checksum mismatch is one line with the hashes folded", () => {
    const a = "a".repeat(64);
    const b = "b".repeat(64);
    const mismatch = { expected: a, actual: b };
    const sha = "下载失败：安装包的 SHA-256 校验值与更新清单不符，文件已删除";
    const table: [string | null, typeof mismatch | null, string, boolean][] = [
      [downloadFailureLine({ code: "download_failed", message: "下载失败：HTTP 404 Not Found" }), null, "✗ 下载失败：HTTP 404 Not Found", false],
      [downloadFailureLine({ code: "download_failed", message: "下载中断：connection reset" }), null, "✗ 下载中断：connection reset", false],
      [downloadFailureLine("No space left on device (os error 28)"), null, "✗ 下载失败：No space left on device (os error 28)", false],
      // The code decides, never the wording: a text without one gets the words in front.
      [downloadFailureLine("下载中断：connection reset"), null, "✗ 下载失败：下载中断：connection reset", false],
      [downloadFailureLine({ code: "internal", message: "download_update failed" }), null, "✗ 下载失败：download_update failed", false],
      [downloadFailureLine(" "), null, "✗ 下载失败：未知错误", false],
      [null, null, "✗ 下载失败：未知错误", false],
      [downloadFailureLine({ code: "checksum_mismatch", message: sha, details: mismatch }), mismatch, "✗ " + sha, true],
    ];
    for (const [error, checksums, line, folded] of table) {
      useUpdateStore.setState({ info, dialogOpen: true, downloadStatus: "error", downloadError: error, downloadChecksums: checksums });
      const { container, unmount } = render(<UpdateDialog />);
      expect(container.querySelector('[data-testid="update-error-line"]')?.textContent).toBe(line);
      const details = container.querySelector("details");
      expect(details !== null).toBe(folded);
      if (folded) expect(details!.textContent).toContain(a);
      unmount();
    }
  });

  test("a version written with v shows once", () => {
    useUpdateStore.setState({ info: { ...info, latest: "v2.0.0" }, dialogOpen: true });
    const { container, unmount } = render(<UpdateDialog />);
    expect(container.textContent).toContain("Kolve v2.0.0 可供下载，您当前版本 v1.9.0。");
    expect(container.textContent).not.toContain("vv");
    unmount();
  });

  test("notes are plain text; blank notes give no section; an unknown size fills the bar at half opacity", () => {
    useUpdateStore.setState({
      info: { ...info, notes: "<b>粗</b> **不是 markdown**\n第二行" },
      dialogOpen: true,
      downloadStatus: "downloading",
      downloadPct: -1,
    });
    const { container, unmount } = render(<UpdateDialog />);
    const notes = container.querySelector('[data-testid="update-notes"]')!;
    expect(notes.textContent).toBe("<b>粗</b> **不是 markdown**\n第二行");
    expect(notes.querySelector("b")).toBeNull();
    const bar = container.querySelector<HTMLElement>('[data-testid="update-progress"]')!;
    expect([bar.style.width, bar.style.opacity]).toEqual(["100%", "0.5"]);
    expect(container.textContent).toContain("正在下载…");
    expect(container.textContent).not.toContain("%");
    unmount();

    useUpdateStore.setState({ info: { ...info, notes: "  \n \n" }, downloadStatus: "idle" });
    const second = render(<UpdateDialog />);
    expect(second.container.textContent).not.toContain("更新说明");
  });

  test("a download the manifest gave no checksum for says so before the installer is opened, whatever a later check says", () => {
    // What counts is the manifest the download ran under, not the latest one.
    const table: [boolean, boolean][] = [
      [true, false],
      [true, true],
      [false, true],
    ];
    for (const [downloadUnverified, laterVerified] of table) {
      useUpdateStore.setState({ info: { ...info, verified: laterVerified }, dialogOpen: true, downloadStatus: "done", downloadUnverified });
      const { container, unmount } = render(<UpdateDialog />);
      expect(container.querySelector('[data-testid="update-unverified"]') !== null).toBe(downloadUnverified);
      unmount();
    }
  });

  test("a file that failed its checksum is not offered to the browser, and the dialog says why", () => {
    const mismatch = { expected: "a".repeat(64), actual: "b".repeat(64) };
    const table: [string, typeof mismatch | null, string[], boolean][] = [
      ["下载失败：安装包的 SHA-256 校验值与更新清单不符，文件已删除", mismatch, ["稍后", "重试"], true],
      ["下载中断：connection reset", null, ["用浏览器下载", "稍后", "重试"], false],
    ];
    for (const [error, checksums, want, note] of table) {
      useUpdateStore.setState({ info, dialogOpen: true, downloadStatus: "error", downloadError: error, downloadChecksums: checksums });
      const { container, unmount } = render(<UpdateDialog />);
      expect(buttons(container)).toEqual(want);
      expect(container.querySelector('[data-testid="update-failed-check"]') !== null).toBe(note);
      unmount();
    }
  });

  test("notes past the shown length are cut with a note, without splitting a character", () => {
    const table: [string, string | null][] = [
      ["短".repeat(NOTES_SHOWN), "短".repeat(NOTES_SHOWN)],
      ["a".repeat(NOTES_SHOWN - 1) + "😀" + "b".repeat(3_400_000), "a".repeat(NOTES_SHOWN - 1)],
    ];
    for (const [notes, shown] of table) {
      useUpdateStore.setState({ info: { ...info, notes }, dialogOpen: true });
      const { container, unmount } = render(<UpdateDialog />);
      expect(container.querySelector('[data-testid="update-notes"]')!.textContent).toBe(shown);
      const cut = container.querySelector('[data-testid="update-notes-cut"]');
      expect(cut?.textContent ?? null).toBe(notes.length > NOTES_SHOWN ? notesCutText(notes.length) : null);
      unmount();
    }
  });

  test("取消下载 asks the native side to stop and cannot be pressed twice", async () => {
    const mock = installMockTransport();
    let cancels = 0;
    mock.on("cancel_download", () => {
      cancels += 1;
      return null;
    });
    useUpdateStore.setState({ info, dialogOpen: true, downloadStatus: "downloading" });
    const { container } = render(<UpdateDialog />);
    click(byText("取消下载", container, "button"));
    await settle();
    expect(cancels).toBe(1);
    expect(byText("取消下载", container, "button").hasAttribute("disabled")).toBe(true);
  });

  test("a failure to open the installer is shown", async () => {
    const mock = installMockTransport();
    mock.on("open_installer", () => {
      throw "安装包不存在";
    });
    useUpdateStore.setState({ info, dialogOpen: true, downloadStatus: "done", downloadedPath: "/tmp/k.deb" });
    const { container } = render(<UpdateDialog />);
    click(byText("打开安装包", container, "button"));
    await settle();
    expect(useUpdateStore.getState().toast).toBe("无法打开安装包：安装包不存在");
  });

  test("the backdrop closes, the dialog itself does not", () => {
    useUpdateStore.setState({ info, dialogOpen: true });
    const { container } = render(<UpdateDialog />);
    click(byLabel("软件更新", container));
    expect(useUpdateStore.getState().dialogOpen).toBe(true);
    click(container.querySelector('[data-testid="update-dialog-backdrop"]')!);
    expect(useUpdateStore.getState().dialogOpen).toBe(false);
  });
});

describe("banner and toast", () => {
  test("the banner opens the dialog and closes for good with ✕", () => {
    useUpdateStore.setState({ info });
    const { container } = render(<UpdateBanner />);
    expect(container.textContent).toContain("发现新版本 v2.0.0");
    click(byText("· 查看 →", container));
    expect(useUpdateStore.getState().dialogOpen).toBe(true);
    click(byLabel("忽略", container));
    expect(container.textContent).toBe("");
  });

  test("a replaced toast stays its full time after the second text", () => {
    vi.useFakeTimers();
    render(<UpdateToast />);
    act(() => useUpdateStore.setState({ toast: "一" }));
    act(() => vi.advanceTimersByTime(2000));
    act(() => useUpdateStore.setState({ toast: "二" }));
    act(() => vi.advanceTimersByTime(UPDATE_TOAST_MS - 1));
    expect(useUpdateStore.getState().toast).toBe("二");
    act(() => vi.advanceTimersByTime(1));
    expect(useUpdateStore.getState().toast).toBeNull();
  });
});
