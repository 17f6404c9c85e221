/// <reference types="vite/client" />
// Runs inside the real browser: the whole application over a mock native
// side, with the stores at hand for the checks and an in-page frame timer.
import { createRoot } from "react-dom/client";
import css from "../shell/kolve.css?inline";
import { useDocumentStore } from "../document/documentStore";
import { instantiateTemplate, templateList } from "../document/projectTemplates";
import type { Project } from "../document/treeModel";
import { App } from "../shell/App";
import { useUiStore } from "../shell/uiStore";
import { installMockTransport } from "../platform/mock";
import { generatedTree } from "../bench/generatedTrees";
import { allInstances, layoutTree } from "../drawing/treeLayout";
import { samples } from "./sampleProjects";

export const stores = { doc: useDocumentStore, ui: useUiStore };

export function mount(): void {
  const mock = installMockTransport();
  mock.on("check_update", () => ({ kind: "none" }));
  mock.on("take_pending_open_files", () => []);
  mock.on("update_get_skipped", () => null);
  const style = document.createElement("style");
  style.textContent = css;
  document.head.appendChild(style);
  const root = document.createElement("div");
  root.id = "root";
  root.style.cssText = "position:fixed;inset:0";
  document.body.appendChild(root);
  createRoot(root).render(<App />);
}

export function openProject(project: Project): string {
  return useDocumentStore.getState().addDoc(project, null);
}

export function openTemplate(id: string): string {
  return openProject(instantiateTemplate(id));
}

export function templateIds(): string[] {
  return templateList().map((t) => t.id);
}

export function openGenerated(size: number): number {
  const { project } = generatedTree(size);
  openProject(project);
  return Object.keys(project.tree.nodes).length;
}

export function project(): Project | null {
  const s = useDocumentStore.getState();
  return s.docs[s.activeId]?.project ?? null;
}

export function historyDepth(): { past: number; future: number } {
  const s = useDocumentStore.getState();
  const d = s.docs[s.activeId];
  return { past: d?.past.length ?? 0, future: d?.future.length ?? 0 };
}

export function undoAll(): number {
  let n = 0;
  while (historyDepth().past > 0 && n < 1000) {
    useDocumentStore.getState().undo();
    n++;
  }
  return n;
}

/** The main layout's instances of the active project (standard layout, full display), in scene units. */
export function laidOut(): { nodeId: string; path: string[]; x: number; y: number; kind: string }[] {
  const p = project();
  if (!p) return [];
  return allInstances(layoutTree(p, "full", p.layoutMode ?? "standard"))
    .filter((i) => !i.transfer && !i.xfer)
    .map((i) => ({ nodeId: i.nodeId, path: i.path, x: i.x, y: i.y, kind: p.tree.nodes[i.nodeId]?.kind ?? "" }));
}

/** How many instances the canvas has in its drawing. */
export function drawnCount(): number {
  return document.querySelectorAll('[data-testid="tree-canvas"] [data-key]').length;
}

/** Screen centre of the first drawn instance of a node (its symbol's anchor). */
export function nodeScreen(id: string, nth = 0): { x: number; y: number } | null {
  const els = document.querySelectorAll(`[data-testid="tree-canvas"] [data-node-id="${CSS.escape(id)}"]`);
  const el = els[nth] as SVGGElement | undefined;
  if (!el) return null;
  // the shape itself, not its shadow's copies (hidden while a large drawing moves)
  const shape = ([...el.querySelectorAll("rect, circle, polygon, ellipse")].find((s) => !s.closest("[data-node-shadow]")) ?? el) as SVGGraphicsElement;
  const r = shape.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

export function elementCentre(selector: string): { x: number; y: number } | null {
  const el = document.querySelector(selector);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

export function zoomText(): string {
  return document.querySelector('[data-testid="zoom-percent"]')?.textContent ?? "";
}

export function cameraTransform(): string {
  return document.querySelector("[data-camera]")?.getAttribute("transform") ?? "";
}

function nextFrame(): Promise<number> {
  return new Promise((resolve) => requestAnimationFrame(resolve));
}

function percentile(sorted: number[], p: number): number {
  if (sorted.length === 0) return NaN;
  const i = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[i];
}

export interface FrameFigures {
  frames: number;
  p50: number;
  p95: number;
  /** Script, style and layout work per frame, measured up to a forced layout. */
  workP50: number;
  workP95: number;
}

/**
 * Pans (pointer drag on the background) or zooms (wheel about the centre)
 * once per animation frame and times the frames.
 */
export async function measureFrames(kind: "pan" | "zoom", frames: number): Promise<FrameFigures> {
  const host = document.querySelector('[data-testid="tree-canvas"]') as HTMLElement;
  const svg = host.querySelector("svg")!;
  const r = host.getBoundingClientRect();
  const cx = r.left + r.width / 2;
  const cy = r.top + r.height / 2;
  const background = svg;
  const intervals: number[] = [];
  const work: number[] = [];
  if (kind === "pan") {
    background.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, clientX: 5, clientY: 5, button: 0, pointerId: 1, isPrimary: true }));
  }
  let last = await nextFrame();
  for (let i = 0; i < frames; i++) {
    const t0 = performance.now();
    if (kind === "pan") {
      const a = (i / frames) * Math.PI * 4;
      window.dispatchEvent(
        new PointerEvent("pointermove", { bubbles: true, clientX: 5 + 200 * Math.sin(a), clientY: 5 + 120 * Math.sin(a / 2), pointerId: 1, isPrimary: true }),
      );
    } else {
      svg.dispatchEvent(
        new WheelEvent("wheel", { bubbles: true, cancelable: true, clientX: cx, clientY: cy, deltaY: Math.floor(i / 12) % 2 === 0 ? -100 : 100 }),
      );
    }
    await Promise.resolve();
    void host.getBoundingClientRect();
    work.push(performance.now() - t0);
    const now = await nextFrame();
    intervals.push(now - last);
    last = now;
  }
  if (kind === "pan") window.dispatchEvent(new PointerEvent("pointerup", { bubbles: true, clientX: 5, clientY: 5, pointerId: 1 }));
  const s = [...intervals].sort((a, b) => a - b);
  const w = [...work].sort((a, b) => a - b);
  return { frames, p50: percentile(s, 50), p95: percentile(s, 95), workP50: percentile(w, 50), workP95: percentile(w, 95) };
}

/** Opens a sample drawing project, optionally with node probabilities shown and a node selected. */
export function openSample(name: string, options: { probs?: boolean; nameInCircle?: boolean; select?: string[] } = {}): boolean {
  const sample = samples.find((s) => s.name === name);
  if (!sample) return false;
  const docId = openProject(sample.project);
  useUiStore.getState().setNameInCircle(options.nameInCircle ?? false);
  useUiStore.getState().setShowNodeProbs(options.probs ?? false);
  const s = useDocumentStore.getState();
  if (options.probs) {
    const node_probabilities = Object.keys(sample.project.tree.nodes).map((id, i) => ({ node_id: id, prob: 0.001 * (i + 1) }));
    s.patchDoc(docId, { result: { ...EMPTY_RESULT, node_probabilities } });
  }
  if (options.select) s.selectPath(options.select);
  return true;
}

const EMPTY_RESULT = {
  min_cut_sets: [],
  min_path_sets: [],
  structural_importance: [],
  quantitative: null,
  missing_prob_events: [],
  node_probabilities: [],
  min_cut_sequences: [],
  cut_sequences_approximate: false,
};
