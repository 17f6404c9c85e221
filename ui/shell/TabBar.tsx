// The strip of project tabs: switch, drag to reorder, close (asking first
// when there are unsaved changes), "+" for a new project, and the tab keys.
import { useEffect, useState } from "react";
import { dragRegion, NO_DRAG_ATTRIBUTE } from "../platform";
import { tabTitle, useDocumentStore } from "../document/documentStore";
import { useChatActivity } from "../document/chatLink";
import { theme } from "../drawing/theme";
import { tabShortcut } from "./appActions";
import { requestCloseTab } from "./closeGuard";

const noDrag = { [NO_DRAG_ATTRIBUTE]: "" };

function TreeIcon() {
  return (
    <svg width={15} height={14} viewBox="0 0 15 14" aria-hidden="true" style={{ opacity: 0.65, flex: "none" }}>
      <rect x={4.5} y={0.5} width={6} height={4} rx={1} fill="none" stroke="currentColor" />
      <path d="M7.5 4.5 V7 M3 7 H12 M3 7 V9 M12 7 V9" fill="none" stroke="currentColor" />
      <circle cx={3} cy={11} r={2} fill="none" stroke="currentColor" />
      <circle cx={12} cy={11} r={2} fill="none" stroke="currentColor" />
    </svg>
  );
}

function Tab({ docId, index }: { docId: string; index: number }) {
  // the title and the dirty mark, not the document: an edit of the tree leaves the tab as it is
  const title = useDocumentStore((s) => (s.docs[docId] ? tabTitle(s.docs[docId]) : null));
  const dirty = useDocumentStore((s) => s.docs[docId]?.dirty === true);
  const isActive = useDocumentStore((s) => s.activeId === docId);
  const streaming = useChatActivity((s) => s.streaming[docId] === true);
  const [dropTarget, setDropTarget] = useState(false);
  if (title === null) return null;
  return (
    <div
      role="tab"
      aria-selected={isActive}
      title={title}
      {...noDrag}
      draggable
      onDragStart={(e) => {
        e.dataTransfer.setData("text/x-kolve-tab", String(index));
        e.dataTransfer.effectAllowed = "move";
      }}
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes("text/x-kolve-tab")) {
          e.preventDefault();
          setDropTarget(true);
        }
      }}
      onDragLeave={() => setDropTarget(false)}
      onDrop={(e) => {
        setDropTarget(false);
        const from = Number(e.dataTransfer.getData("text/x-kolve-tab"));
        if (Number.isInteger(from)) useDocumentStore.getState().reorderTabs(from, index);
      }}
      tabIndex={0}
      onClick={() => useDocumentStore.getState().switchTab(docId)}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
        e.preventDefault();
        useDocumentStore.getState().switchTab(docId);
      }}
      style={{
        minWidth: 90,
        maxWidth: 180,
        height: "100%",
        flex: "none",
        display: "flex",
        alignItems: "center",
        gap: 7,
        padding: "0 8px 0 12px",
        fontSize: 12.5,
        borderRight: "1px solid rgba(20,32,46,.06)",
        background: isActive ? "#fff" : "#D3D9E1",
        color: isActive ? theme.ink : theme.ink3,
        boxShadow: isActive ? "inset 0 2px 0 #E39BC7" : dropTarget ? "inset 2px 0 0 #E39BC7" : "none",
        cursor: "default",
        userSelect: "none",
        WebkitUserSelect: "none",
      }}
    >
      <TreeIcon />
      <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{title}</span>
      {streaming ? (
        <span
          className="kolve-spin"
          role="img"
          aria-label="AI 运行中"
          style={{
            width: 12,
            height: 12,
            flex: "none",
            borderRadius: "50%",
            border: "2px solid #c3cad3",
            borderTopColor: theme.accent,
          }}
        />
      ) : dirty ? (
        <span role="img" aria-label="未保存" style={{ width: 8, height: 8, flex: "none", borderRadius: "50%", background: theme.ink2 }} />
      ) : null}
      <button
        type="button"
        aria-label={"关闭 " + title}
        onClick={(e) => {
          e.stopPropagation();
          requestCloseTab(docId);
        }}
        style={{
          width: 16,
          height: 16,
          flex: "none",
          padding: 0,
          border: "none",
          borderRadius: 4,
          background: "transparent",
          color: theme.ink3,
          fontSize: 10,
          lineHeight: "16px",
          cursor: "default",
        }}
      >
        ✕
      </button>
    </div>
  );
}

export function TabBar() {
  const order = useDocumentStore((s) => s.order);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const shortcut = tabShortcut(e);
      if (!shortcut) return;
      const s = useDocumentStore.getState();
      const ids = s.order.filter((id) => s.docs[id]);
      const at = ids.indexOf(s.activeId);
      e.preventDefault();
      switch (shortcut.kind) {
        case "new":
          s.newTab();
          break;
        case "close":
          if (s.docs[s.activeId]) requestCloseTab(s.activeId);
          break;
        case "goto":
          if (shortcut.index < ids.length) s.switchTab(ids[shortcut.index]);
          break;
        case "next":
          if (ids.length > 0) s.switchTab(ids[(at + 1) % ids.length]);
          break;
        case "previous":
          if (ids.length > 0) s.switchTab(ids[(at - 1 + ids.length) % ids.length]);
          break;
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <div
      role="tablist"
      {...dragRegion}
      style={{
        height: 38,
        flex: "none",
        display: "flex",
        alignItems: "stretch",
        background: "#DFE4EA",
        paddingLeft: 8,
        overflowX: "auto",
        overflowY: "hidden",
      }}
    >
      {order.map((id, i) => (
        <Tab key={id} docId={id} index={i} />
      ))}
      <button
        type="button"
        aria-label="新建标签"
        title="新建标签"
        onClick={() => useDocumentStore.getState().newTab()}
        style={{
          width: 34,
          flex: "none",
          border: "none",
          background: "transparent",
          fontSize: 17,
          color: theme.ink3,
          cursor: "default",
        }}
      >
        +
      </button>
    </div>
  );
}
