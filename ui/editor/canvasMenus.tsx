// Menus of the canvas: the node menu with its add, reference, break and FDEP
// entries, the wire menu after a drop and the background menu.
import { Trash2 } from "lucide-react";
import { type CSSProperties, type ReactElement, type RefObject, useEffect, useLayoutEffect, useRef, useState } from "react";
import { keyOf } from "../shell/keyNames";
import type { AddableKind } from "../document/nodeEdits";
import type { GateSpec, Project } from "../document/treeModel";
import { isGateNode, nodeOf } from "../document/treeModel";
import { INHIBIT_FULL_REASON, inputRefusal, isInhibitFull } from "../document/connectionRules";
import { GatePalette } from "./canvasDialogs";
import { nodeMenuPosition } from "./canvasGeometry";
import { theme } from "../drawing/theme";
import { useModalFocus } from "../shell/useModalFocus";
import { useStayInView } from "../shell/useStayInView";

export interface NodeMenuActions {
  addChild(kind: AddableKind): void;
  addGateChild(spec: GateSpec): void;
  openLinkPicker(mode: "dependent" | "trigger"): void;
  aiExpand(mode: "direct" | "full"): void;
  toggleBreak(): void;
  createFloatingFDEP(): void;
  addTriggerEvent(): void;
  addTriggerGate(): void;
  deleteFdep(): void;
  close(): void;
}

const PALETTE_LEFT = 200;

const menuBox: CSSProperties = {
  position: "absolute",
  width: 208,
  background: "#fff",
  border: `1px solid ${theme.line}`,
  borderRadius: 8,
  boxShadow: "0 8px 22px rgba(0,0,0,.14)",
  padding: 4,
  zIndex: 40,
  fontSize: 12.5,
  boxSizing: "border-box",
};

function Entry({
  text,
  onClick,
  disabled,
  reason,
  accent,
  suffix,
  onHover,
  icon,
  onKeyDown,
}: {
  text: string;
  onClick: () => void;
  disabled?: string | false;
  reason?: string;
  accent?: boolean;
  suffix?: string;
  onHover?: (on: boolean) => void;
  onKeyDown?: (e: React.KeyboardEvent) => void;
  /** An icon of the icon library before the text (emoji show as boxes without an emoji font). */
  icon?: ReactElement;
}): ReactElement {
  return (
    <button
      type="button"
      onKeyDown={onKeyDown}
      role="menuitem"
      aria-disabled={disabled ? true : undefined}
      title={disabled ? (reason ?? disabled) : undefined}
      onClick={() => {
        if (!disabled) onClick();
      }}
      onPointerEnter={() => onHover?.(true)}
      onPointerLeave={() => onHover?.(false)}
      style={{
        display: "flex",
        width: "100%",
        border: "none",
        background: "none",
        padding: "6px 8px",
        borderRadius: 5,
        font: "inherit",
        textAlign: "left",
        cursor: disabled ? "default" : "pointer",
        color: disabled ? "#B4BCC8" : accent ? theme.accent : theme.ink,
      }}
    >
      {icon ? (
        <span aria-hidden="true" style={{ display: "inline-flex", alignItems: "center", marginRight: 5 }}>
          {icon}
        </span>
      ) : null}
      <span style={{ flex: 1 }}>{text}</span>
      {suffix ? <span aria-hidden="true">{suffix}</span> : null}
    </button>
  );
}

const heading = (text: string) => <div style={{ fontSize: 10.5, color: theme.ink3, padding: "6px 8px 2px" }}>{text}</div>;
const divider = <div style={{ height: 1, background: theme.hairline, margin: "4px 0" }} />;

interface NodeMenuProps {
  project: Project;
  nodeId: string;
  x: number;
  y: number;
  canvasW: number;
  canvasH: number;
  actions: NodeMenuActions;
}

