// Opening a link outside the program: the user's browser or mail program.
import { invoke } from "../platform";

/** The links the program ever hands to the desktop: web pages and mail addresses. */
export function externalLinkOf(url: unknown): string | null {
  if (typeof url !== "string") return null;
  const link = url.trim();
  // eslint-disable-next-line no-control-regex
  return /^(https?:\/\/|mailto:)/i.test(link) && !/[\s\u0000-\u001f\u007f]/.test(link) ? link : null;
}

/**
 * Opens a web or mail link with the desktop's default program. Anything else
 * (javascript:, file:, relative links) is ignored. The page's own window
 * opening serves only where the native command does not exist at all (the UI
 * running outside the program), never after the command refused a link.
 */
export function openExternalUrl(url: string): void {
  const link = externalLinkOf(url);
  if (!link) return;
  let call: Promise<unknown>;
  try {
    call = invoke("open_url", { url: link });
  } catch {
    try {
      window.open(link, "_blank", "noopener,noreferrer");
    } catch {
      // nothing else to try
    }
    return;
  }
  call.catch(() => {});
}
