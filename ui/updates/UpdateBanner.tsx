// The strip below the tab bar that announces a new version.
import { theme } from "../drawing/theme";
import { bannerVisible, displayVersion, useUpdateStore } from "./updateStore";

export function UpdateBanner() {
  const visible = useUpdateStore(bannerVisible);
  const latest = useUpdateStore((s) => s.info?.latest);
  if (!visible || latest == null) return null;
  const { openDialog, dismiss } = useUpdateStore.getState();
  return (
    <div
      role="status"
      data-testid="update-banner"
      style={{
        position: "relative",
        height: 30,
        flex: "none",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        gap: 6,
        background: theme.accentSoft,
        color: theme.ink,
        borderBottom: `1px solid ${theme.hairline}`,
        fontSize: 12.5,
        fontWeight: 600,
        userSelect: "none",
        WebkitUserSelect: "none",
      }}
    >
      <span>
        发现新版本 <b>{displayVersion(latest)}</b>
      </span>
      <span
        role="button"
        tabIndex={0}
        title="查看更新详情"
        style={{ color: theme.brand, cursor: "pointer" }}
        onClick={openDialog}
        onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && openDialog()}
      >
        · 查看 →
      </span>
      <button
        type="button"
        title="忽略"
        aria-label="忽略"
        onClick={dismiss}
        style={{
          position: "absolute",
          right: 12,
          border: "none",
          background: "transparent",
          color: theme.ink3,
          fontSize: 14,
          fontWeight: 400,
          cursor: "pointer",
          padding: 0,
        }}
      >
        ✕
      </button>
    </div>
  );
}
