// The chat services' logos and the small badge that shows one. Only the
// single-provider SVG components of the icon library are imported: they need
// nothing but React and are bundled into the program.
import type { CSSProperties, ReactElement } from "react";
import DeepSeekColor from "@lobehub/icons/es/DeepSeek/components/Color";
import QwenColor from "@lobehub/icons/es/Qwen/components/Color";
import OpenAIMono from "@lobehub/icons/es/OpenAI/components/Mono";
import SiliconCloudColor from "@lobehub/icons/es/SiliconCloud/components/Color";
import { theme } from "../drawing/theme";
import { providerById } from "./aiConfig";

type Logo = (props: { size?: number | string; style?: CSSProperties }) => ReactElement | null;

/** Providers with a logo; the custom endpoint has none. */
const providerLogos: Readonly<Record<string, Logo>> = {
  deepseek: DeepSeekColor as Logo,
  qwen: QwenColor as Logo,
  openai: OpenAIMono as Logo,
  siliconflow: SiliconCloudColor as Logo,
};

function providerLogoOf(id: string): Logo | null {
  return Object.prototype.hasOwnProperty.call(providerLogos, id) ? providerLogos[id] : null;
}

/** A provider's logo alone (nothing for one without a logo). */
export function ProviderLogo({ id, size = 14 }: { id: string; size?: number }) {
  const Logo = providerLogoOf(id);
  return Logo ? (
    <span data-provider-logo={id} aria-hidden="true" style={{ display: "inline-flex", flex: "none" }}>
      <Logo size={size} />
    </span>
  ) : null;
}

/** A small rounded square with the provider's logo, "+" for the custom endpoint, else its initial. */
export function ProviderBadge({ id, size = 20 }: { id: string; size?: number }) {
  const entry = providerById(id);
  const Logo = providerLogoOf(id);
  const text = entry?.custom ? "+" : (entry?.name ?? id).slice(0, 1).toUpperCase();
  return (
    <span
      data-provider-badge={id}
      aria-hidden="true"
      style={{
        width: size,
        height: size,
        flex: "none",
        borderRadius: Math.round(size * 0.28),
        border: `1px solid ${theme.hairline}`,
        background: "#fff",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        color: theme.ink2,
        fontSize: Math.round(size * 0.6),
        fontWeight: 600,
        lineHeight: 1,
      }}
    >
      {Logo ? <Logo size={Math.round(size * 0.7)} /> : text}
    </span>
  );
}
