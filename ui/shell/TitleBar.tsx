// The window's own title bar: brand mark, the 文件, 编辑 and 帮助 menus and
// the window buttons. The bar is a drag region: pressing it moves the window,
// a double click toggles maximised (menus and buttons excepted).
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { appWindow, dragRegion, NO_DRAG_ATTRIBUTE } from "../platform";
import { theme } from "../drawing/theme";
import { menuActions } from "./appActions";
import { requestWindowClose } from "./closeGuard";

interface MenuItem {
  label: string;
  accel?: string;
  run: () => void;
}

type MenuEntry = MenuItem | "rule";

interface Menu {
  label: string;
  items: MenuEntry[];
}

/** Runs the webview's own editing command on the focused element. */
function editCommand(command: "cut" | "copy" | "paste" | "selectAll"): () => void {
  return () => {
    try {
      document.execCommand(command);
    } catch {
      // the webview refused (for example paste without permission)
    }
  };
}

const TITLE_MENUS: Menu[] = [
  {
    label: "文件",
    items: [
      { label: "新建项目", accel: "Ctrl+N", run: menuActions.new },
      { label: "打开…", accel: "Ctrl+O", run: menuActions.open },
      { label: "保存", accel: "Ctrl+S", run: menuActions.save },
      "rule",
      { label: "导出…", accel: "Ctrl+E", run: menuActions.export },
    ],
  },
  {
    label: "编辑",
    items: [
      { label: "剪切", accel: "Ctrl+X", run: editCommand("cut") },
      { label: "复制", accel: "Ctrl+C", run: editCommand("copy") },
      { label: "粘贴", accel: "Ctrl+V", run: editCommand("paste") },
      "rule",
      { label: "全选", accel: "Ctrl+A", run: editCommand("selectAll") },
    ],
  },
  {
    label: "帮助",
    items: [
      { label: "使用帮助", run: menuActions["help:usage"] },
      { label: "官方网站", run: menuActions.website },
      "rule",
      { label: "关于 Kolve", run: menuActions.about },
      { label: "检查更新…", run: menuActions["check-update"] },
      "rule",
      { label: "隐私政策", run: menuActions["help:privacy"] },
      { label: "用户服务协议", run: menuActions["help:terms"] },
    ],
  },
];

const noDrag = { [NO_DRAG_ATTRIBUTE]: "" };

function BrandMark() {
  return (
    <svg width={17} height={15} viewBox="0 0 17 15" aria-hidden="true" style={{ flex: "none" }}>
      <path d="M8.5 1 L16 14 H1 Z" fill="none" stroke="#E24A8A" strokeWidth={1.8} strokeLinejoin="round" />
      <circle cx={8.5} cy={9.6} r={2.2} fill="#E24A8A" />
    </svg>
  );
}

function MenuPopup({ items, onDone }: { items: MenuEntry[]; onDone: () => void }) {
  const [hover, setHover] = useState(-1);
  return (
    <div
      role="menu"
      {...noDrag}
      style={{
        position: "absolute",
        top: 32,
        left: 0,
        minWidth: 190,
        background: "#fff",
        border: `1px solid ${theme.hairline}`,
        borderRadius: 8,
        boxShadow: "0 8px 24px rgba(20,32,46,.14)",
        padding: 5,
        zIndex: 1,
      }}
    >
      {items.map((item, i) =>
        item === "rule" ? (
          <div key={i} role="separator" style={{ height: 1, background: "#EEF0F4", margin: "5px 8px" }} />
        ) : (
          <div
            key={i}
            role="menuitem"
            onMouseEnter={() => setHover(i)}
            onMouseLeave={() => setHover(-1)}
            // keep the focus where it was, so cut, copy and paste act on that field
            onMouseDown={(e) => e.preventDefault()}
            onMouseUp={() => {
              onDone();
              item.run();
            }}
            style={{
              display: "flex",
              justifyContent: "space-between",
              gap: 28,
              padding: "6px 12px",
              fontSize: 13,
              color: theme.ink,
              borderRadius: 5,
              cursor: "default",
              whiteSpace: "nowrap",
              background: hover === i ? theme.accentSoft : "transparent",
            }}
          >
            <span>{item.label}</span>
            {item.accel && <span style={{ color: theme.ink3 }}>{item.accel}</span>}
          </div>
        ),
      )}
    </div>
  );
}

