// Window dragging by the page's own title bar: a primary-button press on an
// element carrying the drag-region attribute moves the window; a double click
// toggles maximisation. Buttons, links and fields inside the region, and
// anything marked with the no-drag attribute, keep their own behaviour.

const DRAG_REGION_ATTRIBUTE = "data-kolve-drag-region";
export const NO_DRAG_ATTRIBUTE = "data-kolve-no-drag";

/** Spread onto an element to make it a drag region: `<header {...dragRegion}>`. */
export const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" } as const;

const INTERACTIVE = `button, a, input, select, textarea, [contenteditable], [${NO_DRAG_ATTRIBUTE}]`;

interface DragActions {
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
}

interface PressLike {
  button: number;
  detail: number;
  target: EventTarget | null;
}

/** What a press should do: "drag", "toggle" or nothing. */
export function dragActionFor(e: PressLike): "drag" | "toggle" | null {
  if (e.button !== 0) return null;
  const el = e.target as Element | null;
  if (!el || typeof el.closest !== "function") return null;
  const region = el.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
  if (!region) return null;
  const interactive = el.closest(INTERACTIVE);
  if (interactive && region.contains(interactive)) return null;
  return e.detail === 2 ? "toggle" : "drag";
}

/** Listens on `target` (the document) for presses in drag regions; returns the remover. */
export function installDragRegions(target: EventTarget, actions: DragActions): () => void {
  const onDown = (event: Event) => {
    const action = dragActionFor(event as MouseEvent);
    if (action === "drag") {
      event.preventDefault();
      actions.startDragging().catch(() => {});
    } else if (action === "toggle") {
      actions.toggleMaximize().catch(() => {});
    }
  };
  target.addEventListener("mousedown", onDown);
  return () => target.removeEventListener("mousedown", onDown);
}
