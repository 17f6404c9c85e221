// What the application root shows: the title bar, then the workspace while a
// tab is open (else the home page), then the dialogs that show themselves.
import { useDocumentStore } from "../document/documentStore";
import { TitleBar } from "./TitleBar";
import { Workspace } from "./Workspace";
import { CloseGuardDialog } from "./CloseGuardDialog";
import { ToastHost } from "./ToastHost";
import { ViewBoundary } from "./ViewBoundary";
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
            <ViewBoundary name="主页">
              <HomePagePlaceholder />
            </ViewBoundary>
            <ToastHost />
          </>
        )}
      </main>
      <ViewBoundary name="更新">
        <UpdateDialogPlaceholder />
      </ViewBoundary>
      <ViewBoundary name="关于">
        <AboutDialogPlaceholder />
      </ViewBoundary>
      <ViewBoundary name="帮助">
        <HelpViewerPlaceholder />
      </ViewBoundary>
      <ViewBoundary name="关闭确认">
        <CloseGuardDialog />
      </ViewBoundary>
    </div>
  );
}
