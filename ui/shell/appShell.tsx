// What the application root shows: the title bar, then the workspace while a
// tab is open (else the home page), then the dialogs that show themselves.
import { useDocumentStore } from "../document/documentStore";
import { TitleBar } from "./TitleBar";
import { Workspace } from "./Workspace";
import { CloseGuardDialog } from "./CloseGuardDialog";
import { ToastHost } from "./ToastHost";
import { ViewBoundary } from "./ViewBoundary";
import { UpdateDialog } from "../updates/UpdateDialog";
import { AboutDialog } from "../about/AboutDialog";
import { HomePage } from "../home/HomePage";
import { HelpViewer } from "../help/HelpViewer";
import { UpdateToast } from "../updates/UpdateToast";
import { ExportDialog } from "../export/ExportDialog";
import { AiSettingsHost } from "../assistant/AiSettingsHost";
import { OverlayLayerHost } from "./overlayLayer";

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
              <HomePage />
            </ViewBoundary>
            <ToastHost />
          </>
        )}
      </main>
      <ViewBoundary name="更新">
        <UpdateDialog />
        <UpdateToast />
      </ViewBoundary>
      <ViewBoundary name="关于">
        <AboutDialog />
      </ViewBoundary>
      <ViewBoundary name="帮助">
        <HelpViewer />
      </ViewBoundary>
      <ViewBoundary name="导出">
        <ExportDialog />
      </ViewBoundary>
      <ViewBoundary name="AI 设置">
        <AiSettingsHost />
      </ViewBoundary>
      <ViewBoundary name="关闭确认">
        <CloseGuardDialog />
      </ViewBoundary>
      <OverlayLayerHost />
    </div>
  );
}
