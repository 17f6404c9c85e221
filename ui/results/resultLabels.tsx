// Small display pieces the result views share: ids with subscript digits,
// event sets, the MTTF block and the click-to-copy exact value.
import { useEffect, useRef, useState, type ReactElement } from "react";
import { compareIds, formatNumber12, formatProb, splitId, type Mttf } from "../document/analysisClient";
import { MONO_FONT, theme } from "../drawing/theme";
import { TermHelp } from "./derivations/formulas";
import { formatSignificant } from "./resultHelpers";
import { copyText } from "./clipboard";

/** The attribute that carries a value's exact text for table copies. */
export const RAW_VALUE_ATTRIBUTE = "data-raw";

export function NodeIdLabel({ id }: { id: string }): ReactElement {
  const [prefix, digits] = splitId(id);
  if (!digits) return <span>{id}</span>;
  return (
    <span>
      {prefix}
      <sub>{digits}</sub>
    </span>
  );
}

export function EventSetLabel({ ids }: { ids: readonly string[] }): ReactElement {
  if (ids.length === 0) {
    return (
      <span style={{ color: theme.ink3 }} title="空集：无需任何基本事件即成立（受屋形事件开关设置影响）">
        ∅
      </span>
    );
  }
  const sorted = [...ids].sort(compareIds);
  return (
    <span>
      {sorted.map((id, i) => (
        <span key={id + ":" + i}>
          {i > 0 ? " · " : null}
          <NodeIdLabel id={id} />
        </span>
      ))}
    </span>
  );
}

export function MttfBlock({ mttf }: { mttf: Mttf | null | undefined }): ReactElement | null {
  if (!mttf) return null;
  let value: ReactElement;
  if (mttf.kind === "finite") {
    value = <span style={{ fontSize: 18, fontWeight: 700, fontFamily: MONO_FONT }}>≈ {formatSignificant(mttf.value, 4)}</span>;
  } else if (mttf.kind === "infinite") {
    value = (
      <span style={{ fontSize: 14, fontWeight: 600 }} title="存在永不失效的路径，期望失效时间发散">
        ∞ · 系统不保证失效
      </span>
    );
  } else {
    value = (
      <span style={{ fontSize: 18, fontWeight: 700, color: theme.ink3 }} title="含定值概率事件或采用蒙特卡洛近似，MTTF 无定义/未计算">
        —
      </span>
    );
  }
  return (
    <div data-mttf="" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <div style={{ fontSize: 11.5, color: theme.ink2, display: "flex", alignItems: "center" }}>
        MTTF（平均失效前时间）
        <TermHelp term="mttf" />
      </div>
      {value}
    </div>
  );
}

const COPIED_MS = 1200;

export function CopyableValue({ value, style }: { value: number; style?: React.CSSProperties }): ReactElement {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) window.clearTimeout(timer.current);
    },
    [],
  );
  const exact = formatNumber12(value);
  const copy = () => {
    void copyText(exact);
    setCopied(true);
    if (timer.current !== null) window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => {
      timer.current = null;
      setCopied(false);
    }, COPIED_MS);
  };
  return (
    <span
      {...{ [RAW_VALUE_ATTRIBUTE]: exact }}
      role="button"
      tabIndex={0}
      title={copied ? "已复制" : "点击复制精确值"}
      onClick={(e) => {
        e.stopPropagation();
        copy();
      }}
      onKeyDown={(e) => {
        if (e.key !== "Enter" && e.key !== " ") return;
        e.preventDefault();
        e.stopPropagation();
        copy();
      }}
      // the dotted cue in longhands: WebKitGTK drops the two-value shorthand
      style={{
        textDecorationLine: "underline",
        textDecorationStyle: "dotted",
        textUnderlineOffset: 3,
        cursor: "pointer",
        ...style,
      }}
    >
      {formatProb(value)}
    </span>
  );
}
