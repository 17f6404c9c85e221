// The About dialog: name, logo, running version, publisher and contact; the
// version line also hides the switch of the AI debug log.
import { useEffect, useRef, useState } from "react";
import { app } from "../platform";
import { aiDebugLog } from "../assistant/aiDebugLog";
import { MONO_FONT, SANS_FONT, theme } from "../drawing/theme";
import { LOGO_URL } from "../shell/logo";
import { useUiStore } from "../shell/uiStore";
import { openExternalUrl } from "../updates/openExternalUrl";
import { CONTACT_EMAIL, PUBLISHER_NAME } from "./aboutSettings";
import { countClick, type ClickCounter } from "./debugSwitch";
import { ModalFrame } from "../shell/ModalFrame";

/** Clock of the debug switch; tests replace it. */
export const aboutClock = { now: (): number => Date.now() };

export function AboutDialog() {
  const open = useUiStore((s) => s.aboutOpen);
  const [version, setVersion] = useState("");
  const [note, setNote] = useState("");
  const clicks = useRef<ClickCounter>({ count: 0, last: 0 });

  useEffect(() => {
    let live = true;
    try {
      app
        .getVersion()
        .then((v) => live && typeof v === "string" && setVersion(v))
        .catch(() => {});
    } catch {
      // no native side: the version line stays without a number
    }
    return () => {
      live = false;
    };
  }, []);

  if (!open) return null;
  const close = () => useUiStore.getState().setAboutOpen(false);
  const onVersionClick = () => {
    const { next, flip } = countClick(clicks.current, aboutClock.now());
    clicks.current = next;
    if (!flip) return;
    const on = !aiDebugLog.enabled();
    aiDebugLog.setEnabled(on);
    setNote(on ? " · 调试已开启" : " · 调试已关闭");
  };

  return (
    <ModalFrame
      label="关于 Kolve"
      onClose={close}
      closeOnEscape
      backdropAttrs={{ "data-testid": "about-backdrop" }}
      cardStyle={{
        width: 340,
        padding: "26px 24px 24px",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        userSelect: "none",
        WebkitUserSelect: "none",
        fontFamily: SANS_FONT,
      }}
    >
      <img src={LOGO_URL} alt="Kolve" width={72} height={72} style={{ marginBottom: 12, borderRadius: 14 }} />
      <div style={{ fontSize: 21, fontWeight: 700, color: theme.ink, letterSpacing: 0.5 }}>Kolve</div>
      <div data-testid="about-version" onClick={onVersionClick} style={{ fontSize: 12, color: theme.ink3, marginTop: 3 }}>
        事故树（FTA）分析
        {version !== "" && ` · v${version}`}
        {note !== "" && <span style={{ color: theme.accent }}>{note}</span>}
      </div>
      <div style={{ width: 200, height: 1, background: theme.hairline, margin: "16px 0 14px" }} />
      <div style={{ fontSize: 13, color: theme.ink2, lineHeight: 1.7 }}>{PUBLISHER_NAME}</div>
      <button
        type="button"
        title="发邮件联系"
        onClick={() => openExternalUrl(`mailto:${CONTACT_EMAIL}`)}
        style={{
          border: "none",
          background: "transparent",
          color: theme.accent,
          fontSize: 13,
          fontFamily: MONO_FONT,
          cursor: "pointer",
          padding: 0,
        }}
      >
        {CONTACT_EMAIL}
      </button>
      <button
        type="button"
        onClick={close}
        style={{
          marginTop: 18,
          height: 32,
          padding: "0 20px",
          border: `1px solid ${theme.line}`,
          borderRadius: 7,
          background: "#fff",
          color: theme.ink2,
          fontSize: 13,
          cursor: "pointer",
        }}
      >
        关闭
      </button>
    </ModalFrame>
  );
}
