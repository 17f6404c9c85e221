// A modal box asking whether to save before closing.
import type { CSSProperties } from "react";
import { theme } from "../drawing/theme";
import { ModalFrame } from "./ModalFrame";

interface UnsavedChangesDialogProps {
  title: string;
  message?: string;
  onSave: () => void;
  onDiscard: () => void;
  onCancel: () => void;
}

/** The look of dialog buttons: `ink` is the filled primary one. */
export function dialogButtonStyle(kind: "ink" | "plain" | string): CSSProperties {
  const base: CSSProperties = { height: 32, borderRadius: 8, padding: "0 16px", fontSize: 13, cursor: "pointer" };
  return kind === "ink"
    ? { ...base, border: "none", background: theme.ink, color: "#fff" }
    : { ...base, border: `1px solid ${theme.line}`, background: "#fff", color: theme.ink2 };
}

export function UnsavedChangesDialog({ title, message = "关闭前是否保存改动？", onSave, onDiscard, onCancel }: UnsavedChangesDialogProps) {
  return (
    <ModalFrame
      label={title}
      onClose={onCancel}
      zIndex={100}
      cardStyle={{
        width: 380,
        borderRadius: 14,
        boxShadow: "0 12px 40px rgba(20,32,46,.22)",
        padding: "18px 18px 14px",
      }}
    >
      <div style={{ fontSize: 14.5, fontWeight: 600, color: theme.ink }}>{title}</div>
      <div style={{ fontSize: 13, color: theme.ink2, lineHeight: 1.6, marginTop: 8 }}>{message}</div>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 16 }}>
        <button type="button" style={dialogButtonStyle("plain")} onClick={onCancel}>
          取消
        </button>
        <button type="button" style={dialogButtonStyle("plain")} onClick={onDiscard}>
          不保存
        </button>
        <button type="button" style={dialogButtonStyle("ink")} onClick={onSave}>
          保存
        </button>
      </div>
    </ModalFrame>
  );
}
