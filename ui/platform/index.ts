// Client library of the native host: commands, channels, events, window
// control, dialogs and application information.
import { transport, type NativeEvent } from "./transport";
import { installDragRegions } from "./dragRegion";
import { hostMessageHandler } from "./webkit";

export { setTransport } from "./transport";
export { NO_DRAG_ATTRIBUTE, dragRegion } from "./dragRegion";

/** Calls a named native command with one object of camelCase arguments. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().invoke(cmd, args) as Promise<T>;
}

/**
 * A per-call channel: pass it as an argument of `invoke`; the native side sends
 * messages over it in order, all before the call itself is answered.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = transport().openChannel((m) => this.onmessage(m as T));
  }

  close(): void {
    transport().closeChannel(this.id);
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

/** Subscribes to a native event; resolves with the function that unsubscribes. */
export function listen<T = unknown>(event: string, handler: (e: NativeEvent<T>) => void): Promise<() => void> {
  return transport().listen(event, handler as (e: NativeEvent) => void);
}

/** Like `listen`, but only for the first event. */
export async function once<T = unknown>(event: string, handler: (e: NativeEvent<T>) => void): Promise<() => void> {
  let unlisten: (() => void) | null = null;
  let fired = false;
  unlisten = await listen<T>(event, (e) => {
    if (fired) return;
    fired = true;
    unlisten?.();
    handler(e);
  });
  return () => unlisten?.();
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

interface OpenDialogOptions {
  title?: string;
  filters?: FileFilter[];
  multiple?: boolean;
  directory?: boolean;
  defaultPath?: string;
}

interface SaveDialogOptions {
  title?: string;
  filters?: FileFilter[];
  defaultPath?: string;
}

interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

export const dialog = {
  /** A path, a list of paths (`multiple`), or null when cancelled. */
  open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
    return invoke("plugin:dialog|open", { options });
  },
  /** The chosen path, or null when cancelled. */
  save(options: SaveDialogOptions = {}): Promise<string | null> {
    return invoke("plugin:dialog|save", { options });
  },
  /** A native message box; true when it was confirmed. */
  message(message: string, options: MessageDialogOptions = {}): Promise<boolean> {
    return invoke("plugin:dialog|message", { message, ...options });
  },
};

export const appWindow = {
  minimize: (): Promise<void> => invoke("plugin:window|minimize", { label: "main" }),
  toggleMaximize: (): Promise<void> => invoke("plugin:window|toggle_maximize", { label: "main" }),
  maximize: (): Promise<void> => invoke("plugin:window|maximize", { label: "main" }),
  unmaximize: (): Promise<void> => invoke("plugin:window|unmaximize", { label: "main" }),
  close: (): Promise<void> => invoke("plugin:window|close", { label: "main" }),
  startDragging: (): Promise<void> => invoke("plugin:window|start_dragging", { label: "main" }),
  isMaximized: (): Promise<boolean> => invoke("plugin:window|is_maximized", { label: "main" }),
  /**
   * The ready message: this page listens for the window manager's close and asks before closing. Say it once the
   * listener is installed and again from it for each request (that answers the request); until it is said, when a
   * request is not answered within a few seconds, or on a second unanswered request, the window closes at once.
   * `false` withdraws it.
   */
  closeGuardReady: (listening = true): Promise<void> => invoke("plugin:window|close_guard_ready", { label: "main", listening }),
};

export const app = {
  getVersion: (): Promise<string> => invoke("plugin:app|version"),
  getName: (): Promise<string> => invoke("plugin:app|name"),
};

// Inside the program: window dragging by drag regions, and, when a WebDriver
// session drives the page (end-to-end tests), this library on `__kolve`.
if (typeof document !== "undefined" && hostMessageHandler()) {
  installDragRegions(document, appWindow);
  if (typeof navigator !== "undefined" && navigator.webdriver) {
    (globalThis as Record<string, unknown>).__kolve = { invoke, Channel, listen, once, dialog, appWindow, app };
  }
}
