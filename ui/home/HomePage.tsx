// What the window shows while no project is open: the ways to begin, the
// recent files, the templates and the AI settings.
import type { ReactNode } from "react";
import { Cog, Flame, Folder, Plus, Sparkle, TriangleAlert, Zap, type LucideIcon } from "lucide-react";
import { useDocumentStore } from "../document/documentStore";
import { displayNameOf } from "../document/projectFile";
import { templateList } from "../document/projectTemplates";
import { providerById, useAiConfigStore } from "../assistant/aiConfig";
import { MONO_FONT, SANS_FONT, theme } from "../drawing/theme";
import { LOGO_URL } from "../shell/logo";
import { useUiStore } from "../shell/uiStore";
import { relativeTime } from "./relativeTime";
import { useAppVersion } from "./useAppVersion";

/** Clock of the relative times; tests replace it. */
export const homeClock = { now: (): number => Date.now() };

const TEMPLATE_ICONS: Record<string, LucideIcon> = { fire: Flame, shock: Zap, poison: TriangleAlert, mechanical: Cog };

function Heading({ children, top = 0 }: { children: ReactNode; top?: number }) {
  return <div style={{ fontSize: 15, fontWeight: 600, marginBottom: 14, marginTop: top, color: theme.ink }}>{children}</div>;
}

function LinkRow({ icon: Icon, title, note, onClick }: { icon: LucideIcon; title: string; note: string; onClick: () => void }) {
  return (
    <button
      type="button"
      className="kolve-home-link"
      onClick={onClick}
      style={{
        width: "100%",
        display: "flex",
        alignItems: "center",
        gap: 10,
        border: "none",
        background: "transparent",
        color: theme.accent,
        fontSize: 13.5,
        padding: "5px 8px",
        borderRadius: 6,
        cursor: "pointer",
        textAlign: "left",
      }}
    >
      <Icon size={16} color={theme.accent} style={{ flex: "none" }} />
      <span>{title}</span>
      <span style={{ fontSize: 11.5, color: theme.ink3 }}>{note}</span>
    </button>
  );
}

function RecentList() {
  const recent = useDocumentStore((s) => s.recentFiles);
  if (recent.length === 0) return <div style={{ fontSize: 12.5, color: theme.ink3 }}>还没有最近项目 · 新建、打开或从模板开始</div>;
  const now = homeClock.now();
  return (
    <div>
      {recent.map((e) => (
        <div
          key={e.path}
          role="button"
          tabIndex={0}
          className="kolve-home-recent"
          title={`${e.path}\n${relativeTime(e.savedAt, now)}`}
          onClick={() => void useDocumentStore.getState().openRecent(e.path)}
          onKeyDown={(k) => k.key === "Enter" && void useDocumentStore.getState().openRecent(e.path)}
          style={{ display: "flex", alignItems: "baseline", gap: 8, padding: "5px 8px", borderRadius: 6, cursor: "pointer", minWidth: 0 }}
        >
          <span className="nm" style={{ fontSize: 13, color: theme.ink, whiteSpace: "nowrap", flex: "none" }}>
            {displayNameOf(e.path)}
          </span>
          <span
            style={{
              fontFamily: MONO_FONT,
              fontSize: 11,
              color: theme.ink3,
              overflow: "hidden",
              textOverflow: "ellipsis",
              whiteSpace: "nowrap",
              minWidth: 0,
            }}
          >
            {e.path}
          </span>
        </div>
      ))}
    </div>
  );
}

function TemplateCards() {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {templateList().map((t) => {
        const Icon = Object.hasOwn(TEMPLATE_ICONS, t.id) ? TEMPLATE_ICONS[t.id] : Flame;
        return (
          <button
            key={t.id}
            type="button"
            className="kolve-home-tpl"
            onClick={() => useDocumentStore.getState().newFromTemplate(t.id)}
            style={{
              width: "100%",
              display: "flex",
              alignItems: "center",
              gap: 12,
              background: "#fff",
              border: `1px solid ${theme.line}`,
              borderRadius: 9,
              padding: "12px 14px",
              cursor: "pointer",
              textAlign: "left",
            }}
          >
            <span
              style={{
                width: 34,
                height: 34,
                borderRadius: 8,
                background: theme.panel,
                border: `1px solid ${theme.hairline}`,
                display: "grid",
                placeItems: "center",
                flex: "none",
              }}
            >
              <Icon size={17} color={theme.ink2} />
            </span>
            <span>
              <div style={{ fontSize: 13, fontWeight: 600, color: theme.ink }}>{t.name}</div>
              <div style={{ fontSize: 11, color: theme.ink3 }}>{t.category}</div>
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function HomePage() {
  const version = useAppVersion();
  const provider = useAiConfigStore((s) => s.provider);
  const providerName = providerById(provider)?.name ?? provider;
  const docs = useDocumentStore.getState;
  return (
    <div data-testid="home-page" style={{ height: "100%", overflowY: "auto", background: "#fff", fontFamily: SANS_FONT }}>
      <div style={{ width: 820, maxWidth: "92%", margin: "0 auto", padding: "70px 24px 40px", boxSizing: "border-box" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 16 }}>
          <img src={LOGO_URL} alt="Kolve" width={52} height={52} style={{ borderRadius: 11 }} />
          <div>
            <div style={{ fontSize: 38, fontWeight: 800, letterSpacing: 0.5, color: theme.brand, lineHeight: 1 }}>Kolve</div>
            <div style={{ fontFamily: MONO_FONT, fontSize: 12, color: theme.ink3, marginTop: 7 }}>事故树分析{version !== "" && ` · v${version}`}</div>
          </div>
        </div>
        <div style={{ fontSize: 13.5, color: theme.ink2, marginLeft: 68, marginTop: 10, marginBottom: 44 }}>
          绘制 · 计算 · AI 辅助分析 · 出图——您的个人安全评价助理
        </div>
        <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", columnGap: 56 }}>
          <div style={{ minWidth: 0 }}>
            <Heading>开始</Heading>
            <LinkRow icon={Plus} title="新建空白项目" note="从顶事件手动绘制" onClick={() => docs().newTab()} />
            <LinkRow icon={Sparkle} title="AI 生成事故树" note="输入事故描述生成草稿" onClick={() => docs().newTab()} />
            <LinkRow
              icon={Folder}
              title="打开项目…"
              note=".kolve 文件"
              onClick={() =>
                void docs()
                  .openProject()
                  .catch(() => {})
              }
            />
            <Heading top={30}>最近</Heading>
            <RecentList />
          </div>
          <div style={{ minWidth: 0 }}>
            <Heading>从模板开始</Heading>
            <TemplateCards />
          </div>
        </div>
        <div style={{ display: "flex", alignItems: "center", marginTop: 40, fontSize: 12.5, color: theme.ink3 }}>
          <button
            type="button"
            onClick={() => useUiStore.getState().setAiSettingsOpen(true)}
            style={{
              display: "flex",
              alignItems: "center",
              gap: 5,
              border: "none",
              background: "transparent",
              color: theme.ink3,
              fontSize: 12.5,
              cursor: "pointer",
              padding: 0,
            }}
          >
            <Cog size={14} /> 设置
          </button>
          <div style={{ flex: 1 }} />
          <span style={{ width: 6, height: 6, borderRadius: 3, background: theme.ink3, marginRight: 6 }} />
          <span data-testid="home-provider">{providerName}</span>
        </div>
      </div>
    </div>
  );
}
