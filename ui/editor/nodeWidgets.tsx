// Small controls the property panel is built from, reused by the result
// views and the export dialog: delete confirmation, gate picker, numeric
// input, segmented control and vote k editor. The node id editor has its own
// file.
import { type CSSProperties, type InputHTMLAttributes, type ReactElement, type ReactNode, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { GateTypeName } from "../document/treeModel";
import { gateTypeName } from "../document/nodeFacts";
import { MONO_FONT, theme } from "../drawing/theme";
import { GateSymbol } from "../drawing/nodeSymbols";
import { DOCUMENT_FIELD, typeInField } from "../document/typingGroup";
import { useModalFocus } from "../shell/useModalFocus";

export function chipStyle(active: boolean): CSSProperties {
  return {
    padding: "1px 7px",
    borderRadius: 5,
    font: "inherit",
    whiteSpace: "nowrap",
    cursor: "pointer",
    fontWeight: active ? 600 : undefined,
    border: `1px solid ${active ? theme.accent : "transparent"}`,
    color: active ? theme.accent : theme.ink3,
    background: active ? theme.accentSoft : "transparent",
  };
}

/** null for no items, f of the first item when all agree, else "mixed". */
export function commonValue<T, V>(items: readonly T[], f: (item: T) => V): V | "mixed" | null {
  if (items.length === 0) return null;
  const first = f(items[0]);
  for (let i = 1; i < items.length; i++) if (f(items[i]) !== first) return "mixed";
  return first;
}

// ---------------------------------------------------------------------------
// Delete confirmation

interface DeleteConfirmDialogProps {
  title: string;
  desc?: string;
  onDeleteSubtree: () => void;
  onKeepChildren?: () => void;
  onCancel: () => void;
  confirmLabel?: string;
}

const dialogButton: CSSProperties = {
  padding: "8px 12px",
  borderRadius: 6,
  font: "inherit",
  fontSize: 13,
  cursor: "pointer",
};

export function DeleteConfirmDialog({
  title,
  desc,
  onDeleteSubtree,
  onKeepChildren,
  onCancel,
  confirmLabel = "删除整棵子树",
}: DeleteConfirmDialogProps): ReactElement {
  const card = useRef<HTMLDivElement>(null);
  useModalFocus(card, onCancel);
  return (
    <div
      style={{ position: "fixed", inset: 0, background: "rgba(20,26,38,.32)", zIndex: 1000, display: "grid", placeItems: "center" }}
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label="删除确认"
        style={{ outline: "none", width: 360, background: "#fff", borderRadius: 10, padding: 18, boxShadow: "0 10px 30px rgba(0,0,0,.2)" }}
      >
        <div style={{ fontSize: 15, fontWeight: 700, color: theme.ink, marginBottom: 6 }}>{title}</div>
        {desc ? <div style={{ fontSize: 13, color: theme.ink2, marginBottom: 14 }}>{desc}</div> : null}
        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          <button type="button" style={{ ...dialogButton, background: "#B0403A", color: "#fff", border: "none" }} onClick={onDeleteSubtree}>
            {onKeepChildren ? "删除整棵子树" : confirmLabel}
          </button>
          {onKeepChildren ? (
            <button type="button" style={{ ...dialogButton, background: "#fff", color: theme.ink, border: `1px solid ${theme.line}` }} onClick={onKeepChildren}>
              只删本节点，子节点上挂父级
            </button>
          ) : null}
          <button type="button" style={{ ...dialogButton, background: "none", border: "none", color: theme.ink2 }} onClick={onCancel}>
            取消
          </button>
        </div>
      </div>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Gate picker

const STATIC_GATES: { type: GateTypeName; text: string }[] = [
  { type: "and", text: "与门" },
  { type: "or", text: "或门" },
  { type: "vote", text: "表决门" },
  { type: "inhibit", text: "禁门" },
];
const DYNAMIC_GATES: { type: GateTypeName; text: string }[] = [
  { type: "pand", text: "优先与门 PAND" },
  { type: "seq", text: "顺序门 SEQ" },
  { type: "spare", text: "备件门 SPARE" },
];

/** A gate symbol drawn small: 22 × 16 pixels for the symbol's 48 × 40 box. */
export function SmallGateSymbol({ type }: { type: string }): ReactElement {
  return (
    <svg width={22} height={16} viewBox="-24 -20 48 40" aria-hidden="true" style={{ flex: "none" }}>
      <GateSymbol type={type} k={2} denom={type === "vote" ? 3 : undefined} cx={0} cy={0} color={theme.ink2} />
    </svg>
  );
}

interface GatePickerProps {
  value: GateTypeName;
  inhibitDisabled?: boolean;
  onPick: (type: GateTypeName) => void;
}

export function GatePicker({ value, inhibitDisabled = false, onPick }: GatePickerProps): ReactElement {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    window.addEventListener("pointerdown", onDown, true);
    return () => window.removeEventListener("pointerdown", onDown, true);
  }, [open]);
  const row = (g: { type: GateTypeName; text: string }) => {
    const current = g.type === value;
    const disabled = g.type === "inhibit" && inhibitDisabled;
    return (
      <button
        key={g.type}
        type="button"
        role="option"
        aria-selected={current}
        disabled={disabled}
        {...(current ? { "data-autofocus": "" } : {})}
        onClick={() => {
          if (disabled) return;
          onPick(g.type);
          setOpen(false);
        }}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 8,
          width: "100%",
          padding: "5px 8px",
          border: "none",
          borderRadius: 5,
          font: "inherit",
          fontSize: 12.5,
          textAlign: "left",
          cursor: disabled ? "not-allowed" : "pointer",
          background: current ? theme.accentSoft : "transparent",
          color: disabled ? "#C3CBD7" : current ? theme.accent : theme.ink,
          fontWeight: current ? 600 : undefined,
        }}
      >
        <SmallGateSymbol type={g.type} />
        <span style={{ flex: 1 }}>{g.text}</span>
        {disabled ? <span style={{ color: theme.warn, fontSize: 11 }}>需单输入</span> : null}
        {current ? <span>✓</span> : null}
      </button>
    );
  };
  const heading = (text: string) => <div style={{ fontSize: 10.5, color: theme.ink3, padding: "4px 8px 2px" }}>{text}</div>;
  return (
    <div ref={box} style={{ position: "relative" }}>
      <button
        type="button"
        aria-label="下级逻辑门"
        onClick={() => setOpen((o) => !o)}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 8,
          height: 28,
          width: "100%",
          padding: "0 8px",
          border: `1px solid ${theme.line}`,
          borderRadius: 6,
          background: "#fff",
          font: "inherit",
          fontSize: 12.5,
          color: theme.ink,
          cursor: "pointer",
        }}
      >
        <SmallGateSymbol type={value} />
        <span style={{ flex: 1, textAlign: "left" }}>{gateTypeName(value)}</span>
        <span style={{ color: theme.ink3 }}>⌄</span>
      </button>
      {open ? (
        <GateList onClose={() => setOpen(false)}>
          {heading("静态门")}
          {STATIC_GATES.map(row)}
          {heading("动态门（高级）")}
          {DYNAMIC_GATES.map(row)}
        </GateList>
      ) : null}
    </div>
  );
}

