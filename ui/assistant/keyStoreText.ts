// What the settings dialog says about the store that keeps the API keys: its
// name on the platform the program runs on, and a failure to store a key in
// the dialog's own words, chosen by the refusal's code (the store's English
// text is only its detail).
import { ERROR_CODE, codedError, rejectionText } from "../platform/commandError";

/** The name of the system's credential store for the running platform. */
function keyStoreName(userAgent: string = typeof navigator === "undefined" ? "" : navigator.userAgent): string {
  if (/Windows/i.test(userAgent)) return "Windows 凭据管理器";
  if (/Macintosh|Mac OS X/i.test(userAgent)) return "macOS 钥匙串";
  return "系统钥匙串（Secret Service，如 GNOME 钥匙串 / KWallet）";
}

export function keyStoreNote(userAgent?: string): string {
  const name = keyStoreName(userAgent);
  return "仅存本机" + (name.startsWith("系统") ? "" : " ") + name + "，绝不写入 .kolve 项目文件或代码库。";
}

const SESSION_ONLY = "这次运行期间仍可使用它，重启程序后需要重新输入。";

/** A rejected save of a key, as the dialog says it. */
export function keySaveFailureText(error: unknown, userAgent?: string): string {
  switch (codedError(error)?.code) {
    case ERROR_CODE.keyStoreUnreachable:
      return "未能保存 API Key：连接不上" + keyStoreName(userAgent) + "，请确认它已安装并在运行。" + SESSION_ONLY;
    case ERROR_CODE.keyStoreLocked:
      return "未能保存 API Key：" + keyStoreName(userAgent) + "的解锁提示被取消，钥匙串仍是锁定的。" + SESSION_ONLY;
    case ERROR_CODE.keyStoreFailed:
      return "未能保存 API Key：" + keyStoreName(userAgent) + "拒绝了写入。" + SESSION_ONLY;
  }
  const text = rejectionText(error) ?? (error instanceof Error ? error.message : String(error));
  return "未能保存 API Key：" + text.trim();
}

/** How long the dialog waits for the stored-key check before it says the store does not answer. */
export const KEY_STATUS_WAIT_MS = 8000;
export const KEY_STATUS_SLOW = "系统钥匙串暂时没有应答（可能正在等待解锁），还不能确认是否已保存 Key。";
