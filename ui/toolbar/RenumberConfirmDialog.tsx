// The question before the node ids are renumbered.
import type { ReactElement } from "react";
import { theme } from "../drawing/theme";
import { ModalFrame } from "../shell/ModalFrame";

const BRAND_GRADIENT = "linear-gradient(135deg, #C2338B, #8A2E9E)";

export function RenumberConfirmDialog({ onConfirm, onCancel }: { onConfirm: () => void; onCancel: () => void }): ReactElement {
  return (
    <ModalFrame
      label="整理编号"
      onClose={onCancel}
      zIndex={1200}
      backdropAttrs={{ "data-renumber-backdrop": "" }}
      cardStyle={{
        width: 360,
        maxWidth: "90vw",
        padding: "18px 20px 16px",
        boxShadow: "0 18px 48px rgba(16,24,40,.28)",
        color: theme.ink,
        fontSize: 13,
      }}
    >
      <div style={{ fontWeight: 700, fontSize: 15, marginBottom: 8 }}>整理编号？</div>
      <div style={{ lineHeight: 1.7, color: theme.ink2 }}>
        将把所有节点编号按<b>自上而下、从左到右</b>重排为连续（各类 M/X/D/C 各自从 1，顶事件不变）。此操作可撤销。
      </div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 16 }}>
        <button
          type="button"
          onClick={onCancel}
          style={{
            height: 30,
            padding: "0 14px",
            borderRadius: 7,
            border: `1px solid ${theme.line}`,
            background: "#fff",
            color: theme.ink2,
            cursor: "pointer",
          }}
        >
          取消
        </button>
        <button
          type="button"
          onClick={onConfirm}
          style={{
            height: 30,
            padding: "0 14px",
            borderRadius: 7,
            border: "none",
            background: BRAND_GRADIENT,
            color: "#fff",
            fontWeight: 600,
            cursor: "pointer",
          }}
        >
          整理编号
        </button>
      </div>
    </ModalFrame>
  );
}
