// Thin calls of the native update commands.
import { invoke, listen } from "../platform";
import { rejectionText } from "../platform/commandError";

/** The reply of the update check. */
export interface UpdateCheckResult {
  current: string;
  latest: string;
  has_update: boolean;
  notes: string;
  url: string | null;
  /** The download is checked against the manifest's SHA-256 before it is kept. */
  verified?: boolean;
  /** The link names an installer to save; otherwise it is a web page to open in the browser. */
  installer?: boolean;
}

interface DownloadProgress {
  downloaded: number;
  total: number;
}

export const updateClient = {
  check: (): Promise<UpdateCheckResult> => invoke<UpdateCheckResult>("check_update"),
  readSkipped: (): Promise<string | null> => invoke<string | null>("update_get_skipped"),
  writeSkipped: (version: string): Promise<void> => invoke<void>("update_set_skipped", { version }),
  /**
   * Downloads the installer, passing every progress event to `onProgress`;
   * the subscription stands before the download starts and ends when it settles.
   */
  async download(url: string, onProgress: (p: DownloadProgress) => void): Promise<string> {
    const stop = await listen<DownloadProgress>("update://download-progress", (e) => onProgress(e.payload));
    try {
      return await invoke<string>("download_update", { url });
    } finally {
      stop();
    }
  },
  /** Ends the running download; it then rejects and leaves no partial file. */
  cancelDownload: (): Promise<void> => invoke<void>("cancel_download"),
  openInstaller: (path: string): Promise<void> => invoke<void>("open_installer", { path }),
};

/** The text of whatever a failed call rejected with. */
export function errorText(e: unknown): string {
  const text = rejectionText(e);
  if (text !== null) return text;
  if (e instanceof Error) return e.message;
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}
