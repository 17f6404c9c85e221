// The line of a failed download: the reason in one line, with the two
// checksums of a refused installer folded away beneath it.
import { theme } from "../drawing/theme";

import type { DownloadChecksums } from "./updateStore";

const DOWNLOAD_PREFIXES = ["下载失败：", "下载中断："];

/** The shown form of a download's rejection: one "下载失败：" however the text began. */
function failureLine(error: string | null): string {
  const text = (error ?? "").trim();
  if (text === "") return "下载失败：未知错误";
  return DOWNLOAD_PREFIXES.some((p) => text.startsWith(p)) ? text : "下载失败：" + text;
}

/** The failure in one line; the checksums of an installer that failed its check folded beneath it. */
export function DownloadFailure({ error, checksums, color }: { error: string | null; checksums: DownloadChecksums | null; color: string }) {
  const line = failureLine(error);
  return (
    <div data-testid="update-error" style={{ fontSize: 13, color, marginTop: 14, wordBreak: "break-word" }}>
      <div data-testid="update-error-line">✗ {line}</div>
      {checksums && (
        <details style={{ marginTop: 6, color: theme.ink3, fontSize: 12 }}>
          <summary style={{ cursor: "pointer" }}>校验值详情</summary>
          <div style={{ fontFamily: "ui-monospace, Menlo, Consolas, monospace", fontSize: 11, marginTop: 4, wordBreak: "break-all", lineHeight: 1.6 }}>
            <div>清单：{checksums.expected}</div>
            <div>文件：{checksums.actual}</div>
          </div>
        </details>
      )}
    </div>
  );
}
