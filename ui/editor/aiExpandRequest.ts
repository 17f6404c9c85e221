// The canvas and the property panel ask the assistant to expand a node through
// this one entry; the assistant registers its handler when it is loaded.
export type AiExpandMode = "direct" | "full";
type AiExpandHandler = (id: string, label: string, mode: AiExpandMode) => void;

let handler: AiExpandHandler | null = null;

export function setAiExpandHandler(next: AiExpandHandler | null): void {
  handler = next;
}

export function requestAiExpand(id: string, label: string, mode: AiExpandMode): void {
  handler?.(id, label, mode);
}
