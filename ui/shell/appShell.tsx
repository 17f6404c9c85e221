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
import { ExportDialog } from "../export/dialog/ExportDialog";
import { AiSettingsHost } from "../assistant/AiSettingsHost";
import { OverlayLayerHost } from "./overlayLayer";
import { useOpeningFiles } from "../document/openingFiles";
import { theme } from "../drawing/theme";

/** What the window shows while the files it was started with are being opened. */
function OpeningFiles() {
  return (
    <div role="status" style={{ height: "100%", display: "grid", placeItems: "center", color: theme.ink2, fontSize: 13 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <span
          className="kolve-spin"
          aria-hidden="true"
          style={{ width: 14, height: 14, borderRadius: "50%", border: "2px solid #c3cad3", borderTopColor: theme.accent }}
        />
        正在打开文件…
      </div>
    </div>
  );
}

export function AppShell() {
  const hasTabs = useDocumentStore((s) => s.order.some((id) => s.docs[id]));
  const opening = useOpeningFiles((s) => s.pending > 0);
  const asking = useOpeningFiles((s) => s.asking > 0);
  return (
    <div style={{ height: "100%", display: "flex", flexDirection: "column" }}>
      <TitleBar />
      <main style={{ flex: 1, minHeight: 0, position: "relative" }}>
        {hasTabs ? (
          <Workspace />
        ) : opening ? (
          <OpeningFiles />
        ) : asking ? null : (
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