export function NodeMenu({ project, nodeId, x, y, canvasW, canvasH, actions }: NodeMenuProps): ReactElement | null {
  const node = nodeOf(project, nodeId);
  const box = useRef<HTMLDivElement>(null);
  const [palette, setPalette] = useState(false);
  const leaveTimer = useRef<number | null>(null);
  // Kept inside the canvas by its own height, so that a short menu (a full INHIBIT gate's,
  // an event's) opens at the pointer; the usual heights stand in until it is measured.
  const [measuredH, setMeasuredH] = useState<number | null>(null);
  const menuH = measuredH ?? (node?.kind === "intermediate" ? 400 : 356);
  const pos = nodeMenuPosition(x, y, canvasW, canvasH, menuH);
  useModalFocus(box, actions.close);
  const paletteBox = useRef<HTMLDivElement>(null);
  // The palette opens to the right of the menu, or to its left where the canvas ends.
  const paletteShift = useStayInView(paletteBox, palette, (width) => -(PALETTE_LEFT + width + 4));
  useLayoutEffect(() => {
    const h = box.current?.offsetHeight;
    if (h && h !== measuredH) setMeasuredH(h);
  });
  const menuShift = useStayInView(box, `${x},${y},${canvasW},${canvasH},${menuH}`);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) actions.close();
    };
    const onMove = (e: PointerEvent) => {
      const el = box.current;
      if (!el) return;
      const r = el.getBoundingClientRect();
      const host = el.offsetParent?.getBoundingClientRect() ?? { left: 0, top: 0 };
      const ax = host.left + x;
      const ay = host.top + y;
      const side = paletteBox.current?.getBoundingClientRect();
      const x0 = Math.min(r.left, side ? side.left : r.left, ax) - 28;
      const x1 = Math.max(r.right, side ? side.right : r.right, ax) + 28;
      const y0 = Math.min(r.top, ay) - 28;
      const y1 = Math.max(r.bottom, ay) + 28;
      if (e.clientX < x0 || e.clientX > x1 || e.clientY < y0 || e.clientY > y1) actions.close();
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("pointermove", onMove);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("pointermove", onMove);
    };
  }, [actions, x, y, palette]);
  if (!node) return null;
  const run = (f: () => void) => () => {
    f();
    actions.close();
  };
  const hoverPalette = (on: boolean) => {
    if (leaveTimer.current !== null) window.clearTimeout(leaveTimer.current);
    leaveTimer.current = null;
    if (on) setPalette(true);
    else leaveTimer.current = window.setTimeout(() => setPalette(false), 260);
  };
  let body: ReactElement;
  const floatingRoot = !!project.floatingRoots && Object.prototype.hasOwnProperty.call(project.floatingRoots, nodeId);
  if (isGateNode(node) && node.gate?.type === "fdep" && floatingRoot) {
    body = (
      <>
        {heading("触发事件")}
        <Entry text="引用事件…" onClick={run(() => actions.openLinkPicker("trigger"))} />
        <Entry text="基本事件" onClick={run(actions.addTriggerEvent)} />
        <Entry text="中间事件" onClick={run(actions.addTriggerGate)} />
        {heading("从属事件")}
        <Entry text="引用事件…" onClick={run(() => actions.openLinkPicker("dependent"))} />
        {divider}
        <Entry text="删除此 FDEP" icon={<Trash2 size={13} />} accent onClick={run(actions.deleteFdep)} />
      </>
    );
  } else if (isGateNode(node)) {
    const refused = (kind: AddableKind) => inputRefusal(node, kind) ?? false;
    const spare = refused("intermediate");
    body = (
      <>
        {isInhibitFull(node) ? (
          <div style={{ padding: "8px", color: theme.ink3 }}>{INHIBIT_FULL_REASON}</div>
        ) : (
          <>
            {heading("添加子节点")}
            <div style={{ position: "relative" }}>
              <Entry
                text="中间事件"
                suffix="▸"
                disabled={spare}
                onClick={run(() => actions.addChild("intermediate"))}
                onHover={spare ? undefined : hoverPalette}
                onKeyDown={(e) => {
                  // → opens the palette from the keyboard; Escape there closes it again.
                  if (!spare && keyOf(e) === "ArrowRight") {
                    e.preventDefault();
                    setPalette(true);
                  }
                }}
              />
              {palette && !spare ? (
                <div
                  ref={paletteBox}
                  style={{ position: "absolute", left: PALETTE_LEFT, top: 0, ...paletteShift }}
                  onPointerEnter={() => hoverPalette(true)}
                  onPointerLeave={() => hoverPalette(false)}
                >
                  <PaletteFocus box={paletteBox} onClose={() => setPalette(false)} />
                  <GatePalette onPick={(spec) => run(() => actions.addGateChild(spec))()} />
                </div>
              ) : null}
            </div>
            <Entry text="基本事件" disabled={refused("basic")} onClick={run(() => actions.addChild("basic"))} />
            <Entry text="未展开事件" disabled={refused("undeveloped")} onClick={run(() => actions.addChild("undeveloped"))} />
            <Entry text="屋形事件" disabled={refused("house")} onClick={run(() => actions.addChild("house"))} />
            <Entry text="引用已有节点…" onClick={run(() => actions.openLinkPicker("dependent"))} />
            {divider}
            <Entry text="✦ AI 展开一层" accent disabled={spare} onClick={run(() => actions.aiExpand("direct"))} />
            <Entry text="✦ AI 补全整棵子树" accent disabled={spare} onClick={run(() => actions.aiExpand("full"))} />
            <div style={{ display: "flex", gap: 10, padding: "4px 8px", fontSize: 10.5, color: theme.ink3 }}>
              <span>⇥ 加同级</span>
              <span>⏎ 加子级</span>
            </div>
          </>
        )}
        {node.kind === "intermediate" ? (
          <>
            {divider}
            <Entry
              text={project.breaks && Object.prototype.hasOwnProperty.call(project.breaks, nodeId) ? "取消断开" : "在此断开（转移）"}
              onClick={run(actions.toggleBreak)}
            />
          </>
        ) : null}
      </>
    );
  } else {
    body = <Entry text="以此为从属新建功能相关门" onClick={run(actions.createFloatingFDEP)} />;
  }
  return (
    <div ref={box} role="menu" aria-label="节点菜单" data-kolve-menu="" style={{ ...menuBox, left: pos.left, top: pos.top, ...menuShift }}>
      {body}
    </div>
  );
}

