// What the interface knows about updates: the last check, the skipped
// version, the banner, the dialog, the toast and the installer download.
import { create } from "zustand";
import { updateClient, type UpdateCheckResult } from "./updateClient";
import { ERROR_CODE, codedError } from "../platform/commandError";
import { downloadFailureLine } from "./downloadFailureLine";
import { openExternalUrl } from "./openExternalUrl";

export type DownloadStatus = "idle" | "downloading" | "done" | "error";

export interface DownloadChecksums {
  expected: string;
  actual: string;
}

/** The checksums a download's rejection carries when the file failed its check. */
function checksumsOf(error: unknown): DownloadChecksums | null {
  const coded = codedError(error);
  if (coded?.code !== ERROR_CODE.checksumMismatch) return null;
  const d = (coded.details ?? {}) as Record<string, unknown>;
  return { expected: typeof d.expected === "string" ? d.expected : "", actual: typeof d.actual === "string" ? d.actual : "" };
}

export interface UpdateState {
  info: UpdateCheckResult | null;
  skipped: string | null;
  dismissed: boolean;
  dialogOpen: boolean;
  checking: boolean;
  toast: string | null;
  downloadStatus: DownloadStatus;
  /** 0 to 100, or -1 while the server announced no size. */
  downloadPct: number;
  downloadedPath: string | null;
  /** The line a failed download shows (downloadFailureLine), else null. */
  downloadError: string | null;
  /** The checksums of an installer that failed its check (the manifest's and the file's), else null. */
  downloadChecksums: DownloadChecksums | null;
  /** The version the download state belongs to. */
  downloadVersion: string | null;
  /**
   * The download ran without a checksum to verify it against (the manifest
   * gave none when it started); a later manifest that adds one does not
   * verify the file already saved.
   */
  downloadUnverified: boolean;
  /** The user asked to cancel the running download. */
  downloadCancelling: boolean;
  /** A menu check arrived while another check ran: its outcome is shown as the menu's. */
  manualWaiting: boolean;

  init(): Promise<void>;
  check(manual?: boolean): Promise<void>;
  /** The start of the program: the skipped record, then the silent check. */
  start(): Promise<void>;
  openDialog(): void;
  closeDialog(): void;
  dismiss(): void;
  skipVersion(): Promise<void>;
  openDownload(): void;
  startDownload(): Promise<void>;
  /** Ends the running download; the dialog goes back to its offer. */
  cancelDownload(): Promise<void>;
  openInstaller(): Promise<void>;
  clearToast(): void;
  /** Whether the update banner shows now. */
  bannerVisible(): boolean;
}

export const initialUpdateState = {
  info: null,
  skipped: null,
  dismissed: false,
  dialogOpen: false,
  checking: false,
  toast: null,
  downloadStatus: "idle" as DownloadStatus,
  downloadPct: 0,
  downloadedPath: null,
  downloadError: null,
  downloadChecksums: null,
  downloadVersion: null,
  downloadUnverified: false,
  downloadCancelling: false,
  manualWaiting: false,
};

/** The download state of no version. */
const noDownload = {
  downloadStatus: "idle" as DownloadStatus,
  downloadPct: 0,
  downloadedPath: null,
  downloadError: null,
  downloadChecksums: null,
  downloadVersion: null,
  downloadUnverified: false,
  downloadCancelling: false,
};

export const CHECKING_TOAST = "正在检查更新…";

