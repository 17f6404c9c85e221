// What the application root shows: the title bar, then the workspace while a
// tab is open (else the home page), then the dialogs that show themselves.
import { useDocumentStore } from "../document/documentStore";
import { TitleBar } from "./TitleBar";
import { Workspace } from "./Workspace";
import { CloseGuardDialog } from "./CloseGuardDialog";
import { ToastHost } from "./ToastHost";
import { ExportDialog } from "../export/ExportDialog";
import {
  AboutDialogPlaceholder,
  HelpViewerPlaceholder,
  HomePagePlaceholder,
  UpdateDialogPlaceholder,
} from "./placeholders";

export function AppShell() {
  const hasTabs = useDocumentStore((s) => s.order.some((id) => s.docs[id]));
  return (
    <div style={{ height: "100%", display: "flex", flexDirection: "column" }}>
      <TitleBar />
      <main style={{ flex: 1, minHeight: 0, position: "relative" }}>
        {hasTabs ? (
          <Workspace />
        ) : (
          <>
            <HomePagePlaceholder />
            <ToastHost />
          </>
        )}
      </main>
      <UpdateDialogPlaceholder />
      <AboutDialogPlaceholder />
      <HelpViewerPlaceholder />
      <ExportDialog />
      <CloseGuardDialog />
    </div>
  );
}
