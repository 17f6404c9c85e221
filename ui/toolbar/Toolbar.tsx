// The strip of icon buttons above the editing area: files, undo and redo, the
// drawing switches, layouts and node sizes, transfer blocks, renumbering, the
// analysis settings, compute, export and the view switch.
import { useEffect, useState, type ReactElement } from "react";
import {
  AlignStartHorizontal,
  ArrowsFromAxisDashedVertical,
  ArrowsToAxisDashedVertical,
  Captions,
  Download,
  FolderOpen,
  Gauge,
  ListOrdered,
  Maximize2,
  Minimize2,
  Move,
  Play,
  RectangleHorizontal,
  Redo2,
  Rows2,
  Save,
  Square,
  Triangle,
  Undo2,
} from "lucide-react";
import { useDocumentStore } from "../document/documentStore";
import type { LayoutMode, NodeSize, Project } from "../document/projectModel";
import { hasOwn } from "../document/treeModel";
import { hasDynamicGates } from "../document/treeClassify";
import { arrangeBreakBlocks } from "../drawing/treeLayout";
import { theme } from "../drawing/theme";
import { useShallow } from "zustand/react/shallow";
import { useUiStore } from "../shell/uiStore";
import { AnalysisSettings } from "../results/views/AnalysisSettings";
import { DynamicBadge } from "../results/views/DynamicBadge";
import { ToggleButton, ToolbarButton, ToolbarSeparator } from "./ToolbarButton";
import { ViewModeSwitch } from "./ViewModeSwitch";
import { RenumberConfirmDialog } from "./RenumberConfirmDialog";
import { ReseedMenu } from "./ReseedMenu";
import { useLongPress } from "./useLongPress";
import { keyOf } from "../shell/keyNames";
import { isDocumentField } from "../document/typingGroup";

const ICON = 17;

const LAYOUTS: { mode: Exclude<LayoutMode, "free">; label: string; Icon: typeof Move }[] = [
  { mode: "standard", label: "标准布局：常规间距", Icon: ArrowsFromAxisDashedVertical },
  { mode: "compact", label: "紧凑布局：收紧横向间距", Icon: ArrowsToAxisDashedVertical },
  { mode: "double", label: "双排布局：宽门叶子折两排、宽度砍半", Icon: Rows2 },
];
const FREE_LABEL = "自由布局：拖拽摆放节点";
const FREE_HINT = "（长按：按标准/紧凑/双排重排）";

const SIZES: { size: NodeSize; label: string; Icon: typeof Move }[] = [
  { size: "narrow", label: "节点大小：窄", Icon: Minimize2 },
  { size: "standard", label: "节点大小：标准", Icon: Square },
  { size: "wide", label: "节点大小：宽", Icon: Maximize2 },
  { size: "xwide", label: "节点大小：更宽", Icon: RectangleHorizontal },
];

/** Some break belongs to a node that is an intermediate event now. */
export function hasIntermediateBreaks(project: Project): boolean {
  const nodes = project.tree.nodes;
  return Object.keys(project.breaks ?? {}).some((id) => hasOwn(nodes, id) && nodes[id].kind === "intermediate");
}

export function canRenumber(project: Project): boolean {
  let n = 0;
  for (const id in project.tree.nodes) if (hasOwn(project.tree.nodes, id) && ++n > 1) return true;
  return false;
}

/** What the toolbar shows of the active document: it draws again only when one of these changes, not on every edit. */
function useToolbarView() {
  return useDocumentStore(
    useShallow((s) => {
      const doc = s.docs[s.activeId];
      if (!doc) return null;
      const project = doc.project;
      return {
        model: doc.viewMode !== "analysis",
        layoutMode: project.layoutMode ?? "standard",
        nodeSize: project.nodeSize ?? "standard",
        transfer: doc.displayMode === "transfer",
        computing: doc.computing,
        hasResult: doc.result !== null,
        breaks: hasIntermediateBreaks(project),
        renumber: canRenumber(project),
        dynamic: hasDynamicGates(project),
        solveMethod: project.solveMethod ?? "auto",
      };
    }),
  );
}

function isTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.tagName !== "string") return false;
  return el.tagName === "INPUT" || el.tagName === "TEXTAREA" || el.tagName === "SELECT" || el.isContentEditable;
}

/**
 * Ctrl+Z undoes and Ctrl+Shift+Z redoes while the toolbar is shown. In a field whose typing is
 * document edits (names, numbers) they undo that typing, one step per visit of the field; other
 * text fields keep their own keys.
 */
function useUndoKeys() {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.altKey || e.metaKey || keyOf(e) !== "z") return;
      if (isTextField(e.target) && !isDocumentField(e.target)) return;
      e.preventDefault();
      if (e.shiftKey) useDocumentStore.getState().redo();
      else useDocumentStore.getState().undo();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

function FreeLayoutButton({ pressed, menuOpen, onMenu }: { pressed: boolean; menuOpen: boolean; onMenu: (x: number, y: number) => void }): ReactElement {
  const press = useLongPress(
    () => useDocumentStore.getState().setLayoutMode("free"),
    (rect) => onMenu(rect.left, rect.bottom + 4),
  );
  return (
    <ToggleButton label={FREE_LABEL + FREE_HINT} ariaLabel={FREE_LABEL} pressed={pressed} suppress={menuOpen} onClick={() => {}} buttonProps={press}>
      <Move size={ICON} />
    </ToggleButton>
  );
}

/** Undo and redo, drawn again on their own when an edit makes one of them available or not. */
function UndoRedoButtons(): ReactElement {
  const canUndo = useDocumentStore((s) => (s.docs[s.activeId]?.past.length ?? 0) > 0);
  const canRedo = useDocumentStore((s) => (s.docs[s.activeId]?.future.length ?? 0) > 0);
  const store = useDocumentStore.getState;
  return (
    <>
      <ToolbarButton label="撤销（Ctrl+Z）" disabled={!canUndo} onClick={() => store().undo()}>
        <Undo2 size={ICON} />
      </ToolbarButton>
      <ToolbarButton label="重做（Ctrl+Shift+Z）" disabled={!canRedo} onClick={() => store().redo()}>
        <Redo2 size={ICON} />
      </ToolbarButton>
    </>
  );
}

