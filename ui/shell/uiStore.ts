// Transient state of the web UI that belongs to no document: open dialogs,
// the AI panel's size, canvas requests, the one toast, two drawing
// preferences kept in local storage and the compute announcement counter.
import { create } from "zustand";
import type { NodeKind } from "../document/treeModel";

export const AI_PANEL_KEY = "kolve.ai.panel";
export const NODE_PROB_KEY = "kolve.canvas.nodeprob";
export const NAME_IN_CIRCLE_KEY = "kolve.canvas.nameincircle";

const AI_WIDTH_MIN = 300;
const AI_WIDTH_MAX = 620;
const AI_WIDTH_DEFAULT = 360;

interface FocusRequest {
  nodeId: string;
  seq: number;
  select: boolean;
  gentle: boolean;
  /** Frame the node together with the top event when both fit (the assistant's edits). */
  withTop: boolean;
}

type LinkPickerMode = "dependent" | "trigger";

interface LinkPicker {
  id: string;
  mode: LinkPickerMode;
}

interface Toast {
  key: number;
  message: string;
  actionLabel?: string;
  onAction?: () => void;
}

interface NodeFlash {
  map: Record<string, string>;
  key: number;
}

interface UiState {
  exportOpen: boolean;
  aiCollapsed: boolean;
  aiWidth: number;
  aiSettingsOpen: boolean;
  focusRequest: FocusRequest | null;
  lastKind: NodeKind;
  linkPicker: LinkPicker | null;
  aiCameraFree: boolean;
  aboutOpen: boolean;
  helpOpen: boolean;
  helpSection: string;
  helpAnchor: string | null;
  toast: Toast | null;
  nodeFlash: NodeFlash | null;
  showNodeProbs: boolean;
  nameInCircle: boolean;
  computePulse: number;

  setExportOpen(open: boolean): void;
  setAiCollapsed(collapsed: boolean): void;
  setAiWidth(width: number): void;
  setAiSettingsOpen(open: boolean): void;
  requestFocusNode(nodeId: string, options?: { select?: boolean; gentle?: boolean; withTop?: boolean }): void;
  setLastKind(kind: NodeKind): void;
  openLinkPicker(id: string, mode: LinkPickerMode): void;
  closeLinkPicker(): void;
  setAiCameraFree(free: boolean): void;
  setAboutOpen(open: boolean): void;
  openHelp(section?: string, anchor?: string | null): void;
  setHelpOpen(open: boolean): void;
  showToast(toast: { message: string; actionLabel?: string; onAction?: () => void }): void;
  dismissToast(): void;
  flashNodes(map: Record<string, string>): void;
  clearNodeFlash(): void;
  setShowNodeProbs(on: boolean): void;
  setNameInCircle(on: boolean): void;
  pulseCompute(): void;
}

/** A finite width rounded (halves upward) into 300..620; anything else 360. */
export function clampAiWidth(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return AI_WIDTH_DEFAULT;
  return Math.min(AI_WIDTH_MAX, Math.max(AI_WIDTH_MIN, Math.floor(value + 0.5)));
}

function readItem(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeItem(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // storage full or unavailable: the setting lives for this run only
  }
}

/** The stored AI panel state; {false, 360} for anything unreadable. */
function readAiPanel(): { collapsed: boolean; width: number } {
  try {
    const text = readItem(AI_PANEL_KEY);
    if (text === null) return { collapsed: false, width: AI_WIDTH_DEFAULT };
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== "object") return { collapsed: false, width: AI_WIDTH_DEFAULT };
    const record = value as { collapsed?: unknown; width?: unknown };
    return { collapsed: record.collapsed === true, width: clampAiWidth(record.width) };
  } catch {
    return { collapsed: false, width: AI_WIDTH_DEFAULT };
  }
}

function writeAiPanel(collapsed: boolean, width: number): void {
  writeItem(AI_PANEL_KEY, JSON.stringify({ collapsed, width }));
}

/** The store's state as read from local storage at start. */
export function initialUiState() {
  const panel = readAiPanel();
  return {
    exportOpen: false,
    aiCollapsed: panel.collapsed,
    aiWidth: panel.width,
    aiSettingsOpen: false,
    focusRequest: null,
    lastKind: "intermediate" as NodeKind,
    linkPicker: null,
    aiCameraFree: false,
    aboutOpen: false,
    helpOpen: false,
    helpSection: "usage",
    helpAnchor: null,
    toast: null,
    nodeFlash: null,
    showNodeProbs: readItem(NODE_PROB_KEY) === "1",
    nameInCircle: readItem(NAME_IN_CIRCLE_KEY) === "1",
    computePulse: 0,
  };
}

export const useUiStore = create<UiState>()((set, get) => ({
  ...initialUiState(),

  setExportOpen: (open) => set({ exportOpen: open }),
  setAiCollapsed: (collapsed) => {
    set({ aiCollapsed: collapsed });
    writeAiPanel(collapsed, get().aiWidth);
  },
  setAiWidth: (width) => {
    const aiWidth = clampAiWidth(width);
    set({ aiWidth });
    writeAiPanel(get().aiCollapsed, aiWidth);
  },
  setAiSettingsOpen: (open) => set({ aiSettingsOpen: open }),
  requestFocusNode: (nodeId, options = {}) =>
    set((s) => ({
      focusRequest: {
        nodeId,
        seq: (s.focusRequest?.seq ?? 0) + 1,
        select: options.select ?? true,
        gentle: options.gentle ?? false,
        withTop: options.withTop ?? false,
      },
    })),
  setLastKind: (kind) => set({ lastKind: kind }),
  openLinkPicker: (id, mode) => set({ linkPicker: { id, mode } }),
  closeLinkPicker: () => set({ linkPicker: null }),
  setAiCameraFree: (free) => set({ aiCameraFree: free }),
  setAboutOpen: (open) => set({ aboutOpen: open }),
  openHelp: (section = "usage", anchor = null) => set({ helpOpen: true, helpSection: section, helpAnchor: anchor ?? null }),
  setHelpOpen: (open) => set({ helpOpen: open }),
  showToast: ({ message, actionLabel, onAction }) => set((s) => ({ toast: { key: (s.toast?.key ?? 0) + 1, message, actionLabel, onAction } })),
  dismissToast: () => set({ toast: null }),
  flashNodes: (map) => set((s) => ({ nodeFlash: { map, key: (s.nodeFlash?.key ?? 0) + 1 } })),
  clearNodeFlash: () => set({ nodeFlash: null }),
  setShowNodeProbs: (on) => {
    set({ showNodeProbs: on });
    writeItem(NODE_PROB_KEY, on ? "1" : "0");
  },
  setNameInCircle: (on) => {
    set({ nameInCircle: on });
    writeItem(NAME_IN_CIRCLE_KEY, on ? "1" : "0");
  },
  pulseCompute: () => set((s) => ({ computePulse: s.computePulse + 1 })),
}));
