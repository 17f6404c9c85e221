// The screen-space pieces of the assistant on the canvas: the proposal
// toolbar under the ghost candidates and the "恢复跟随 AI" button.
import type { ReactElement } from "react";
import { acceptProposals, hasLockedInBatch, keptCandidates, refillProposals, useProposeStore, type ProposeSession } from "../assistant/propose";
import { theme } from "../drawing/theme";
import type { Camera } from "./canvasHelpers";
import { ProposalBar } from "./ProposalBar";
import { ghostInstances, type PlacedInstance } from "./ProposalGhosts";
import { resumeAiFollow } from "./useAiFollow";

/** Where the toolbar goes: under the lowest candidate, centred on their mean x (screen coordinates). */
export function proposalBarAnchor(ghosts: readonly PlacedInstance[], radius: number, camera: Camera): { left: number; top: number } | null {
  if (ghosts.length === 0) return null;
  const meanX = ghosts.reduce((sum, g) => sum + g.inst.x, 0) / ghosts.length;
  const bottom = Math.max(...ghosts.map((g) => g.inst.y)) + radius + 48;
  return { left: camera.tx + camera.k * meanX, top: camera.ty + camera.k * bottom };
}

export function ProposalOverlay({
  ready,
  absolute,
  camera,
  radius,
}: {
  ready: ProposeSession | null;
  absolute: readonly PlacedInstance[];
  camera: Camera;
  radius: number;
}): ReactElement | null {
  if (!ready) return null;
  const anchor = proposalBarAnchor(ghostInstances(absolute), radius, camera);
  if (!anchor) return null;
  const store = useProposeStore.getState();
  return (
    <ProposalBar
      left={anchor.left}
      top={anchor.top}
      keptCount={keptCandidates(ready).length}
      adoptedCount={ready.locked.length}
      picking={hasLockedInBatch(ready)}
      swappableCount={ready.candidates.filter((c) => !ready.locked.includes(c.id)).length}
      allDropped={ready.candidates.every((c) => ready.dropped.includes(c.id))}
      rename={ready.rename}
      onAccept={() => acceptProposals(ready.docId, ready)}
      onRefill={() => void refillProposals()}
      onDropAll={() => {
        for (const c of ready.candidates) if (!ready.dropped.includes(c.id)) store.drop(c.id);
      }}
      onCancel={() => store.cancel()}
    />
  );
}

export function AiFollowButton(): ReactElement {
  return (
    <button
      type="button"
      data-kolve-overlay=""
      title="继续自动聚焦 AI 正在生成的节点"
      onPointerDown={(e) => e.stopPropagation()}
      onClick={resumeAiFollow}
      style={{
        position: "absolute",
        top: 12,
        left: "50%",
        transform: "translateX(-50%)",
        height: 28,
        padding: "0 14px",
        borderRadius: 14,
        border: `1px solid ${theme.line}`,
        background: "#fff",
        color: theme.ink,
        fontSize: 12.5,
        cursor: "pointer",
        boxShadow: "0 2px 8px rgba(0,0,0,.08)",
      }}
    >
      <span style={{ color: theme.accent, marginRight: 6 }}>▶</span>
      恢复跟随 AI
    </button>
  );
}
