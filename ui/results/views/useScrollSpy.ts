// The section of the results page that scrolling has brought to the top of
// the content area: the intersecting section with the smallest top.
import { useEffect, type RefObject } from "react";

export const SECTION_ATTRIBUTE = "data-section";

export function useScrollSpy(content: RefObject<HTMLElement | null>, sectionIds: readonly string[], onActive: (id: string) => void): void {
  const signature = sectionIds.join("|");
  useEffect(() => {
    const root = content.current;
    if (!root || typeof IntersectionObserver === "undefined") return;
    const intersecting = new Map<Element, boolean>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const e of entries) intersecting.set(e.target, e.isIntersecting);
        let best: { id: string; top: number } | null = null;
        for (const [el, on] of intersecting) {
          if (!on) continue;
          const top = el.getBoundingClientRect().top;
          const id = el.getAttribute(SECTION_ATTRIBUTE);
          if (id && (!best || top < best.top)) best = { id, top };
        }
        if (best) onActive(best.id);
      },
      { root, rootMargin: "0px 0px -68% 0px", threshold: 0 },
    );
    for (const el of root.querySelectorAll(`[${SECTION_ATTRIBUTE}]`)) observer.observe(el);
    return () => observer.disconnect();
    // set up again whenever the list of sections changes
  }, [content, signature, onActive]);
}
