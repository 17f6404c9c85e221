// The modal dialog of a new version: release notes, the download with its
// progress, and the start of the downloaded installer.
import type { CSSProperties, ReactNode } from "react";
import { theme } from "../drawing/theme";
import { LOGO_URL } from "../shell/logo";
import { errorText } from "./updateClient";
import { displayVersion, isInstallerOffer, useUpdateStore, type DownloadStatus } from "./updateStore";
import type { UpdateCheckResult } from "./updateClient";
import { DownloadFailure } from "./DownloadFailure";
import { notesCutText, shownNotes } from "./updateNotes";
import { ModalFrame } from "../shell/ModalFrame";

const ERROR_RED = "#E5484D";

function DialogButton({
  primary,
  disabled,
  title,
  onClick,
  children,
}: {
  primary?: boolean;
  disabled?: boolean;
  title?: string;
  onClick?: () => void;
  children: ReactNode;
}) {
  const style: CSSProperties = {
    height: 32,
    padding: "0 16px",
    borderRadius: 7,
    fontSize: 13,
    cursor: disabled ? "default" : "pointer",
    opacity: disabled ? 0.6 : 1,
    ...(primary ? { background: theme.brand, color: "#fff", border: "none" } : { background: "#fff", color: theme.ink2, border: `1px solid ${theme.line}` }),
  };
  return (
    <button type="button" style={style} disabled={disabled} title={title} onClick={onClick}>
      {children}
    </button>
  );
}

function Progress({ pct }: { pct: number }) {
  const unknown = pct === -1;
  return (
    <div style={{ marginTop: 14 }}>
      <div style={{ height: 8, background: theme.hairline, borderRadius: 4, overflow: "hidden" }}>
        <div
          data-testid="update-progress"
          style={{
            height: "100%",
            width: `${unknown ? 100 : pct}%`,
            opacity: unknown ? 0.5 : 1,
            background: theme.brand,
            borderRadius: 4,
            transition: "width 0.2s",
          }}
        />
      </div>
      <div style={{ fontSize: 12, color: theme.ink3, marginTop: 6 }}>{unknown ? "正在下载…" : `正在下载… ${pct}%`}</div>
    </div>
  );
}

/** Opens the downloaded installer; a failure to start it is shown, never swallowed. */
async function openInstallerShowingFailure(): Promise<void> {
  try {
    await useUpdateStore.getState().openInstaller();
  } catch (e) {
    useUpdateStore.setState({ toast: "无法打开安装包：" + errorText(e) });
  }
}

const FAILED_CHECK_NOTE = "这个安装包没有通过完整性校验，不能改用浏览器下载同一文件；可以稍后重试，或到官网下载。";

const NO_LINK_REASON = "更新清单没有给出下载链接，请到官网下载新版本。";
const PAGE_ONLY_NOTE = "这个版本只提供发布页面，将在浏览器中打开，请从页面下载安装包。";

/** The idle state's download button: save an installer, open a page, or nothing to offer. */
function downloadButton(info: UpdateCheckResult): ReactNode {
  const s = useUpdateStore.getState();
  if (!info.url) {
    return (
      <DialogButton primary disabled title={NO_LINK_REASON}>
        下载
      </DialogButton>
    );
  }
  if (!isInstallerOffer(info)) {
    return (
      <DialogButton primary onClick={s.openDownload}>
        在浏览器中打开
      </DialogButton>
    );
  }
  return (
    <DialogButton primary onClick={() => void s.startDownload()}>
      下载
    </DialogButton>
  );
}

/** The footer's buttons for the download's state; `failedCheck`: the installer failed its checksum. */
function footerButtons(status: DownloadStatus, info: UpdateCheckResult, failedCheck: boolean, cancelling: boolean): { left: ReactNode; right: ReactNode } {
  const s = useUpdateStore.getState();
  switch (status) {
    case "downloading":
      return {
        left: (
          <DialogButton disabled={cancelling} onClick={() => void s.cancelDownload()}>
            取消下载
          </DialogButton>
        ),
        right: (
          <>
            <DialogButton onClick={s.closeDialog}>后台下载</DialogButton>
            <DialogButton primary disabled>
              下载中…
            </DialogButton>
          </>
        ),
      };
    case "done":
      return {
        left: null,
        right: (
          <>
            <DialogButton onClick={s.closeDialog}>关闭</DialogButton>
            <DialogButton primary onClick={() => void openInstallerShowingFailure()}>
              打开安装包
            </DialogButton>
          </>
        ),
      };
    case "error":
      return {
        // The browser would fetch the same rejected file without any check.
        left: failedCheck ? null : <DialogButton onClick={s.openDownload}>用浏览器下载</DialogButton>,
        right: (
          <>
            <DialogButton onClick={s.closeDialog}>稍后</DialogButton>
            <DialogButton primary onClick={() => void s.startDownload()}>
              重试
            </DialogButton>
          </>
        ),
      };
    default:
      return {
        left: <DialogButton onClick={() => void s.skipVersion()}>跳过此版本</DialogButton>,
        right: (
          <>
            <DialogButton onClick={s.closeDialog}>稍后提示</DialogButton>
            {downloadButton(info)}
          </>
        ),
      };
  }
}

