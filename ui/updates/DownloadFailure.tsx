// The line of a failed download (the store words it: downloadFailureLine),
// with the two checksums of a refused installer folded away beneath it.
import { theme } from "../drawing/theme";

import type { DownloadChecksums } from "./updateStore";

/** The failure in one line (downloadFailureLine); the checksums of an installer that failed its check folded beneath it. */
export function DownloadFailure({ error, checksums, color }: { error: string | null; checksums: DownloadChecksums | null; color: string }) {
  const line = error ?? "下载失败：未知错误";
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
