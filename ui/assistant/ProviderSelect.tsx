// The chat-service picker of the settings dialog: a button with the chosen
// service's badge and name that opens the catalogue.
import { useCallback, useRef, useState } from "react";
import { useOutsideClose } from "./useOutsideClose";
import { Check, ChevronDown } from "lucide-react";
import { theme } from "../drawing/theme";
import { aiProviders, providerById } from "./aiConfig";
import { ProviderBadge } from "./providerLogos";
import { popupStyle } from "./panel/cardStyles";

export function ProviderSelect({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);

  useOutsideClose(box, open, close);

  return (
    <div ref={box} style={{ position: "relative" }}>
      <button
        type="button"
        aria-haspopup="listbox"
        aria-expanded={open}
        data-provider-select=""
        onClick={() => setOpen((o) => !o)}
        style={{
          width: "100%",
          height: 34,
          padding: "0 10px",
          display: "flex",
          alignItems: "center",
          gap: 8,
          borderRadius: 8,
          border: `1px solid ${open ? theme.accent : theme.line}`,
          background: "#fff",
          color: theme.ink,
          fontSize: 13,
          fontFamily: "inherit",
          cursor: "pointer",
        }}
      >
        <ProviderBadge id={value} />
        <span style={{ flex: 1, textAlign: "left" }}>{providerById(value)?.name ?? value}</span>
        <ChevronDown size={14} color={theme.ink3} />
      </button>
      {open ? (
        <div role="listbox" aria-label="服务商" style={{ ...popupStyle, zIndex: 5, top: 38, left: 0, right: 0 }}>
          {aiProviders().map((p) => (
            <button
              key={p.id}
              type="button"
              role="option"
              aria-selected={p.id === value}
              onClick={() => {
                setOpen(false);
                onChange(p.id);
              }}
              className="kolve-ghost-btn"
              style={{
                width: "100%",
                height: 32,
                padding: "0 8px",
                display: "flex",
                alignItems: "center",
                gap: 8,
                border: "none",
                borderRadius: 7,
                background: p.id === value ? theme.accentSoft : "transparent",
                color: theme.ink,
                fontSize: 13,
                fontFamily: "inherit",
                cursor: "pointer",
              }}
            >
              <ProviderBadge id={p.id} />
              <span style={{ flex: 1, textAlign: "left" }}>{p.name}</span>
              {p.id === value ? <Check size={14} color={theme.accent} /> : null}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
