// One icon button of the toolbar, with its delayed hover label.
import type { CSSProperties, ReactElement, ReactNode } from "react";
import { theme } from "../drawing/theme";
import { HoverLabel, type HoverAlign } from "../results/HoverLabel";

interface ToolbarButtonProps {
  label: string;
  onClick: () => void;
  disabled?: boolean;
  align?: HoverAlign;
  pulse?: boolean;
  children: ReactNode;
}

const BUTTON_SIZE: CSSProperties = {
  width: 32,
  height: 30,
  borderRadius: 7,
  border: "none",
  padding: 0,
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  flex: "none",
};

export function ToolbarButton({ label, onClick, disabled = false, align = "center", pulse = false, children }: ToolbarButtonProps): ReactElement {
  const classes = [disabled ? "" : "kolve-ghost-btn", pulse ? "kolve-breathe" : ""].filter(Boolean).join(" ");
  return (
    <HoverLabel label={label} align={align}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        className={classes || undefined}
        onClick={onClick}
        style={{
          ...BUTTON_SIZE,
          background: "transparent",
          color: disabled ? "#C3CBD7" : theme.ink2,
          cursor: disabled ? "not-allowed" : "pointer",
        }}
      >
        {children}
      </button>
    </HoverLabel>
  );
}

interface ToggleButtonProps {
  label: string;
  ariaLabel?: string;
  pressed: boolean;
  onClick: () => void;
  align?: HoverAlign;
  suppress?: boolean;
  children: ReactNode;
  buttonProps?: React.ButtonHTMLAttributes<HTMLButtonElement>;
}

/** A pressed-or-not button of the same size: switches, layout modes and node sizes. */
export function ToggleButton({
  label,
  ariaLabel,
  pressed,
  onClick,
  align = "center",
  suppress = false,
  children,
  buttonProps,
}: ToggleButtonProps): ReactElement {
  return (
    <HoverLabel label={label} align={align} suppress={suppress}>
      <button
        type="button"
        aria-label={ariaLabel ?? label}
        aria-pressed={pressed}
        className={pressed ? undefined : "kolve-ghost-btn"}
        onClick={onClick}
        {...buttonProps}
        style={{
          ...BUTTON_SIZE,
          background: pressed ? theme.accentSoft : "transparent",
          color: pressed ? theme.accent : theme.ink2,
          cursor: "pointer",
        }}
      >
        {children}
      </button>
    </HoverLabel>
  );
}

export function ToolbarSeparator({ margin = "0 6px" }: { margin?: string }): ReactElement {
  return <span aria-hidden="true" style={{ width: 1, height: 18, background: theme.line, margin, flex: "none" }} />;
}
