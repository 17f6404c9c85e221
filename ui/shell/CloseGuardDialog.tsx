// The unsaved-changes question of a closing tab or window.
import { useDocumentStore } from "../document/documentStore";
import { answerClose, distinctTabTitle, useCloseGuard } from "./closeGuard";
import { UnsavedChangesDialog } from "./UnsavedChangesDialog";

export function CloseGuardDialog() {
  const asking = useCloseGuard((s) => s.asking);
  const doc = useDocumentStore((s) => (asking ? s.docs[asking.docId] : undefined));
  useDocumentStore((s) => s.order);
  if (!asking || !doc) return null;
  return (
    <UnsavedChangesDialog
      title={"「" + distinctTabTitle(asking.docId) + "」尚未保存"}
      onSave={() => void answerClose("save")}
      onDiscard={() => void answerClose("discard")}
      onCancel={() => void answerClose("cancel")}
    />
  );
}
