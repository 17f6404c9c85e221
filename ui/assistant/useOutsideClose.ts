// Closes a popup (menu, list) when the user presses anywhere outside its box.
import { useEffect, type RefObject } from "react";

export function useOutsideClose(box: RefObject<HTMLElement | null>, open: boolean, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close();
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [box, open, close]);
}