function WindowButton({ label, danger = false, onClick, children }: { label: string; danger?: boolean; onClick: () => void; children: ReactNode }) {
  const [hover, setHover] = useState(false);
  const style: CSSProperties = {
    width: 44,
    height: "100%",
    border: "none",
    display: "flex",
    alignItems: "center",
    justifyContent: "center",
    background: hover ? (danger ? "#E5484D" : "rgba(20,32,46,.07)") : "transparent",
    color: hover ? (danger ? "#fff" : theme.ink) : theme.ink2,
    cursor: "default",
  };
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      style={style}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function TitleBar() {
  const [open, setOpen] = useState<number | null>(null);
  const barRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (open === null) return;
    const onDown = (e: MouseEvent) => {
      if (barRef.current && !barRef.current.contains(e.target as Node)) setOpen(null);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(null);
    };
    document.addEventListener("mousedown", onDown, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  const ignore = () => {};

  return (
    <div
      ref={barRef}
      {...dragRegion}
      style={{
        height: 34,
        flex: "none",
        display: "flex",
        alignItems: "center",
        background: "#EDEFF3",
        borderBottom: "1px solid #E2E5EC",
        userSelect: "none",
        WebkitUserSelect: "none",
        position: "relative",
        zIndex: 50,
        paddingLeft: 12,
      }}
    >
      <BrandMark />
      <div style={{ display: "flex", alignItems: "center", marginLeft: 10, gap: 2 }}>
        {TITLE_MENUS.map((menu, i) => (
          <div key={menu.label} style={{ position: "relative" }}>
            <button
              type="button"
              aria-haspopup="menu"
              aria-expanded={open === i}
              // the focused field keeps its focus and selection for 剪切, 复制 and 粘贴
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => setOpen(open === i ? null : i)}
              onMouseEnter={() => {
                if (open !== null && open !== i) setOpen(i);
              }}
              style={{
                fontSize: 13,
                color: theme.ink2,
                padding: "4px 10px",
                borderRadius: 6,
                border: "none",
                background: open === i ? "#E0E3EB" : "transparent",
                cursor: "default",
                fontFamily: "inherit",
              }}
            >
              {menu.label}
            </button>
            {open === i && <MenuPopup items={menu.items} onDone={() => setOpen(null)} />}
          </div>
        ))}
      </div>
      <div style={{ flex: 1, alignSelf: "stretch" }} />
      <div style={{ display: "flex", alignSelf: "stretch" }}>
        <WindowButton label="最小化" onClick={() => void appWindow.minimize().catch(ignore)}>
          <svg width={10} height={10} viewBox="0 0 10 10" aria-hidden="true">
            <rect x={0} y={4.5} width={10} height={1} fill="currentColor" />
          </svg>
        </WindowButton>
        <WindowButton label="最大化" onClick={() => void appWindow.toggleMaximize().catch(ignore)}>
          <svg width={10} height={10} viewBox="0 0 10 10" aria-hidden="true">
            <rect x={0.5} y={0.5} width={9} height={9} fill="none" stroke="currentColor" />
          </svg>
        </WindowButton>
        <WindowButton label="关闭" danger onClick={requestWindowClose}>
          <svg width={10} height={10} viewBox="0 0 10 10" aria-hidden="true">
            <path d="M0.5 0.5 L9.5 9.5 M9.5 0.5 L0.5 9.5" stroke="currentColor" strokeWidth={1.1} />
          </svg>
        </WindowButton>
      </div>
    </div>
  );
}
