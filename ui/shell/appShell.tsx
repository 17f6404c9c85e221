// What the application root shows: the title bar, then the workspace while a
// tab is open (else the home page), then the dialogs that show themselves.
import { useDocumentStore } from "../document/documentStore";
import { TitleBar } from "./TitleBar";
import { Workspace } from "./Workspace";
import { CloseGuardDialog } from "./CloseGuardDialog";
import { ToastHost } from "./ToastHost";
import { UpdateDialog } from "../updates/UpdateDialog";
import { AboutDialog } from "../about/AboutDialog";
import { HomePage } from "../home/HomePage";
import { HelpViewer } from "../help/HelpViewer";
import { UpdateToast } from "../updates/UpdateToast";
import { ExportDialog } from "../export/ExportDialog";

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
            <HomePage />
            <ToastHost />
          </>
        )}
      </main>
      <UpdateDialog />
      <UpdateToast />
      <AboutDialog />
      <HelpViewer />
      <ExportDialog />
      <CloseGuardDialog />
    </div>
  );
}