/** The picker's open list: it takes the focus (on the current type) and Escape closes it. */
function GateList({ onClose, children }: { onClose: () => void; children: ReactNode }): ReactElement {
  const list = useRef<HTMLDivElement>(null);
  useModalFocus(list, onClose);
  // A picker near the panel's bottom scrolls the panel so that the whole list shows.
  useLayoutEffect(() => list.current?.scrollIntoView?.({ block: "nearest" }), []);
  return (
    <div
      ref={list}
      role="listbox"
      aria-label="选择逻辑门"
      style={{
        position: "absolute",
        top: 30,
        left: 0,
        minWidth: "100%",
        zIndex: 50,
        background: "#fff",
        border: `1px solid ${theme.line}`,
        borderRadius: 8,
        padding: 4,
        boxShadow: "0 6px 18px rgba(0,0,0,.12)",
      }}
    >
      {children}
    </div>
  );
}

// ---------------------------------------------------------------------------
// Segmented control

interface SegmentOption<V> {
  v: V;
  t: string;
}

interface SegmentedControlProps<V> {
  value: V | null | undefined | "mixed";
  options: readonly SegmentOption<V>[];
  onChange: (v: V) => void;
  compact?: boolean;
  testIdPrefix?: string;
}

/** The compact control's text size (the event table draws a sample of it ahead of its first leaf rows). */
export const COMPACT_SEGMENT_FONT_SIZE = 10.5;

export function SegmentedControl<V extends string | number>({
  value,
  options,
  onChange,
  compact = false,
  testIdPrefix,
}: SegmentedControlProps<V>): ReactElement {
  return (
    <div role="group" style={{ display: "flex", gap: 2, padding: 2, background: theme.well, borderRadius: compact ? 5 : 7 }}>
      {options.map((o) => {
        const on = o.v === value;
        return (
          <button
            key={String(o.v)}
            type="button"
            aria-pressed={on}
            data-testid={testIdPrefix ? `${testIdPrefix}-${o.v}` : undefined}
            onClick={() => onChange(o.v)}
            style={{
              flex: 1,
              border: "none",
              cursor: "pointer",
              font: "inherit",
              fontSize: compact ? COMPACT_SEGMENT_FONT_SIZE : 11.5,
              padding: compact ? "2px 4px" : "4px 6px",
              borderRadius: compact ? 4 : 5,
              background: on ? "#fff" : "transparent",
              color: on ? theme.ink : theme.ink2,
              fontWeight: on ? 600 : undefined,
              boxShadow: on ? "0 1px 2px rgba(0,0,0,.12)" : undefined,
            }}
          >
            {o.t}
          </button>
        );
      })}
    </div>
  );
}

// ---------------------------------------------------------------------------
// Number input

/** The number a text stands for, or undefined for an empty, unreadable or too small text. */
function parseNumberText(text: string, min?: number): number | undefined {
  const t = text.trim();
  if (t === "") return undefined;
  const n = Number(t);
  if (!Number.isFinite(n)) return undefined;
  if (min !== undefined && n < min) return undefined;
  return n;
}

