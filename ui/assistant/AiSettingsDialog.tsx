// The dialog "AI 设置": service, model, API key, base URL, proxy and the
// connection test. Service, model, URL and proxy are stored as they change;
// "保存" concerns the key only, which goes to the system's credential store.
import { useState, type CSSProperties, type ReactNode } from "react";
import { Eye, EyeOff, Lock, RefreshCw, Sparkles, X } from "lucide-react";
import { ModalFrame } from "../shell/ModalFrame";
import { theme } from "../drawing/theme";
import { providerById, useAiConfigStore } from "./aiConfig";
import { keyStoreNote } from "./keyStoreText";
import { ProviderSelect } from "./ProviderSelect";
import { KeyGuideDialog } from "./KeyGuideDialog";
import { keyGuideOf } from "./keyGuides";
import { cardButton } from "./panel/cardStyles";
import { proxyLooksValid, sendsKeyInClear, useAiSettings } from "./useAiSettings";

const AI_SETTINGS_Z = 1400;

const fieldStyle = (warn = false): CSSProperties => ({
  width: "100%",
  height: 34,
  padding: "0 10px",
  borderRadius: 8,
  border: `1px solid ${warn ? theme.warn : theme.line}`,
  outline: warn ? `1px solid ${theme.warn}` : "none",
  background: "#fff",
  color: theme.ink,
  fontSize: 13,
  fontFamily: "inherit",
  boxSizing: "border-box",
});

const hintStyle: CSSProperties = { fontSize: 11.5, color: theme.ink3, marginTop: 5, lineHeight: 1.5 };

function Field({ label, extra, children }: { label: ReactNode; extra?: ReactNode; children: ReactNode }) {
  return (
    <div style={{ marginBottom: 14 }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 6, fontSize: 12.5, fontWeight: 600, color: theme.ink2, marginBottom: 6 }}>
        {label}
        {extra}
      </div>
      {children}
    </div>
  );
}

const iconButton: CSSProperties = {
  position: "absolute",
  right: 4,
  top: 4,
  width: 26,
  height: 26,
  border: "none",
  borderRadius: 6,
  background: "transparent",
  color: theme.ink3,
  cursor: "pointer",
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
};

const actionButton = (primary: boolean, enabled: boolean): CSSProperties => ({ ...cardButton(primary, enabled), height: 32, padding: "0 16px", fontSize: 13 });

function ModelField({ loading, onRefresh }: { loading: boolean; onRefresh: () => void }) {
  const provider = useAiConfigStore((s) => s.provider);
  const model = useAiConfigStore((s) => s.model);
  const models = useAiConfigStore((s) => s.modelsByProvider[provider]);
  const custom = providerById(provider)?.custom === true;
  if (custom) {
    return (
      <input
        aria-label="模型"
        value={model}
        placeholder="填写模型名称，如 gpt-4o"
        spellCheck={false}
        onChange={(e) => useAiConfigStore.getState().setModel(e.target.value)}
        style={fieldStyle()}
      />
    );
  }
  const list = models ?? [];
  const entries = model !== "" && !list.includes(model) ? [model, ...list] : list;
  return (
    <div style={{ position: "relative" }}>
      <select
        aria-label="模型"
        value={entries.length === 0 ? "" : model}
        onChange={(e) => useAiConfigStore.getState().setModel(e.target.value)}
        style={{ ...fieldStyle(), paddingRight: 36, appearance: "none" }}
      >
        {entries.length === 0 ? <option value="">配置密钥后点右侧刷新获取模型</option> : null}
        {entries.length > 0 && model === "" ? <option value="" disabled /> : null}
        {entries.map((m) => (
          <option key={m} value={m}>
            {m}
          </option>
        ))}
      </select>
      <button type="button" aria-label="刷新模型" title="刷新模型列表" onClick={onRefresh} style={iconButton}>
        <RefreshCw size={14} className={loading ? "kolve-spin" : undefined} />
      </button>
    </div>
  );
}

