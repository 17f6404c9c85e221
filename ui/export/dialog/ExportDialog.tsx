// The one modal through which a project leaves the program as an image, a
// workbook, a Word report or Galileo text.
import { useDocumentStore } from "../../document/documentStore";
import { theme } from "../../drawing/theme";
import { dialogButtonStyle } from "../../shell/UnsavedChangesDialog";
import { useUiStore } from "../../shell/uiStore";
import { ExportChoices } from "./exportDialogSections";
import { ExportPreview } from "./exportPreview";
import { useExportDialogState, type ExportDialogState } from "./useExportDialogState";
import type { Project } from "../../document/treeModel";
import { ModalFrame } from "../../shell/ModalFrame";
import { useStep, type StepStore } from "./exportStep";

function OverwriteBar({ s }: { s: ExportDialogState }) {
  const q = s.overwrite;
  if (!q) return null;
  const shown = q.names.slice(0, 3).join("、") + (q.names.length > 3 ? ` 等 ${q.names.length} 个文件` : "");
  return (
    <div
      role="alertdialog"
      aria-label="覆盖已有文件"
      style={{ display: "flex", alignItems: "center", gap: 8, padding: "8px 16px", background: theme.warnSoft, fontSize: 12.5, color: theme.ink }}
    >
      <span style={{ flex: 1 }}>所选文件夹中已有 {shown}，是否覆盖？</span>
      <button type="button" style={dialogButtonStyle("plain")} onClick={() => q.answer(false)}>
        不覆盖
      </button>
      <button type="button" style={dialogButtonStyle("ink")} onClick={() => q.answer(true)}>
        覆盖
      </button>
    </div>
  );
}

/** The step being built, redrawn alone as it changes. */
function StepLine({ steps }: { steps: StepStore }) {
  const step = useStep(steps);
  return (
    <div data-export-step="" role="status" style={{ flex: 1, fontSize: 12.5, color: theme.ink2 }}>
      {step}…
    </div>
  );
}

function ExportDialogBody({ docId, project, onClose }: { docId: string; project: Project; onClose: () => void }) {
  const s = useExportDialogState(docId, project, onClose);
  const ok = s.message?.kind === "written";
  return (
    <ModalFrame
      label="导出"
      onClose={onClose}
      zIndex={100}
      backdropAttrs={{ "data-export-backdrop": "" }}
      cardStyle={{
        width: 880,
        height: 664,
        maxWidth: "94vw",
        maxHeight: "92vh",
        borderRadius: 14,
        boxShadow: "0 16px 48px rgba(20,32,46,.24)",
        display: "flex",
        flexDirection: "column",
        overflow: "hidden",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", padding: "12px 16px", borderBottom: `1px solid ${theme.hairline}` }}>
        <div style={{ flex: 1, fontSize: 15, fontWeight: 600, color: theme.ink }}>导出</div>
        <button
          type="button"
          aria-label="关闭"
          onClick={onClose}
          style={{ border: "none", background: "transparent", cursor: "pointer", fontSize: 15, color: theme.ink2 }}
        >
          ✕
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, display: "flex" }}>
        <ExportChoices s={s} />
        <ExportPreview project={project} s={s} />
      </div>
      <OverwriteBar s={s} />
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "10px 16px", borderTop: `1px solid ${theme.hairline}` }}>
        {s.building ? (
          <StepLine steps={s.steps} />
        ) : (
          <div data-export-message="" style={{ flex: 1, fontSize: 12.5, color: ok ? theme.ok : theme.warn, overflowWrap: "anywhere" }}>
            {s.message?.text}
          </div>
        )}
        <button type="button" style={dialogButtonStyle("plain")} disabled={s.busy} onClick={() => void s.runGalileo()}>
          导出 Galileo .dft
        </button>
        {/* While a workbook or report builds, 取消 stops it and keeps the dialog; otherwise it closes the dialog. */}
        <button type="button" style={dialogButtonStyle("plain")} onClick={s.building ? s.cancelRun : onClose}>
          取消
        </button>
        <button
          type="button"
          data-export-main=""
          style={{ ...dialogButtonStyle("ink"), opacity: s.busy ? 0.6 : 1 }}
          disabled={s.busy}
          onClick={() => void s.runMain()}
        >
          {s.busy ? "导出中…" : "导出"}
        </button>
      </div>
    </ModalFrame>
  );
}

/** The export dialog of the active document, while the UI store's `exportOpen` is set. */
export function ExportDialog({ onClose }: { onClose?: () => void }) {
  const open = useUiStore((u) => u.exportOpen);
  const docId = useDocumentStore((d) => d.activeId);
  const project = useDocumentStore((d) => d.docs[d.activeId]?.project);
  if (!open || !project) return null;
  const close = onClose ?? (() => useUiStore.getState().setExportOpen(false));
  // A new opening (or another document) starts from the initial choices.
  return <ExportDialogBody key={docId} docId={docId} project={project} onClose={close} />;
}
