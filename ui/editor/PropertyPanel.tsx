// Shows and edits the selected node beside the canvas, or batch edits of the
// leaves when several nodes are selected. Every edit is one store action.
import { type ReactElement, useState } from "react";
import { nodeOf } from "../document/treeModel";
import { theme } from "../drawing/theme";
import { useActiveDocSelect as useActiveDoc } from "../shell/useActiveDocSelect";
import { DeleteConfirmDialog } from "./nodeWidgets";
import { MultiNodePanel } from "./MultiNodePanel";
import type { Confirm } from "./panelParts";
import { SingleNodePanel } from "./SingleNodePanel";

export function PropertyPanel(): ReactElement {
  const project = useActiveDoc((d) => d?.project ?? null);
  const selectedPath = useActiveDoc((d) => d?.selectedPath ?? null);
  const selectedPaths = useActiveDoc((d) => d?.selectedPaths ?? null);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  let body: ReactElement;
  if (!project) body = <Empty />;
  else if (selectedPaths && selectedPaths.length > 1) body = <MultiNodePanel project={project} paths={selectedPaths} onConfirm={setConfirm} />;
  else {
    const id = selectedPath?.[selectedPath.length - 1];
    const node = id ? nodeOf(project, id) : undefined;
    body = node && selectedPath ? <SingleNodePanel key={node.id} project={project} node={node} path={selectedPath} onConfirm={setConfirm} /> : <Empty />;
  }
  return (
    <div data-testid="property-panel" style={{ fontSize: 13, color: theme.ink }}>
      {body}
      {confirm ? (
        <DeleteConfirmDialog
          title={confirm.title}
          desc={confirm.desc}
          confirmLabel={confirm.label}
          onCancel={() => setConfirm(null)}
          onDeleteSubtree={() => {
            confirm.onDelete();
            setConfirm(null);
          }}
          onKeepChildren={
            confirm.onKeep
              ? () => {
                  confirm.onKeep!();
                  setConfirm(null);
                }
              : undefined
          }
        />
      ) : null}
    </div>
  );
}

function Empty(): ReactElement {
  return <div style={{ color: theme.ink3, padding: "24px 0", textAlign: "center" }}>未选中节点</div>;
}
