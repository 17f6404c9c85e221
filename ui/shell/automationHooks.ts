// When a WebDriver session drives the page (the end-to-end tests), the stores
// are reachable as `__kolveStores`, so a test can edit a tree without the
// canvas. Nothing is exposed otherwise.
import { useDocumentStore } from "../document/documentStore";
import { useUpdateStore } from "../updates/updateStore";
import { useUiStore } from "./uiStore";
import { exposeAssistantToAutomation } from "../assistant/automation";

export function exposeStoresToAutomation(): void {
  if (typeof navigator === "undefined" || !navigator.webdriver) return;
  (globalThis as Record<string, unknown>).__kolveStores = { useDocumentStore, useUiStore, useUpdateStore };
  exposeAssistantToAutomation();
}
