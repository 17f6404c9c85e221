// @vitest-environment jsdom
import { vi } from "vitest";
import { installMockTransport, type MockTransport } from "../platform/mock";
import { initialUpdateState, progressPercent, useUpdateStore } from "./updateStore";
import { externalLinkOf, openExternalUrl } from "./openExternalUrl";
import { setTransport } from "../platform";

const offer = (over: Record<string, unknown> = {}) => ({
  current: "1.9.0",
  latest: "2.0.0",
  has_update: true,
  notes: "修复",
  url: "https://d/k.deb",
  verified: true,
  ...over,
});

let mock: MockTransport;
beforeEach(() => {
  mock = installMockTransport();
  useUpdateStore.setState({ ...initialUpdateState });
});

const s = () => useUpdateStore.getState();

describe("update checks", () => {
  test("a menu check while the silent check runs says so and shows that check's outcome", async () => {
    const table: [unknown, Record<string, unknown>][] = [
      [offer({ has_update: false, latest: "1.9.0" }), { toast: "已是最新版本 v1.9.0", dialogOpen: false }],
      [offer(), { toast: null, dialogOpen: true }],
      ["联网失败：timeout", { toast: "检查更新失败，请稍后重试", dialogOpen: false }],
    ];
    for (const [reply, want] of table) {
      useUpdateStore.setState({ ...initialUpdateState });
      mock.calls.length = 0;
      let answer!: () => void;
      mock.on("check_update", () => new Promise((resolve, reject) => (answer = () => (typeof reply === "string" ? reject(reply) : resolve(reply)))));
      const silent = s().check();
      await s().check(true);
      expect(mock.calls.filter((c) => c.cmd === "check_update")).toHaveLength(1);
      expect(s().toast).toBe("正在检查更新…");
      answer();
      await silent;
      expect(s()).toMatchObject({ ...want, checking: false, manualWaiting: false });
    }
  });

  test("a silent check alone still shows nothing", async () => {
    mock.on("check_update", () => offer({ has_update: false, latest: "1.9.0" }));
    await s().check();
    expect(s().toast).toBeNull();
  });

  test("outcomes of silent and manual checks", async () => {
    mock.on("check_update", () => offer({ has_update: false, latest: "1.9.0" }));
    await s().check(true);
    expect(s().toast).toBe("已是最新版本 v1.9.0");

    mock.on("check_update", () => {
      throw "联网失败：timeout";
    });
    await s().check(false);
    expect(s().toast).toBe("已是最新版本 v1.9.0"); // a silent failure shows nothing new
    await s().check(true);
    expect(s().toast).toBe("检查更新失败，请稍后重试");
    expect(s().info?.latest).toBe("1.9.0"); // the last good reply stays
  });

  test("a skipped version: the silent check shows no banner, a manual one still opens the dialog", async () => {
    mock.on("update_get_skipped", () => "2.0.0").on("check_update", () => offer());
    await s().start();
    expect(s().skipped).toBe("2.0.0");
    expect(s().bannerVisible()).toBe(false);
    await s().check(true);
    expect(s().dialogOpen).toBe(true);
    expect(s().bannerVisible()).toBe(false);
  });

  test("the banner: shown after a silent check of a new version, kept away by dismiss until the next silent check", async () => {
    mock.on("update_get_skipped", () => null).on("check_update", () => offer());
    await s().start();
    expect(s().bannerVisible()).toBe(true);
    s().dismiss();
    await s().check(true);
    expect(s().bannerVisible()).toBe(false);
    await s().check(false);
    expect(s().bannerVisible()).toBe(true);
  });

  test("a failing skip write still closes the banner and the dialog", async () => {
    mock
      .on("check_update", () => offer())
      .on("update_set_skipped", () => {
        throw "写入失败";
      });
    await s().check(true);
    await s().skipVersion();
    expect(s()).toMatchObject({ skipped: "2.0.0", dialogOpen: false, dismissed: true });
    expect(mock.calls.find((c) => c.cmd === "update_set_skipped")?.args).toEqual({ version: "2.0.0" });
  });

  test("a failing skipped-record read leaves skipped null", async () => {
    mock.on("update_get_skipped", () => {
      throw "bad";
    });
    await s().init();
    expect(s().skipped).toBeNull();
  });
});

