// The running program's version, asked of the native side once.
import { useEffect, useState } from "react";
import { app } from "../platform";

let cached: string | null = null;

export function useAppVersion(): string {
  const [version, setVersion] = useState(cached ?? "");
  useEffect(() => {
    if (cached !== null) return;
    let live = true;
    try {
      app
        .getVersion()
        .then((v) => {
          if (typeof v !== "string") return;
          cached = v;
          if (live) setVersion(v);
        })
        .catch(() => {});
    } catch {
      // outside the program: no version to show
    }
    return () => {
      live = false;
    };
  }, []);
  return version;
}

/** Forgets the asked version (tests). */
export function resetAppVersion(): void {
  cached = null;
}