export function AiSettingsDialog({ onClose }: { onClose: () => void }) {
  const s = useAiSettings(onClose);
  const baseUrl = useAiConfigStore((st) => st.baseUrl);
  const proxy = useAiConfigStore((st) => st.proxy);
  const [guideOpen, setGuideOpen] = useState(false);
  const entry = providerById(s.provider);
  const custom = entry?.custom === true;
  const hasGuide = keyGuideOf(s.provider) !== null;
  const proxyOk = proxyLooksValid(proxy);

  return (
    <>
      <ModalFrame
        label="AI 设置"
        onClose={onClose}
        zIndex={AI_SETTINGS_Z}
        backdropAttrs={{ "data-ai-settings": "" }}
        cardStyle={{ width: 440, maxHeight: "90vh", overflow: "auto", padding: "16px 20px 18px" }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 16 }}>
          <Sparkles size={16} color={theme.accent} />
          <span style={{ fontSize: 15, fontWeight: 600, color: theme.ink }}>AI 设置</span>
          <button type="button" aria-label="关闭" title="关闭" onClick={onClose} style={{ ...iconButton, position: "static", marginLeft: "auto" }}>
            <X size={16} />
          </button>
        </div>

        <Field label="服务商">
          <ProviderSelect value={s.provider} onChange={(id) => useAiConfigStore.getState().setProvider(id)} />
        </Field>

        <Field label="模型">
          <ModelField loading={s.loading} onRefresh={s.refreshModels} />
        </Field>

        <Field
          label={
            <span>
              API Key
              {s.configured ? <span style={{ color: theme.ok, fontWeight: 400 }}>（已配置）</span> : null}
              {s.sessionOnly ? <span style={{ color: theme.warn, fontWeight: 400 }}>（未存入钥匙串，仅本次运行有效）</span> : null}
            </span>
          }
          extra={
            hasGuide ? (
              <button
                type="button"
                title="不知道从哪拿 API Key？点这里"
                onClick={() => setGuideOpen(true)}
                style={{
                  marginLeft: "auto",
                  border: "none",
                  background: "transparent",
                  color: theme.accent,
                  fontSize: 12,
                  cursor: "pointer",
                  padding: 0,
                  fontFamily: "inherit",
                }}
              >
                如何获取？
              </button>
            ) : null
          }
        >
          <div style={{ position: "relative" }}>
            <input
              aria-label="API Key"
              type={s.showKey ? "text" : "password"}
              autoComplete="off"
              autoCorrect="off"
              autoCapitalize="off"
              spellCheck={false}
              value={s.keyInput}
              placeholder={s.configured ? "已配置，如需更换请重新输入" : "输入 API Key"}
              onChange={(e) => s.setKeyInput(e.target.value)}
              style={{ ...fieldStyle(), paddingRight: 36, fontFamily: s.keyInput ? "ui-monospace, Menlo, Consolas, monospace" : "inherit" }}
            />
            <button
              type="button"
              aria-label={s.showKey ? "隐藏 Key" : "显示 Key"}
              title={s.showKey ? "隐藏 Key" : "显示 Key"}
              onClick={s.toggleShowKey}
              style={iconButton}
            >
              {s.showKey ? <EyeOff size={14} /> : <Eye size={14} />}
            </button>
          </div>
          <div style={{ ...hintStyle, display: "flex", gap: 5, alignItems: "flex-start" }}>
            <Lock size={12} style={{ flex: "none", marginTop: 2 }} />
            <span>{keyStoreNote()}</span>
          </div>
          {s.statusNote ? (
            <div data-key-status-note="" style={{ ...hintStyle, color: theme.warn }}>
              {s.statusNote}
            </div>
          ) : null}
        </Field>

        <Field label="接口地址">
          <input
            aria-label="接口地址"
            value={baseUrl}
            readOnly={!custom}
            placeholder="https://…/v1"
            spellCheck={false}
            onChange={(e) => useAiConfigStore.getState().setBaseUrl(e.target.value)}
            style={custom ? fieldStyle() : { ...fieldStyle(), background: theme.panel, color: theme.ink3 }}
          />
          {sendsKeyInClear(baseUrl) ? (
            <div data-base-url-warning="" style={{ ...hintStyle, color: theme.warn }}>
              该地址用 http:// 连接本机以外的主机：API Key 与对话内容将以明文经网络传输，建议改用 https://。
            </div>
          ) : null}
        </Field>

        <Field label="代理（可选）">
          <input
            aria-label="代理（可选）"
            value={proxy}
            placeholder="http://127.0.0.1:7890"
            spellCheck={false}
            onChange={(e) => useAiConfigStore.getState().setProxy(e.target.value)}
            style={fieldStyle(!proxyOk)}
          />
          <div data-proxy-hint="" style={{ ...hintStyle, color: proxyOk ? theme.ink3 : theme.warn }}>
            {proxyOk
              ? "OpenAI 等海外服务直连不通时，填 Clash/V2Ray 的代理端口（支持 http/https/socks5）。"
              : "代理地址须以 http://、https:// 或 socks5:// 开头"}
          </div>
        </Field>

        {s.testResult ? (
          <div
            data-test-result={s.testResult.ok ? "ok" : "error"}
            style={{ fontSize: 12.5, marginBottom: 12, color: s.testResult.ok ? theme.ok : theme.warn, display: "flex", gap: 6, overflowWrap: "anywhere" }}
          >
            <span>●</span>
            <span>{s.testResult.ok ? "连接正常" : s.testResult.error}</span>
          </div>
        ) : null}

        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <button type="button" disabled={s.testing} onClick={() => void s.test()} style={actionButton(false, !s.testing)}>
            {s.testing ? "测试中…" : "测试连接"}
          </button>
          <button type="button" disabled={s.saving} onClick={() => void s.save()} style={actionButton(true, !s.saving)}>
            保存
          </button>
        </div>
      </ModalFrame>
      {guideOpen ? <KeyGuideDialog provider={s.provider} onClose={() => setGuideOpen(false)} /> : null}
    </>
  );
}
