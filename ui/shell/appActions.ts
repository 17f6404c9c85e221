// The application-wide actions behind the shortcuts, the title-bar menus and
// the native menu-action events.
import { useDocumentStore } from "../document/documentStore";
import { useUiStore } from "./uiStore";
import { openExternalUrl } from "../updates/openExternalUrl";
import { useUpdateStore } from "../updates/updateStore";
import { PRODUCT_WEBSITE_URL } from "./appSettings";
import { keyOf } from "./keyNames";

type MenuAction = "new" | "open" | "save" | "export" | "check-update" | "about" | "help:usage" | "website" | "help:privacy" | "help:terms";

const ignore = () => {};

export const menuActions: Readonly<Record<MenuAction, () => void>> = {
  new: () => useDocumentStore.getState().newTab(),
  open: () => void useDocumentStore.getState().openProject().catch(ignore),
  save: () => void useDocumentStore.getState().saveProject().catch(ignore),
  // Only over an open document: on the home page there is nothing to export.
  export: () => {
    const docs = useDocumentStore.getState();
    if (docs.docs[docs.activeId]) useUiStore.getState().setExportOpen(true);
  },
  "check-update": () => void useUpdateStore.getState().check(true),
  about: () => useUiStore.getState().setAboutOpen(true),
  "help:usage": () => useUiStore.getState().openHelp("usage"),
  website: () => openExternalUrl(PRODUCT_WEBSITE_URL),
  "help:privacy": () => useUiStore.getState().openHelp("privacy"),
  "help:terms": () => useUiStore.getState().openHelp("terms"),
};

/** Runs the action a menu-action payload names; anything else is ignored. */
export function runMenuAction(payload: unknown): boolean {
  if (typeof payload !== "string" || !Object.prototype.hasOwnProperty.call(menuActions, payload)) return false;
  menuActions[payload as MenuAction]();
  return true;
}

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const SHORTCUTS: Readonly<Record<string, MenuAction>> = { n: "new", o: "open", s: "save", e: "export" };

/** The action of Ctrl+N, O, S or E (Ctrl alone, without Meta, Alt or Shift). */
export function shortcutAction(e: KeyLike): MenuAction | null {
  if (!e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return null;
  const key = keyOf(e);
  return Object.prototype.hasOwnProperty.call(SHORTCUTS, key) ? SHORTCUTS[key] : null;
}

/** Ctrl+A outside a text field: the page would select all of the UI's text, which helps no one. */
export function isSelectAllOutsideField(e: KeyLike & { target: EventTarget | null }): boolean {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.shiftKey || keyOf(e) !== "a") return false;
  const el = e.target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return true;
  return !(el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable);
}

type TabShortcut = { kind: "new" } | { kind: "close" } | { kind: "goto"; index: number } | { kind: "next" } | { kind: "previous" };

/** The tab bar's keys with Ctrl or Meta held: T, W, 1 to 9, Tab and Shift+Tab. */
export function tabShortcut(e: KeyLike): TabShortcut | null {
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return null;
  const key = keyOf(e);
  if (key === "Tab") return e.shiftKey ? { kind: "previous" } : { kind: "next" };
  if (e.shiftKey) return null;
  if (key === "t") return { kind: "new" };
  if (key === "w") return { kind: "close" };
  if (/^[1-9]$/.test(key)) return { kind: "goto", index: Number(key) - 1 };
  return null;
}
