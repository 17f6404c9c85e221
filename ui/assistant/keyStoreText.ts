// What the settings dialog says about the store that keeps the API keys: its
// name on the platform the program runs on, and a failure to store a key in
// the dialog's own words (the store's English text is only its detail).
const STORE_UNREACHABLE = "Couldn't access platform secure storage";
const STORE_FAILED = "Platform secure storage failure";
// The store answered but stayed locked: its unlock prompt was cancelled.
const STORE_LOCKED = "Platform secure storage stayed locked";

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
export function keySaveFailureText(raw: string, userAgent?: string): string {
  const text = raw.trim();
  if (text.startsWith(STORE_UNREACHABLE)) return "未能保存 API Key：连接不上" + keyStoreName(userAgent) + "，请确认它已安装并在运行。" + SESSION_ONLY;
  if (text.startsWith(STORE_LOCKED)) return "未能保存 API Key：" + keyStoreName(userAgent) + "的解锁提示被取消，钥匙串仍是锁定的。" + SESSION_ONLY;
  if (text.startsWith(STORE_FAILED)) return "未能保存 API Key：" + keyStoreName(userAgent) + "拒绝了写入。" + SESSION_ONLY;
  return "未能保存 API Key：" + text;
}

/** How long the dialog waits for the stored-key check before it says the store does not answer. */
export const KEY_STATUS_WAIT_MS = 8000;
export const KEY_STATUS_SLOW = "系统钥匙串暂时没有应答（可能正在等待解锁），还不能确认是否已保存 Key。";
