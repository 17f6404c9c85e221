// One intersection observer for all the message boxes of a list: a scroll or
// a list shown again that brings many boxes near the view costs one callback,
// not one per box.
import { useEffect, useMemo, useRef, type RefObject } from "react";

/** Told whether the box is near the view, and its height as laid out. */
type NearCallback = (near: boolean, height: number) => void;

export interface NearWatcher {
  /** Watches `el` until the returned function is called. */
  watch(el: Element, callback: NearCallback): () => void;
}

export function useNearWatcher(root: RefObject<HTMLElement | null>, margin: string): NearWatcher | null {
  const state = useRef<{ observer: IntersectionObserver | null; targets: Map<Element, NearCallback> }>({ observer: null, targets: new Map() });
  useEffect(
    () => () => {
      state.current.observer?.disconnect();
      state.current.observer = null;
      state.current.targets.clear();
    },
    [],
  );
  return useMemo(() => {
    if (typeof IntersectionObserver === "undefined") return null;
    return {
      watch(el, callback) {
        const s = state.current;
        if (!s.observer) {
          if (!root.current) return () => {};
          s.observer = new IntersectionObserver(
            (entries) => {
              for (const entry of entries) s.targets.get(entry.target)?.(entry.isIntersecting, entry.boundingClientRect.height);
            },
            { root: root.current, rootMargin: margin },
          );
        }
        s.targets.set(el, callback);
        s.observer.observe(el);
        return () => {
          s.targets.delete(el);
          s.observer?.unobserve(el);
        };
      },
    };
  }, [root, margin]);
}