/** Percent of a progress event: whole, halves upward, at most 100; -1 without a size. */
export function progressPercent(downloaded: number, total: number): number {
  if (!(total > 0)) return -1;
  return Math.min(100, Math.floor((downloaded / total) * 100 + 0.5));
}

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  ...initialUpdateState,

  async init() {
    try {
      const skipped = await updateClient.readSkipped();
      set({ skipped: typeof skipped === "string" ? skipped : null });
    } catch {
      set({ skipped: null });
    }
  },

  async check(requested = false) {
    if (get().checking) {
      // The silent start check may take up to its time limit: a menu check
      // meanwhile says so and shows that check's outcome when it ends.
      if (requested) set({ manualWaiting: true, toast: CHECKING_TOAST });
      return;
    }
    set({ checking: true, manualWaiting: false });
    let info: UpdateCheckResult;
    try {
      info = await updateClient.check();
    } catch {
      const manual = requested || get().manualWaiting;
      set({ checking: false, manualWaiting: false });
      if (manual) set({ toast: "检查更新失败，请稍后重试" });
      else if (get().toast === CHECKING_TOAST) set({ toast: null });
      return;
    }
    const manual = requested || get().manualWaiting;
    set({ info, checking: false, manualWaiting: false });
    // The download state belongs to the version it was for: a newer offer
    // starts from "下载" again (a running download is settled when it ends).
    const d = get();
    if (d.downloadStatus !== "downloading" && d.downloadVersion !== null && d.downloadVersion !== info.latest) {
      set({ ...noDownload });
    }
    if (!info.has_update) {
      if (manual) set({ toast: "已是最新版本 v" + info.current });
    } else if (manual) {
      set({ dialogOpen: true, toast: null });
    } else if (info.latest !== get().skipped) {
      set({ dismissed: false });
    }
  },

  async start() {
    await get().init();
    await get().check();
  },

  openDialog: () => set({ dialogOpen: true }),
  closeDialog: () => set({ dialogOpen: false }),
  dismiss: () => set({ dismissed: true }),

  async skipVersion() {
    const latest = get().info?.latest;
    if (latest == null) return;
    try {
      await updateClient.writeSkipped(latest);
    } catch {
      // the skip still holds for this run
    }
    set({ skipped: latest, dialogOpen: false, dismissed: true });
  },

  openDownload() {
    const url = get().info?.url;
    if (url) openExternalUrl(url);
  },

  async startDownload() {
    const info = get().info;
    const url = info?.url;
    // A link that is no installer (a release page) is opened in the browser, never saved.
    if (!info || !url || !isInstallerOffer(info) || get().downloadStatus === "downloading") return;
    const version = info.latest;
    set({
      downloadStatus: "downloading",
      downloadPct: 0,
      downloadError: null,
      downloadChecksums: null,
      downloadedPath: null,
      downloadVersion: version,
      downloadUnverified: info.verified === false,
      downloadCancelling: false,
    });
    const stale = () => get().info?.latest !== version;
    try {
      const path = await updateClient.download(url, (p) => {
        if (!stale()) set({ downloadPct: progressPercent(p.downloaded, p.total) });
      });
      set(stale() ? { ...noDownload } : { downloadStatus: "done", downloadedPath: path, downloadPct: 100, downloadCancelling: false });
    } catch (e) {
      // A download the user cancelled goes back to the offer, without an error.
      const cancelled = get().downloadCancelling;
      set(stale() || cancelled ? { ...noDownload } : { downloadStatus: "error", downloadError: downloadFailureLine(e), downloadChecksums: checksumsOf(e) });
    }
  },

  async cancelDownload() {
    if (get().downloadStatus !== "downloading") return;
    set({ downloadCancelling: true });
    try {
      await updateClient.cancelDownload();
    } catch {
      set({ downloadCancelling: false });
    }
  },

  async openInstaller() {
    const path = get().downloadedPath;
    if (path) await updateClient.openInstaller(path);
  },

  clearToast: () => set({ toast: null }),
  bannerVisible: () => bannerVisible(get()),
}));

/** Whether the offer's link is an installer to save (else a page to open in the browser). */
export function isInstallerOffer(info: UpdateCheckResult): boolean {
  return !!info.url && info.installer !== false;
}

/** A version as shown: one "v" however many the manifest wrote. */
export function displayVersion(version: string): string {
  return "v" + version.trim().replace(/^v+/, "");
}

/** The banner shows for an update that is neither dismissed nor the skipped version. */
export function bannerVisible(s: Pick<UpdateState, "info" | "dismissed" | "skipped">): boolean {
  return !!s.info && s.info.has_update && !s.dismissed && s.info.latest !== s.skipped;
}
