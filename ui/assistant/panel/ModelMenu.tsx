// The header's model switch: the current provider's logo and model, and a
// menu of the models of every service that has a key.
import { useCallback, useRef, useState } from "react";
import { useOutsideClose } from "../useOutsideClose";
import { ChevronDown } from "lucide-react";
import { theme } from "../../drawing/theme";
import { useUiStore } from "../../shell/uiStore";
import { providerById, useAiConfigStore } from "../aiConfig";
import { ProviderLogo } from "../providerLogos";
import { modelShortName } from "./panelHelpers";
import { popupStyle } from "./cardStyles";
import { useProvidersWithKey } from "./useProvidersWithKey";

const entryStyle = (current: boolean) => ({
  width: "100%",
  height: 28,
  padding: "0 10px 0 28px",
  display: "flex",
  alignItems: "center",
  border: "none",
  borderRadius: 6,
  background: current ? theme.accentSoft : "transparent",
  color: current ? theme.accent : theme.ink,
  fontWeight: current ? 600 : 400,
  fontSize: 12.5,
  fontFamily: "inherit",
  cursor: "pointer",
  textAlign: "left" as const,
  whiteSpace: "nowrap" as const,
  overflow: "hidden",
  textOverflow: "ellipsis",
});

export function ModelMenu() {
  const provider = useAiConfigStore((s) => s.provider);
  const model = useAiConfigStore((s) => s.model);
  const lists = useAiConfigStore((s) => s.modelsByProvider);
  const [open, setOpen] = useState(false);
  const { withKey, scan } = useProvidersWithKey();
  const box = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);

  useOutsideClose(box, open, close);

  const groups = withKey.map((id) => ({ id, models: lists[id] ?? [] })).filter((g) => g.models.length > 0);

  const choose = (id: string, m: string) => {
    const config = useAiConfigStore.getState();
    if (config.provider !== id) config.setProvider(id);
    useAiConfigStore.getState().setModel(m);
    setOpen(false);
  };

  return (
    <div ref={box} style={{ position: "relative", minWidth: 0 }}>
      <button
        type="button"
        data-model-switch=""
        title={model}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          if (!open) scan();
          setOpen(!open);
        }}
        className="kolve-ghost-btn"
        style={{
          maxWidth: "100%",
          height: 28,
          padding: "0 8px",
          display: "inline-flex",
          alignItems: "center",
          gap: 6,
          border: "none",
          borderRadius: 7,
          background: "transparent",
          color: theme.ink,
          fontSize: 13,
          fontWeight: 600,
          fontFamily: "inherit",
          cursor: "pointer",
          minWidth: 0,
        }}
      >
        <ProviderLogo id={provider} size={15} />
        <span data-model-label="" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
          {model ? modelShortName(model) : "未设置模型"}
        </span>
        <ChevronDown size={13} color={theme.ink3} style={{ flex: "none" }} />
      </button>
      {open ? (
        <div
          role="menu"
          aria-label="切换模型"
          style={{ ...popupStyle, top: 32, left: 0, zIndex: 30, width: 260, maxHeight: 360, overflow: "auto", boxShadow: "0 12px 32px rgba(16,24,40,.18)" }}
        >
          {groups.length === 0 ? (
            <div style={{ padding: "8px 10px", fontSize: 12, color: theme.ink3 }}>尚未配置服务商，点下方设置添加密钥。</div>
          ) : (
            groups.map((g) => (
              <div key={g.id} data-model-group={g.id}>
                <div style={{ display: "flex", alignItems: "center", gap: 6, padding: "6px 10px 3px", fontSize: 11.5, color: theme.ink3, fontWeight: 600 }}>
                  <ProviderLogo id={g.id} size={13} />
                  {providerById(g.id)?.name ?? g.id}
                </div>
                {g.models.map((m) => {
                  const current = g.id === provider && m === model;
                  return (
                    <button
                      key={m}
                      type="button"
                      role="menuitem"
                      title={m}
                      aria-current={current || undefined}
                      className="kolve-ghost-btn"
                      style={entryStyle(current)}
                      onClick={() => choose(g.id, m)}
                    >
                      {modelShortName(m)}
                    </button>
                  );
                })}
              </div>
            ))
          )}
          <div style={{ height: 1, background: theme.hairline, margin: "4px 0" }} />
          <button
            type="button"
            role="menuitem"
            className="kolve-ghost-btn"
            style={{ ...entryStyle(false), paddingLeft: 10, color: theme.ink2 }}
            onClick={() => {
              setOpen(false);
              useUiStore.getState().setAiSettingsOpen(true);
            }}
          >
            更多设置（密钥 / 自定义）
          </button>
        </div>
      ) : null}
    </div>
  );
}
