// The line of a failed download: the reason in one line, with the two
// checksums of a refused installer folded away beneath it.
import { theme } from "../drawing/theme";

const DOWNLOAD_PREFIXES = ["下载失败：", "下载中断："];
const CHECKSUMS = /^(.*?)（清单 ([0-9a-f]{64})，文件 ([0-9a-f]{64})）$/s;

export interface FailureText {
  line: string;
  /** The checksums the manifest announced and the file had, when they differ. */
  checksums?: { expected: string; actual: string };
}

/** The shown form of a download's rejection: one "下载失败：" however the text began. */
export function failureText(error: string | null): FailureText {
  const text = (error ?? "").trim();
  if (text === "") return { line: "下载失败：未知错误" };
  const line = DOWNLOAD_PREFIXES.some((p) => text.startsWith(p)) ? text : "下载失败：" + text;
  const m = CHECKSUMS.exec(line);
  return m ? { line: m[1], checksums: { expected: m[2], actual: m[3] } } : { line };
}

export function DownloadFailure({ error, color }: { error: string | null; color: string }) {
  const { line, checksums } = failureText(error);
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