/** The open palette takes the focus like a menu of its own: Tab stays in it, Escape closes only it. */
function PaletteFocus({ box, onClose }: { box: RefObject<HTMLDivElement | null>; onClose: () => void }): null {
  useModalFocus(box, onClose);
  return null;
}

export function WireMenu({
  x,
  y,
  onMove,
  onLink,
  onClose,
}: {
  x: number;
  y: number;
  onMove: () => void;
  onLink: () => void;
  onClose: () => void;
}): ReactElement {
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, onClose);
  const shift = useStayInView(box, `${x},${y}`);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [onClose]);
  return (
    <div ref={box} role="menu" aria-label="连线菜单" data-kolve-menu="" style={{ ...menuBox, width: 120, left: x, top: y, ...shift }}>
      <Entry text="移动" onClick={onMove} />
      <Entry text="引用" onClick={onLink} />
    </div>
  );
}

export function BackgroundMenu({ left, top, onCreate, onClose }: { left: number; top: number; onCreate: () => void; onClose: () => void }): ReactElement {
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, onClose);
  const shift = useStayInView(box, `${left},${top}`);
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [onClose]);
  return (
    <div ref={box} role="menu" aria-label="画布菜单" data-kolve-menu="" style={{ ...menuBox, width: 196, left, top, ...shift }}>
      <Entry text="新建功能相关门（FDEP）" onClick={onCreate} />
    </div>
  );
}