type NumberInputProps = {
  value: number | null | undefined;
  onChange: (value: number | undefined) => void;
  min?: number;
} & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "min">;

export function NumberInput({ value, onChange, min, style, onFocus, onBlur, onKeyDown, ...rest }: NumberInputProps): ReactElement {
  const [text, setText] = useState(() => (typeof value === "number" ? String(value) : ""));
  const [saved, setSaved] = useState(0);
  const textAtFocus = useRef<string | null>(null);
  // A new value from outside replaces the text only when the text means something else.
  const shown = typeof value === "number" ? value : undefined;
  const [lastValue, setLastValue] = useState(shown);
  if (lastValue !== shown) {
    setLastValue(shown);
    if (parseNumberText(text, min) !== shown) setText(shown === undefined ? "" : String(shown));
  }
  useEffect(() => {
    if (saved === 0) return;
    const t = window.setTimeout(() => setSaved(0), 1100);
    return () => window.clearTimeout(t);
  }, [saved]);
  return (
    <span style={{ position: "relative", display: "inline-block", width: "100%" }}>
      <input
        {...DOCUMENT_FIELD}
        {...rest}
        type="text"
        inputMode="decimal"
        value={text}
        style={{ width: "100%", boxSizing: "border-box", ...style }}
        onChange={(e) => {
          const typed = e.target.value;
          setText(typed);
          typeInField(e.currentTarget, () => onChange(parseNumberText(typed, min)));
        }}
        onFocus={(e) => {
          textAtFocus.current = e.target.value;
          onFocus?.(e);
        }}
        onBlur={(e) => {
          if (textAtFocus.current !== null && textAtFocus.current !== e.target.value) setSaved((s) => s + 1);
          textAtFocus.current = null;
          onBlur?.(e);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
          onKeyDown?.(e);
        }}
      />
      {saved > 0 ? (
        <span
          key={saved}
          className="kolve-saved-tick"
          aria-hidden="true"
          style={{
            position: "absolute",
            right: 6,
            top: "50%",
            transform: "translateY(-50%)",
            color: "#2F9E5B",
            fontWeight: 700,
            pointerEvents: "none",
            animation: "kolve-saved-tick 1.1s ease both",
          }}
        >
          ✓
        </span>
      ) : null}
    </span>
  );
}

// ---------------------------------------------------------------------------
// Vote k editor

function clampVote(text: string, n: number): number {
  const v = Math.round(Number(text.trim()));
  if (text.trim() === "" || !Number.isFinite(v)) return 1;
  return Math.max(1, Math.min(Math.max(1, n), v));
}

export function VoteKEditor({ k, n, onChange }: { k: number; n: number; onChange: (k: number) => void }): ReactElement {
  const [text, setText] = useState(String(k));
  const [lastK, setLastK] = useState(k);
  // A k from outside replaces the text only when the text means another k: while the user types,
  // an emptied field stays empty and the digits typed are the digits shown.
  if (lastK !== k) {
    setLastK(k);
    if (text.trim() === "" || clampVote(text, n) !== k) setText(String(k));
  }
  const step: CSSProperties = {
    border: `1px solid ${theme.line}`,
    background: "#fff",
    borderRadius: 4,
    font: "inherit",
    fontSize: 9,
    width: 22,
    height: 14,
    lineHeight: "10px",
    padding: 0,
    cursor: "pointer",
  };
  return (
    <div>
      <div style={{ fontSize: 11.5, color: theme.ink2, marginBottom: 4 }}>表决数 k（满足几项即触发）</div>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <input
          {...DOCUMENT_FIELD}
          aria-label="表决数 k"
          className="kolve-num-plain"
          type="number"
          min={1}
          max={n}
          value={text}
          style={{ width: 48, color: theme.accent, fontWeight: 700, fontFamily: MONO_FONT, fontSize: 14 }}
          onChange={(e) => {
            const typed = e.target.value;
            if (typed.trim() === "") {
              setText("");
              return;
            }
            const next = clampVote(typed, n);
            setText(String(next) === typed.trim() ? typed : String(next));
            if (next !== k) typeInField(e.currentTarget, () => onChange(next));
          }}
          onBlur={() => setText(String(k))}
        />
        <span style={{ display: "flex", flexDirection: "column", gap: 1 }}>
          <button type="button" aria-label="表决数加一" disabled={k >= n} style={step} onClick={() => onChange(clampVote(String(k + 1), n))}>
            ▲
          </button>
          <button type="button" aria-label="表决数减一" disabled={k <= 1} style={step} onClick={() => onChange(clampVote(String(k - 1), n))}>
            ▼
          </button>
        </span>
        <span style={{ color: theme.ink2, fontFamily: MONO_FONT }}>{"/ " + n}</span>
      </div>
      {k > n ? (
        <div role="note" style={{ fontSize: 11, color: theme.warn, marginTop: 4 }}>
          {"输入不足 " + k + " 个，补齐输入前计算会报错"}
        </div>
      ) : null}
    </div>
  );
}