export function Toolbar(): ReactElement | null {
  const doc = useToolbarView();
  const showNodeProbs = useUiStore((s) => s.showNodeProbs);
  const nameInCircle = useUiStore((s) => s.nameInCircle);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [renumbering, setRenumbering] = useState(false);
  useUndoKeys();
  if (!doc) return null;

  const store = useDocumentStore.getState;
  const ui = useUiStore.getState;
  const { model, layoutMode, nodeSize, transfer } = doc;
  const computeLabel = doc.computing ? "计算中…" : model ? "计算" : "重新计算";

  const confirmRenumber = () => {
    const { count, map } = store().renumber();
    setRenumbering(false);
    if (count === 0) {
      ui().showToast({ message: "编号已连续，无需整理" });
      return;
    }
    ui().showToast({ message: "已整理编号 · 重排 " + count + " 个", actionLabel: "撤销", onAction: () => store().undo() });
    ui().flashNodes(map);
  };

  return (
    <div
      role="toolbar"
      aria-label="工具栏"
      style={{
        display: "flex",
        alignItems: "center",
        gap: 2,
        height: 40,
        flex: "none",
        padding: "0 10px",
        borderBottom: `1px solid ${theme.line}`,
        background: "#fff",
      }}
    >
      <ToolbarButton
        label="打开（Ctrl+O）"
        align="left"
        onClick={() =>
          void store()
            .openProject()
            .catch(() => {})
        }
      >
        <FolderOpen size={ICON} />
      </ToolbarButton>
      <ToolbarButton
        label="保存（Ctrl+S）"
        onClick={() =>
          void store()
            .saveProject()
            .catch(() => {})
        }
      >
        <Save size={ICON} />
      </ToolbarButton>
      <ToolbarSeparator />
      <UndoRedoButtons />
      {model ? (
        <>
          <ToolbarSeparator />
          <ToggleButton
            ariaLabel="转移符号"
            label={transfer ? "转移符号：开（点击切回每处画全）" : "转移符号：共享中间事件只画一次，其余处用 ▷ 三角引用"}
            pressed={transfer}
            onClick={() => store().toggleDisplayMode()}
          >
            <Triangle size={17} />
          </ToggleButton>
          <ToggleButton
            ariaLabel="节点概率标注"
            label={
              showNodeProbs
                ? doc.hasResult
                  ? "节点概率标注：开（点击关闭）"
                  : "节点概率标注：开 · 尚无计算结果，点「计算」后标出（点击关闭）"
                : "节点概率标注：在每个节点上标失效概率（需先计算）"
            }
            pressed={showNodeProbs}
            onClick={() => {
              ui().setShowNodeProbs(!showNodeProbs);
              // Switched on before any result: say why the nodes show nothing yet.
              if (!showNodeProbs && !doc.hasResult) ui().showToast({ message: "尚无计算结果：点「计算」后节点上会标出失效概率" });
            }}
          >
            <Gauge size={17} />
          </ToggleButton>
          <ToggleButton
            ariaLabel="事件名画在符号内"
            label={nameInCircle ? "事件名画在符号内：开（点击改回名在符号下）" : "事件名画在符号内：把基本/未展开事件名显示在符号内部"}
            pressed={nameInCircle}
            onClick={() => ui().setNameInCircle(!nameInCircle)}
          >
            <Captions size={17} />
          </ToggleButton>
          <ToolbarSeparator />
          {LAYOUTS.map(({ mode, label, Icon }) => (
            <ToggleButton key={mode} label={label} pressed={layoutMode === mode} onClick={() => store().setLayoutMode(mode)}>
              <Icon size={ICON} />
            </ToggleButton>
          ))}
          <FreeLayoutButton pressed={layoutMode === "free"} menuOpen={menu !== null} onMenu={(x, y) => setMenu({ x, y })} />
          {SIZES.map(({ size, label, Icon }) => (
            <ToggleButton key={size} label={label} pressed={nodeSize === size} onClick={() => store().setNodeSize(size)}>
              <Icon size={ICON} />
            </ToggleButton>
          ))}
          <ToolbarSeparator />
          {doc.breaks ? (
            <ToolbarButton
              label="整理断块：断块排到主图右侧、顶部对齐"
              onClick={() => {
                const active = store().docs[store().activeId];
                if (active) store().arrangeBreaks(arrangeBreakBlocks(active.project, active.displayMode));
              }}
            >
              <AlignStartHorizontal size={ICON} />
            </ToolbarButton>
          ) : null}
          <ToolbarButton label="整理编号：按自上而下、从左到右重排为连续编号" disabled={!doc.renumber} onClick={() => setRenumbering(true)}>
            <ListOrdered size={ICON} />
          </ToolbarButton>
        </>
      ) : null}
      <span style={{ flex: 1 }} />
      {doc.dynamic ? <DynamicBadge method={doc.solveMethod} /> : null}
      <span style={{ marginLeft: 6 }}>
        <AnalysisSettings />
      </span>
      <ToolbarButton label={computeLabel} align="right" disabled={doc.computing} pulse={doc.computing} onClick={() => void store().compute()}>
        <Play size={ICON} />
      </ToolbarButton>
      <ToolbarButton label={model ? "导出（图 / 表）" : "导出报告（.docx）"} align="right" onClick={() => ui().setExportOpen(true)}>
        <Download size={ICON} />
      </ToolbarButton>
      <ToolbarSeparator margin="0 4px" />
      <ViewModeSwitch />
      {renumbering ? <RenumberConfirmDialog onConfirm={confirmRenumber} onCancel={() => setRenumbering(false)} /> : null}
      {menu ? (
        <ReseedMenu
          x={menu.x}
          y={menu.y}
          onClose={() => setMenu(null)}
          onPick={(mode) => {
            store().reseedFreeFrom(mode);
            setMenu(null);
          }}
        />
      ) : null}
    </div>
  );
}