describe("the installer download", () => {
  test("progress without an announced size: 0, then -1 per event, 100 at the end", async () => {
    const seen: number[] = [];
    useUpdateStore.subscribe((st) => seen.push(st.downloadPct));
    mock.on("check_update", () => offer());
    mock.on("download_update", async () => {
      expect(s().downloadPct).toBe(0);
      mock.emit("update://download-progress", { downloaded: 262144, total: 0 });
      expect(s().downloadPct).toBe(-1);
      mock.emit("update://download-progress", { downloaded: 300000, total: 300000 });
      expect(s().downloadPct).toBe(100);
      return "/home/u/Downloads/k.deb";
    });
    await s().check();
    await s().startDownload();
    expect(s()).toMatchObject({ downloadStatus: "done", downloadedPath: "/home/u/Downloads/k.deb", downloadPct: 100 });
    expect(seen).toContain(-1);
  });

  test("progress rounds halves up and stops at 100", () => {
    expect([progressPercent(1, 200), progressPercent(1, 3), progressPercent(5, 4), progressPercent(3, -1)]).toEqual([1, 33, 100, -1]);
  });

  test("a failed download keeps its message; a retry starts over; the listener goes away either way", async () => {
    mock.on("check_update", () => offer());
    mock.on("download_update", () => {
      throw { code: "download_failed", message: "下载失败：SHA-256 校验不符（…）" };
    });
    await s().check();
    await s().startDownload();
    expect(s()).toMatchObject({ downloadStatus: "error", downloadError: "下载失败：SHA-256 校验不符（…）", downloadChecksums: null });
    mock.on("download_update", () => "/tmp/k.deb");
    await s().startDownload();
    expect(s().downloadStatus).toBe("done");
    mock.emit("update://download-progress", { downloaded: 1, total: 4 });
    expect(s().downloadPct).toBe(100);
  });

  test("a file that failed its check is known by the rejection's code, its checksums from the details; a retry clears them", async () => {
    const message = "下载失败：安装包的 SHA-256 校验值与更新清单不符，文件已删除";
    mock.on("check_update", () => offer());
    mock.on("download_update", () => {
      throw { code: "checksum_mismatch", message, details: { expected: "a".repeat(64), actual: "b".repeat(64) } };
    });
    await s().check();
    await s().startDownload();
    expect(s()).toMatchObject({ downloadStatus: "error", downloadError: message, downloadChecksums: { expected: "a".repeat(64), actual: "b".repeat(64) } });
    mock.on("download_update", () => {
      throw message + "（清单 " + "a".repeat(64) + "，文件 " + "b".repeat(64) + "）";
    });
    await s().startDownload();
    expect(s()).toMatchObject({ downloadStatus: "error", downloadChecksums: null });
  });

  test("a newer check after a download starts from 下载 again; the same version keeps the result", async () => {
    mock.on("check_update", () => offer({ latest: "2.0.1", url: "https://d/k-2.0.1.deb" }));
    mock.on("download_update", () => "/home/u/Downloads/k-2.0.1.deb");
    await s().check();
    await s().startDownload();
    expect(s()).toMatchObject({ downloadStatus: "done", downloadVersion: "2.0.1" });
    await s().check(true);
    expect(s()).toMatchObject({ downloadStatus: "done", downloadedPath: "/home/u/Downloads/k-2.0.1.deb" });
    mock.on("check_update", () => offer({ latest: "2.0.2", url: "https://d/k-2.0.2.deb", verified: false }));
    await s().check(true);
    expect(s()).toMatchObject({ downloadStatus: "idle", downloadedPath: null, downloadError: null, downloadPct: 0 });
  });

  test("a download that a newer check overtook is dropped when it ends", async () => {
    let finish!: () => void;
    mock.on("check_update", () => offer({ latest: "2.0.1" }));
    mock.on("download_update", () => new Promise((resolve) => (finish = () => resolve("/tmp/k-2.0.1.deb"))));
    await s().check();
    const running = s().startDownload();
    mock.on("check_update", () => offer({ latest: "2.0.2" }));
    await s().check(true);
    expect(s().downloadStatus).toBe("downloading");
    finish();
    await running;
    expect(s()).toMatchObject({ downloadStatus: "idle", downloadedPath: null });
  });

  test("a cancelled download goes back to the offer without an error; a failure meanwhile stays an error", async () => {
    let reject!: (e: string) => void;
    let started!: () => void;
    const downloading = new Promise<void>((r) => (started = r));
    mock.on("check_update", () => offer());
    mock.on(
      "download_update",
      () =>
        new Promise((_, r) => {
          reject = r;
          started();
        }),
    );
    mock.on("cancel_download", () => {
      reject("下载已取消");
      return null;
    });
    await s().check();
    const running = s().startDownload();
    await downloading;
    await s().cancelDownload();
    await running;
    expect(s()).toMatchObject({ downloadStatus: "idle", downloadError: null, downloadCancelling: false });

    // Without a cancel the same rejection is a failure like any other.
    mock.on("download_update", () => {
      throw { code: "download_failed", message: "下载中断：reset" };
    });
    await s().startDownload();
    expect(s()).toMatchObject({ downloadStatus: "error", downloadError: "下载中断：reset" });
  });

  test("a download keeps the verification of the manifest it ran under", async () => {
    mock.on("check_update", () => offer({ verified: false }));
    mock.on("download_update", () => "/tmp/k.deb");
    await s().check();
    await s().startDownload();
    expect(s().downloadUnverified).toBe(true);
    // The same version's manifest now carries a checksum: the saved file was never checked.
    mock.on("check_update", () => offer({ verified: true }));
    await s().check(true);
    expect(s()).toMatchObject({ downloadStatus: "done", downloadUnverified: true });
    await s().startDownload();
    expect(s().downloadUnverified).toBe(false);
  });

  test("a link that is no installer is never downloaded", async () => {
    mock.on("check_update", () => offer({ url: "https://kolve.app/releases/2.0.0", installer: false }));
    await s().check();
    await s().startDownload();
    expect(s().downloadStatus).toBe("idle");
    expect(mock.calls.map((c) => c.cmd)).toEqual(["check_update"]);
  });

  test("versions show with one v", async () => {
    const { displayVersion } = await import("./updateStore");
    expect(["2.0.0", "v2.0.0", " vv2.0.0 ", "V2.0.0"].map(displayVersion)).toEqual(["v2.0.0", "v2.0.0", "v2.0.0", "vV2.0.0"]);
  });

  test("without a url nothing downloads or opens", async () => {
    mock.on("check_update", () => offer({ url: null })).on("open_url", () => null);
    await s().check();
    await s().startDownload();
    s().openDownload();
    expect(s().downloadStatus).toBe("idle");
    expect(mock.calls.map((c) => c.cmd)).toEqual(["check_update"]);
  });

  test("openInstaller passes its rejection on", async () => {
    useUpdateStore.setState({ downloadedPath: "/tmp/k.deb" });
    mock.on("open_installer", () => {
      throw "安装包不存在";
    });
    await expect(s().openInstaller()).rejects.toBe("安装包不存在");
  });
});