export function UpdateDialog() {
  const open = useUpdateStore((s) => s.dialogOpen);
  const info = useUpdateStore((s) => s.info);
  const status = useUpdateStore((s) => s.downloadStatus);
  const pct = useUpdateStore((s) => s.downloadPct);
  const error = useUpdateStore((s) => s.downloadError);
  const checksums = useUpdateStore((s) => s.downloadChecksums);
  const unverified = useUpdateStore((s) => s.downloadUnverified);
  const cancelling = useUpdateStore((s) => s.downloadCancelling);
  if (!open || !info) return null;
  const notes = info.notes ?? "";
  const shown = shownNotes(notes);
  const { left, right } = footerButtons(status, info, checksums !== null, cancelling);
  return (
    <ModalFrame
      label="软件更新"
      onClose={() => useUpdateStore.getState().closeDialog()}
      zIndex={1300}
      backdropAttrs={{ "data-testid": "update-dialog-backdrop" }}
      cardStyle={{
        width: 460,
        maxWidth: "94%",
        border: `1px solid ${theme.line}`,
        boxShadow: "0 12px 40px rgba(0,0,0,0.22)",
        fontSize: 14,
        color: theme.ink,
      }}
    >
      <div style={{ fontSize: 15, fontWeight: 600, padding: "14px 18px", borderBottom: `1px solid ${theme.hairline}` }}>软件更新</div>
      <div style={{ padding: 18 }}>
        <div style={{ display: "flex", gap: 14, alignItems: "center" }}>
          <img src={LOGO_URL} alt="Kolve" width={46} height={46} style={{ borderRadius: 10, flex: "none" }} />
          <div>
            <div style={{ fontSize: 15, fontWeight: 600 }}>新版本的 Kolve 已发布</div>
            <div style={{ fontSize: 13, color: theme.ink2, lineHeight: 1.6 }}>
              Kolve <b>{displayVersion(info.latest)}</b> 可供下载，您当前版本 {displayVersion(info.current)}。
            </div>
          </div>
        </div>
        {notes.trim() !== "" && (
          <>
            <div style={{ fontSize: 12.5, color: theme.ink3, marginTop: 14, marginBottom: 6 }}>更新说明</div>
            <div
              data-testid="update-notes"
              style={{
                maxHeight: 200,
                overflow: "auto",
                border: `1px solid ${theme.line}`,
                borderRadius: 8,
                padding: "10px 12px",
                fontSize: 13,
                lineHeight: 1.7,
                background: "#fafbfc",
                whiteSpace: "pre-wrap",
                wordBreak: "break-word",
              }}
            >
              {shown.text}
            </div>
            {shown.cut && (
              <div data-testid="update-notes-cut" style={{ fontSize: 12, color: theme.ink3, marginTop: 4 }}>
                {notesCutText(notes.length)}
              </div>
            )}
          </>
        )}
        {status === "idle" && !info.url && (
          <div data-testid="update-no-link" style={{ fontSize: 12.5, color: theme.ink3, marginTop: 14 }}>
            {NO_LINK_REASON}
          </div>
        )}
        {status === "idle" && info.url && !isInstallerOffer(info) && (
          <div data-testid="update-page-only" style={{ fontSize: 12.5, color: theme.ink3, marginTop: 14 }}>
            {PAGE_ONLY_NOTE}
          </div>
        )}
        {status === "downloading" && <Progress pct={pct} />}
        {status === "done" && (
          <div style={{ fontSize: 13, color: theme.ink2, marginTop: 14 }}>
            ✓ 已下载到系统「下载」文件夹，点「打开安装包」继续安装。
            {unverified && (
              <div data-testid="update-unverified" style={{ color: theme.warn, marginTop: 4 }}>
                注意：更新清单未提供校验值，无法确认安装包的完整性，请确认来源可信后再打开。
              </div>
            )}
          </div>
        )}
        {status === "error" && <DownloadFailure error={error} checksums={checksums} color={ERROR_RED} />}
        {status === "error" && checksums !== null && (
          <div data-testid="update-failed-check" style={{ fontSize: 12.5, color: theme.ink2, marginTop: 8 }}>
            {FAILED_CHECK_NOTE}
          </div>
        )}
      </div>
      <div
        style={{
          display: "flex",
          gap: 9,
          alignItems: "center",
          padding: "12px 18px",
          borderTop: `1px solid ${theme.hairline}`,
        }}
      >
        {left}
        <div style={{ flex: 1 }} />
        {right}
      </div>
    </ModalFrame>
  );
}
