// The menu of the free layout button's long press: re-seed the free positions
// from one of the automatic layouts.
import { type ReactElement, useRef } from "react";
import { useModalFocus } from "../shell/useModalFocus";
import { ArrowsFromAxisDashedVertical, ArrowsToAxisDashedVertical, Rows2 } from "lucide-react";
import type { LayoutMode } from "../document/projectModel";
import { theme } from "../drawing/theme";

const ITEMS: { mode: LayoutMode; name: string; Icon: typeof Rows2 }[] = [
  { mode: "standard", name: "标准", Icon: ArrowsFromAxisDashedVertical },
  { mode: "compact", name: "紧凑", Icon: ArrowsToAxisDashedVertical },
  { mode: "double", name: "双排", Icon: Rows2 },
];

export function ReseedMenu({ x, y, onPick, onClose }: { x: number; y: number; onPick: (mode: LayoutMode) => void; onClose: () => void }): ReactElement {
  const box = useRef<HTMLDivElement>(null);
  useModalFocus(box, onClose);
  return (
    <>
      <div data-reseed-layer="" onClick={onClose} style={{ position: "fixed", inset: 0, zIndex: 1100, background: "transparent" }} />
      <div
        ref={box}
        role="menu"
        aria-label="按布局重排自由摆放"
        style={{
          position: "fixed",
          left: x,
          top: y,
          zIndex: 1101,
          minWidth: 150,
          background: "#fff",
          border: "1px solid #E0E5EC",
          borderRadius: 8,
          boxShadow: "0 10px 28px rgba(16,24,40,.16)",
          padding: 4,
          fontSize: 12.5,
        }}
      >
        <div style={{ padding: "4px 8px", fontSize: 11, color: theme.ink3 }}>按布局重排自由摆放</div>
        {ITEMS.map(({ mode, name, Icon }) => (
          <button
            key={mode}
            type="button"
            role="menuitem"
            className="kolve-ghost-btn"
            onClick={() => onPick(mode)}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 8,
              width: "100%",
              border: "none",
              background: "transparent",
              padding: "6px 8px",
              borderRadius: 6,
              cursor: "pointer",
              color: theme.ink,
              fontSize: 12.5,
              fontFamily: "inherit",
              textAlign: "left",
            }}
          >
            <Icon size={15} color={theme.ink2} />
            {"重置为" + name + "布局"}
          </button>
        ))}
      </div>
    </>
  );
}