describe("opening links outside", () => {
  test("only trimmed web and mail links reach the desktop", () => {
    const table: [string, string | null][] = [
      [" https://kolve.app/ ", "https://kolve.app/"],
      ["HTTP://example.com", "HTTP://example.com"],
      ["mailto:a@b.c", "mailto:a@b.c"],
      ["javascript:alert(1)", null],
      ["file:///etc/passwd", null],
      ["./help.md", null],
      ["//evil.example", null],
      ["https://a b", null],
      ["", null],
    ];
    for (const [url, want] of table) expect(externalLinkOf(url)).toBe(want);
  });

  test("open_url gets the link; a refusal does not fall back to the page's window", async () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    mock.on("open_url", () => {
      throw "refused";
    });
    openExternalUrl("javascript:alert(1)");
    openExternalUrl(" https://kolve.app/ ");
    await Promise.resolve();
    expect(mock.calls).toEqual([{ cmd: "open_url", args: { url: "https://kolve.app/" } }]);
    expect(open).not.toHaveBeenCalled();
    open.mockRestore();
  });

  test("without the native bridge the page's window opens web links only", () => {
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    setTransport(null);
    openExternalUrl("https://kolve.app/");
    openExternalUrl("file:///etc/passwd");
    expect(open).toHaveBeenCalledTimes(1);
    expect(open.mock.calls[0][0]).toBe("https://kolve.app/");
    open.mockRestore();
  });
});
