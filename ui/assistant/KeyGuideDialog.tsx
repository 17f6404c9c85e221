// The step-by-step guide to obtaining a provider's API key; it stands above
// the settings dialog.
import { useEffect, useState, type CSSProperties } from "react";
import { ChevronLeft, ChevronRight, Copy, ExternalLink, Globe, KeyRound, Plus, X } from "lucide-react";
import { ModalFrame } from "../shell/ModalFrame";
import { theme } from "../drawing/theme";
import { openExternalUrl } from "../updates/openExternalUrl";
import { keyGuideOf, type GuideIcon } from "./keyGuides";

const ICONS: Record<GuideIcon, typeof Globe> = { globe: Globe, key: KeyRound, plus: Plus, copy: Copy };

const KEY_GUIDE_Z = 1500;

const navButton = (enabled: boolean, primary = false): CSSProperties => ({
  height: 30,
  padding: "0 12px",
  borderRadius: 8,
  border: primary ? "none" : `1px solid ${theme.line}`,
  background: primary ? theme.brand : "#fff",
  color: primary ? "#fff" : enabled ? theme.ink2 : theme.ink3,
  opacity: enabled ? 1 : 0.55,
  fontSize: 12.5,
  fontFamily: "inherit",
  cursor: enabled ? "pointer" : "default",
  display: "inline-flex",
  alignItems: "center",
  gap: 4,
});

export function KeyGuideDialog({ provider, onClose }: { provider: string; onClose: () => void }) {
  const guide = keyGuideOf(provider);
  const [step, setStep] = useState(0);
  const count = guide?.steps.length ?? 0;

  useEffect(() => {
    if (!guide) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
      else if (e.key === "ArrowRight") setStep((s) => Math.min(count - 1, s + 1));
      else if (e.key === "ArrowLeft") setStep((s) => Math.max(0, s - 1));
      else return;
      e.preventDefault();
      e.stopPropagation();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [guide, count, onClose]);

  if (!guide) return null;
  const current = guide.steps[step];
  const Icon = ICONS[current.icon];
  const last = step === count - 1;

  return (
    <ModalFrame
      label={"获取 " + guide.brand + " API Key"}
      onClose={onClose}
      zIndex={KEY_GUIDE_Z}
      backdropAttrs={{ "data-key-guide": provider }}
      cardStyle={{ width: 400, padding: 18 }}
    >
      <div style={{ display: "flex", alignItems: "center", marginBottom: 12 }}>
        <div style={{ fontSize: 14.5, fontWeight: 600, color: theme.ink }}>{"获取 " + guide.brand + " API Key"}</div>
        <button
          type="button"
          aria-label="关闭"
          title="关闭"
          onClick={onClose}
          style={{ marginLeft: "auto", border: "none", background: "transparent", color: theme.ink3, cursor: "pointer", padding: 2, display: "inline-flex" }}
        >
          <X size={16} />
        </button>
      </div>
      <div data-guide-step={step + 1} style={{ display: "flex", gap: 12, minHeight: 120 }}>
        <span
          style={{
            width: 36,
            height: 36,
            flex: "none",
            borderRadius: 10,
            background: theme.accentSoft,
            color: theme.accent,
            display: "inline-flex",
            alignItems: "center",
            justifyContent: "center",
          }}
        >
          <Icon size={18} />
        </span>
        <div style={{ minWidth: 0 }}>
          <div style={{ fontSize: 11.5, color: theme.ink3 }}>{"第 " + (step + 1) + " 步 / 共 " + count + " 步"}</div>
          <div style={{ fontSize: 14, fontWeight: 600, color: theme.ink, margin: "2px 0 6px" }}>{current.title}</div>
          <div style={{ fontSize: 12.5, color: theme.ink2, lineHeight: 1.6 }} dangerouslySetInnerHTML={{ __html: current.description }} />
          {current.link ? (
            <button
              type="button"
              onClick={() => openExternalUrl(current.link!.url)}
              style={{ ...navButton(true), marginTop: 10, color: theme.accent, borderColor: theme.accent }}
            >
              {current.link.label}
              <ExternalLink size={13} />
            </button>
          ) : null}
        </div>
      </div>
      <div style={{ display: "flex", alignItems: "center", marginTop: 16 }}>
        <button type="button" disabled={step === 0} onClick={() => setStep((s) => Math.max(0, s - 1))} style={navButton(step > 0)}>
          <ChevronLeft size={14} />
          上一步
        </button>
        <div style={{ flex: 1, display: "flex", justifyContent: "center", gap: 5 }}>
          {guide.steps.map((_, i) => (
            <span
              key={i}
              data-guide-dot={i === step ? "current" : ""}
              style={{ width: i === step ? 16 : 6, height: 6, borderRadius: 3, background: i === step ? theme.accent : theme.line, transition: "width 0.15s" }}
            />
          ))}
        </div>
        {last ? (
          <button type="button" onClick={onClose} style={navButton(true, true)}>
            完成
          </button>
        ) : (
          <button type="button" onClick={() => setStep((s) => Math.min(count - 1, s + 1))} style={navButton(true, true)}>
            下一步
            <ChevronRight size={14} />
          </button>
        )}
      </div>
    </ModalFrame>
  );
}
